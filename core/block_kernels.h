// The inner loops of the column emission. The block formula over an
// interval block column's m·n rows r = c·n + l,
//     out[r] = S[r] − (W[r] · J[r]) · T,
// with W = L_j(τ_c) repeated over l and J = J_c(l, k) for the column's k,
// and the loops that keep a run's values that are not ±0 (is_kept). The
// vectorised and the scalar iterations do the same operations in the same
// order (no contraction): the same bits. The outputs never overlap the
// inputs (they are the output's arrays or the carry block), so the loops
// need no run-time overlap checks.
#pragma once

#include "core/output.h"

#include <cstdint>

namespace colljac {

// Every row written: out[r] and, when Numbered, rows[r] = row0 + r, in one
// pass; returns how many of the values are ±0.
template <bool Numbered>
std::int64_t block_run(const double* __restrict S, const double* __restrict W, const double* __restrict J,
                       double T, double* __restrict out, Index* __restrict rows, std::int64_t row0,
                       std::int64_t count) {
    std::int64_t zeros = 0;
    for (std::int64_t r = 0; r < count; ++r) {
        const double value = S[r] - (W[r] * J[r]) * T;
        out[r] = value;
        if constexpr (Numbered) rows[r] = static_cast<Index>(row0 + r);
        zeros = add_if_zero(zeros, value);
    }
    return zeros;
}

// The same where S is +0 throughout: out[r] = 0 − (W[r] · J[r]) · T.
template <bool Numbered>
std::int64_t block_run_zero(const double* __restrict W, const double* __restrict J, double T,
                            double* __restrict out, Index* __restrict rows, std::int64_t row0,
                            std::int64_t count) {
    std::int64_t zeros = 0;
    for (std::int64_t r = 0; r < count; ++r) {
        const double value = 0.0 - (W[r] * J[r]) * T;
        out[r] = value;
        if constexpr (Numbered) rows[r] = static_cast<Index>(row0 + r);
        zeros = add_if_zero(zeros, value);
    }
    return zeros;
}

// A run of `count` values at out[0 …] with rows row0 + r, `zeros` of them
// ±0, compacted in place to its kept values; returns how many.
inline std::int64_t drop_zeros(double* __restrict out, Index* __restrict rows, std::int64_t row0,
                               std::int64_t count, std::int64_t zeros) {
    if (zeros == 0) return count;
    std::int64_t kept = 0;
    for (std::int64_t r = 0; r < count; ++r) {
        const double value = out[r];
        out[kept] = value;
        rows[kept] = static_cast<Index>(row0 + r);
        kept += is_kept(value);
    }
    return kept;
}

// values[0 … count) in rows row0 …: the kept ones written to out and rows,
// in order; returns how many. With room for every value, all are copied
// and numbered in one pass and the zeros dropped after (the copy
// vectorises); else only the kept ones are written.
inline std::int64_t kept_run(const double* __restrict values, std::int64_t count, std::int64_t row0,
                             double* __restrict out, Index* __restrict rows, std::int64_t room) {
    if (count > room) {
        std::int64_t kept = 0;
        for (std::int64_t r = 0; r < count; ++r)
            if (is_kept(values[r])) {
                out[kept] = values[r];
                rows[kept++] = static_cast<Index>(row0 + r);
            }
        return kept;
    }
    std::int64_t zeros = 0;
    for (std::int64_t r = 0; r < count; ++r) {
        const double value = values[r];
        out[r] = value;
        rows[r] = static_cast<Index>(row0 + r);
        zeros = add_if_zero(zeros, value);
    }
    return drop_zeros(out, rows, row0, count, zeros);
}

// The block formula (S whole, or +0 throughout when S is null) with only
// the values that are not ±0 written, in order: out[t], rows[t] = row0 + r
// for the t-th kept value; returns how many. Four rows at a time where the
// processor has AVX2 and the indices are 64-bit: the four values, computed
// as the scalar loop computes them, are shuffled so that the kept ones come
// first and stored whole (up to three slots past the kept ones are
// written, within the column's rows). Returns -1 where unavailable.
std::int64_t block_run_kept(const double* S, const double* W, const double* J, double T, double* out,
                            Index* rows, std::int64_t row0, std::int64_t count);

}  // namespace colljac
