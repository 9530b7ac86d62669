// The core's memory seam over the C library, for programs that run the
// core without a host (its unit tests): calloc and free, nothing to poll.
#include "core/memory.h"

#include <cstdlib>
#include <limits>

namespace colljac::memory {

void* allocate_zeroed(std::size_t count, std::size_t element_size) {
    if (element_size != 0 && count > std::numeric_limits<std::size_t>::max() / element_size / 2)
        fail("tooLarge", "scratch of %zu elements is beyond this machine's address space", count);
    if (count == 0 || element_size == 0) return nullptr;
    void* block = std::calloc(count, element_size);
    if (!block) fail("outOfMemory", "could not allocate %zu bytes of scratch", count * element_size);
    return block;
}

void release(void* block) noexcept { std::free(block); }

void poll_interrupt() {}

}  // namespace colljac::memory
