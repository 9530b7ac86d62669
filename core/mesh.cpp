#include "core/mesh.h"

#include "host/error.h"

namespace colljac {

std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) fail("tooLarge", "the problem's sizes overflow 64 bits");
    return sum;
}

std::int64_t checked_multiply(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        fail("tooLarge", "the problem's sizes overflow 64 bits");
    return product;
}

}  // namespace colljac
