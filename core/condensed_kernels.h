// The dense kernels of the condensed solve, over column-major arrays with a
// leading dimension: the only file that compiles Eigen for it is
// core/condensed_kernels.cpp.
#pragma once

#include <cstdint>

namespace colljac::condensed {

// Sets up the products' cache-size statics on the calling thread, before any
// other thread may run a kernel: they are built without thread-safe guards
// (which would need a C library above the plug-ins' load floor).
void prepare_kernels();

// Gaussian elimination with row partial pivoting of the first `pivots`
// columns of the rows × columns array `a` (rows ≥ pivots), blocked: each
// panel's swaps are applied across all columns, its multipliers left below
// the diagonal, the trailing columns updated by one matrix product per
// panel. swaps[k] is the row exchanged with row k. Returns the first column
// whose pivot is 0 (then nothing after it is touched), or −1.
std::int64_t factor_partial_pivot(double* a, std::int64_t rows, std::int64_t columns, std::int64_t leading,
                                  std::int64_t pivots, std::int64_t* swaps);

// w ← w·U⁻¹ for the upper triangle U of the first `pivots` rows and columns
// of `a` (w: w_rows × pivots), then delta = w·a(0:pivots, pivots:columns):
// the elimination of rows outside the block against its pivot rows.
void eliminate_outside_rows(const double* a, std::int64_t columns, std::int64_t leading, std::int64_t pivots,
                            double* w, std::int64_t w_rows, double* delta);

// The block's own unknowns from the others: x = U⁻¹·(a(0:pivots, rhs) −
// a(0:pivots, pivots:pivots + others)·z), x of length `pivots`, z of
// length `others`, the right-hand side in column pivots + others.
void back_substitute(const double* a, std::int64_t leading, std::int64_t pivots, std::int64_t others,
                     const double* z, double* x);

}  // namespace colljac::condensed
