/*
 * Does size arithmetic that fails with "tooLarge" instead of wrapping, and tests a
 * compressed-column matrix for canonical order, returning the first fault as a value and leaving
 * the error to the caller.
 */
#include "core/mesh.h"

#include "core/error.h"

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

SparseCheck check_canonical(const SparseColumns& s, std::int64_t rows, std::int64_t columns,
                            std::int64_t capacity) {
    using Fault = SparseCheck::Fault;
    if (!s.starts) return {Fault::no_starts};
    if (static_cast<std::int64_t>(s.starts[0]) != 0) return {Fault::first_start, static_cast<std::int64_t>(s.starts[0])};
    for (std::int64_t c = 0; c < columns; ++c)
        if (static_cast<std::int64_t>(s.starts[c + 1]) < static_cast<std::int64_t>(s.starts[c])) return {Fault::starts};
    // With the starts proven non-decreasing from 0, bounding the last one bounds them all, so the
    // loop below cannot index an entry past the capacity.
    if (static_cast<std::int64_t>(s.starts[columns]) > capacity) return {Fault::starts};
    for (std::int64_t c = 0; c < columns; ++c) {
        const auto begin = static_cast<std::int64_t>(s.starts[c]);
        const auto end = static_cast<std::int64_t>(s.starts[c + 1]);
        // Null arrays pass as long as every column is empty.
        if (end > begin && (!s.rows || !s.values)) return {Fault::no_data};
        for (std::int64_t e = begin; e < end; ++e) {
            const auto r = static_cast<std::int64_t>(s.rows[e]);
            // Each column's first entry has no predecessor to compare with; after it, rows 2, 2
            // fail as a repeat just as 2, 1 does.
            if (r < 0 || r >= rows || (e > begin && r <= static_cast<std::int64_t>(s.rows[e - 1])))
                return {Fault::row_order, r, c};
        }
    }
    return {};
}

}  // namespace colljac
