/*
 * Replaces the global allocation operators so that the usable size of a block, as
 * malloc_usable_size reports it, joins a live total on allocation and leaves it on release, while
 * a compare-and-swap loop keeps the highest total seen. Both sides measure the block itself, so no
 * size has to be stored beside it. To measure some work, a caller notes live_bytes, calls
 * reset_peak, runs the work and subtracts the noted figure from peak_bytes. The page settings are
 * independent of the counting and act on the whole process.
 */
#include "memory.h"

#include <malloc.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

namespace colljac_bench {
namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* counted(void* block) {
    if (block == nullptr) return nullptr;
    const std::size_t size = malloc_usable_size(block);
    // fetch_add returns the total before the addition, so size is added once more to get the total
    // that includes this block.
    const std::size_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t high = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads high, so the loop ends as soon as another thread has recorded a
    // peak at least as large: with now = 500, a stored 300 is replaced and a stored 600 is left.
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
    return block;
}

void uncounted(void* block) noexcept {
    if (block == nullptr) return;
    // The size has to be read before the block is freed.
    live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

void* allocate(std::size_t bytes) {
    // malloc(0) may return null, which the next line would take for exhausted memory, so one byte
    // is requested instead.
    void* block = counted(std::malloc(bytes != 0 ? bytes : 1));
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* allocate_aligned(std::size_t bytes, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes a multiple of the alignment: 100 bytes at alignment 64 become 163 / 64 *
    // 64 = 128.
    const std::size_t rounded = (bytes + align - 1) / align * align;
    void* block = counted(std::aligned_alloc(align, rounded != 0 ? rounded : align));
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

std::size_t live_bytes() { return live.load(std::memory_order_relaxed); }
std::size_t peak_bytes() { return peak.load(std::memory_order_relaxed); }
void reset_peak() { peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed); }

const char* name(Pages pages) { return pages == Pages::fresh ? "fresh" : "touched"; }

void use_pages(Pages pages) {
    if (pages == Pages::fresh) {
        // A fixed threshold: the allocator would otherwise raise it after the
        // first release and serve later blocks from resident heap memory.
        mallopt(M_MMAP_MAX, 1 << 16);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024);
        malloc_trim(0);
    } else {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
    }
}

void release_free_pages() { malloc_trim(0); }

}  // namespace colljac_bench

// ---- the replaceable allocation functions ------------------------------------

void* operator new(std::size_t bytes) { return colljac_bench::allocate(bytes); }
void* operator new[](std::size_t bytes) { return colljac_bench::allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return colljac_bench::counted(std::malloc(bytes != 0 ? bytes : 1));
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return colljac_bench::counted(std::malloc(bytes != 0 ? bytes : 1));
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return colljac_bench::allocate_aligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return colljac_bench::allocate_aligned(bytes, alignment);
}
void operator delete(void* block) noexcept { colljac_bench::uncounted(block); }
void operator delete[](void* block) noexcept { colljac_bench::uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { colljac_bench::uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { colljac_bench::uncounted(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { colljac_bench::uncounted(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { colljac_bench::uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { colljac_bench::uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { colljac_bench::uncounted(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    colljac_bench::uncounted(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    colljac_bench::uncounted(block);
}
