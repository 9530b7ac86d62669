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

bool starts_within(const host::Index* starts, std::int64_t columns, std::int64_t capacity) {
    if (static_cast<std::int64_t>(starts[0]) != 0) return false;
    for (std::int64_t c = 0; c < columns; ++c)
        if (static_cast<std::int64_t>(starts[c + 1]) < static_cast<std::int64_t>(starts[c])) return false;
    return static_cast<std::int64_t>(starts[columns]) <= capacity;
}

}  // namespace colljac
