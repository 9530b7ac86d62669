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

}  // namespace colljac
