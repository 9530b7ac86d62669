// The solve of a collocation system A·x = b by condensation, for the
// square matrices of the collocation plug-ins: the G state columns and rows
// of the mesh (interval blocks, then n boundary rows) and k trailing rows
// and columns (phase and bordering rows, the period, parameter and
// bordering columns; a caller with a (G+1) × (G+2) matrix appends its own
// row, e.g. the pseudo-arclength one).
//
// Interval i's m·n collocation rows touch only the columns of its own mesh
// points i·m … i·m + m and the trailing columns; the boundary and trailing
// rows (the "dense rows") may touch any column. The solve
//   1. eliminates each interval's (m − 1)·n interior unknowns from its rows
//      with row partial pivoting (a blocked LU of the interval's block), and
//      the same unknowns from the dense rows against those pivot rows,
//      leaving n equations per interval in its two end mesh values and the
//      trailing unknowns; the intervals run on threads. The dense rows are
//      not pivot candidates here (that would couple the intervals): their
//      multipliers are their interior entries over the interval's pivots,
//      O(h) against pivots of order 1/h in a collocation block, and the
//      backward error below is the check that they stayed small;
//   2. solves the reduced system of the N + 1 mesh values and the trailing
//      unknowns by Gaussian elimination with row partial pivoting in the
//      order x_1, x_2, …, x_N, then x_0 and the trailing unknowns: at each
//      mesh value the candidates are the rows left from the step before,
//      the next interval's rows and every dense row, so a pivot is the
//      largest in its whole column of the reduced matrix, as in dense
//      partial pivoting (and with its rare exponential growth); only the
//      structure is used to skip known zeros. Where the backward error of
//      the result is above Options::pivoting_bound, the reduced system is
//      solved again with Householder reflections among the rows that reach
//      no further than the next mesh value (the carried and the new
//      interval's rows: orthogonal, so without growth), a dense row being
//      a pivot only where it is larger than their whole column's norm, so
//      every multiplier is at most 1;
//   3. recovers the interior unknowns interval by interval;
//   4. measures the backward error ‖A·x − b‖₁ / (‖A‖₁‖x‖₁ + ‖b‖₁).
#pragma once

#include "core/mesh.h"

#include <cstdint>

namespace colljac::condensed {

struct System {
    std::int64_t n = 0;         // state dimension
    std::int64_t N = 0;         // mesh intervals
    std::int64_t m = 0;         // collocation points per interval
    std::int64_t trailing = 0;  // k: rows and columns after the G state ones
    SparseColumns matrix;       // (G + k) × (G + k), canonical column-compressed

    std::int64_t state_count() const { return (N * m + 1) * n; }
    std::int64_t size() const { return state_count() + trailing; }
};

struct Options {
    // Threads for the intervals; 0: the machine's cores (at most
    // max_threads), fewer where the intervals are too little work to share.
    int threads = 0;
    // The backward error above which the reduced system is solved again
    // with orthogonal reflections among its interval rows (about twice the
    // reduced system's work; it cannot grow as partial pivoting can).
    double pivoting_bound = 1e-15;
};

struct Report {
    double backward_error = 0;  // ‖A·x − b‖₁ / (‖A‖₁‖x‖₁ + ‖b‖₁)
    int threads = 1;            // threads the intervals ran on
    bool orthogonal = false;    // whether the reduced system took the reflections
};

// The most threads a solve starts.
constexpr int max_threads = 16;
// The machine's cores, at most max_threads.
int default_threads();

// x = A⁻¹·b (size() values each). Errors (colljac::Error): "badSize" for
// sizes that do not describe a mesh, "notCanonical" for a malformed matrix,
// "badStructure" for an entry of an interval's rows outside its columns,
// "nonFinite" for a right-hand side or matrix entry that is NaN or
// infinite, "singular" naming the interval or mesh point where a pivot was
// 0, "threadFailed" when a thread cannot be started.
Report solve(const System& system, const double* rhs, double* solution, const Options& options = {});

// ‖A·x − b‖₁ / (‖A‖₁‖x‖₁ + ‖b‖₁) of any square column-compressed A (0 when
// the denominator is 0).
double backward_error(const SparseColumns& matrix, std::int64_t size, const double* x, const double* b);

}  // namespace colljac::condensed
