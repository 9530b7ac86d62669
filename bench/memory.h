// Memory as the benchmark sees it.
//
// Bytes: every allocation through operator new in this process (the
// stand-in host's arrays and mxCalloc blocks, the host functions' results,
// the containers of the stand-in's registry) is counted, so the high-water
// mark of one plug-in call is known to the byte.
//
// Pages: the stand-in takes its memory from the C library's allocator, and
// whether a new output lands in pages the process has already touched or
// in pages the kernel must still fault in is the allocator's choice. Two
// settings make either case happen on purpose:
//   fresh    blocks from 128 KiB up are mapped on each allocation and
//            unmapped on release, and free heap pages are handed back to the
//            kernel before each timed call: every new array is page-faulted
//            in by its first writer, as a host's new output matrix is;
//   touched  nothing is mapped or handed back: a block released by one call
//            is reused, already resident, by the next.
#pragma once

#include <cstddef>

namespace colljac_bench {

std::size_t live_bytes();
// The high-water mark of live_bytes() since the last reset_peak().
std::size_t peak_bytes();
void reset_peak();

enum class Pages { fresh, touched };
const char* name(Pages pages);

// Switches the allocator to that setting.
void use_pages(Pages pages);
// Before each timed call with Pages::fresh: returns free heap pages to the
// kernel, so that a block reused from the heap is faulted in again.
void release_free_pages();

}  // namespace colljac_bench
