// The inner loops of an interval block column, over its m·n rows
// r = c·n + l: the block formula
//     out[r] = S[r] − (W[r] · J[r]) · T
// with W = L_j(τ_c) repeated over l and J = J_c(l, k) for the column's k.
// Each returns how many of the values it wrote are ±0 (NaN is not).
// The operations and their order are fixed (no contraction): every value is
// the same bit for bit whatever the vector width the host CPU offers.
#pragma once

#include <cstdint>

namespace colljac {

std::int64_t block_run(const double* S, const double* W, const double* J, double T, double* out,
                       std::int64_t count);

// The same where S is +0 throughout: out[r] = 0 − (W[r] · J[r]) · T.
std::int64_t block_run_zero(const double* W, const double* J, double T, double* out, std::int64_t count);

}  // namespace colljac
