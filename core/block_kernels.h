// The inner loops of an interval block column, over its m·n rows
// r = c·n + l: the block formula
//     out[r] = S[r] − (W[r] · J[r]) · T
// with W = L_j(τ_c) repeated over l and J = J_c(l, k) for the column's k.
// Each returns how many of the values it wrote are ±0 (NaN is not). The
// vectorised and the scalar iterations do the same operations in the same
// order (no contraction): the same bits.
#pragma once

#include "host/host.h"

#include <cstdint>

namespace colljac {

// With `rows`, rows[r] = row0 + r is written in the same pass. The output
// never overlaps the inputs (it is the host's array or the carry block), so
// the loops need no run-time overlap checks.
template <bool Numbered>
std::int64_t block_run(const double* __restrict S, const double* __restrict W, const double* __restrict J,
                       double T, double* __restrict out, host::Index* __restrict rows, std::int64_t row0,
                       std::int64_t count) {
    std::int64_t zeros = 0;
    for (std::int64_t r = 0; r < count; ++r) {
        const double value = S[r] - (W[r] * J[r]) * T;
        out[r] = value;
        if constexpr (Numbered) rows[r] = static_cast<host::Index>(row0 + r);
        zeros = value == 0.0 ? zeros + 1 : zeros;  // this form of the count vectorises
    }
    return zeros;
}

// The same where S is +0 throughout: out[r] = 0 − (W[r] · J[r]) · T.
template <bool Numbered>
std::int64_t block_run_zero(const double* __restrict W, const double* __restrict J, double T,
                            double* __restrict out, host::Index* __restrict rows, std::int64_t row0,
                            std::int64_t count) {
    std::int64_t zeros = 0;
    for (std::int64_t r = 0; r < count; ++r) {
        const double value = 0.0 - (W[r] * J[r]) * T;
        out[r] = value;
        if constexpr (Numbered) rows[r] = static_cast<host::Index>(row0 + r);
        zeros = value == 0.0 ? zeros + 1 : zeros;
    }
    return zeros;
}

// The block formula (S whole, or +0 throughout when S is null) with only
// the values that are not ±0 written, in order: out[t], rows[t] = row0 + r
// for the t-th kept value; returns how many. Four rows at a time where the
// processor has AVX2 and the host's indices are 64-bit: the four values,
// computed as the scalar loop computes them, are shuffled so that the kept
// ones come first and stored whole (up to three slots past the kept ones
// are written, within the column's rows). Returns -1 where unavailable.
std::int64_t block_run_kept(const double* S, const double* W, const double* J, double T, double* out,
                            host::Index* rows, std::int64_t row0, std::int64_t count);

}  // namespace colljac
