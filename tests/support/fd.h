// Dense matrices for comparisons, and the finite-difference Jacobian of the
// cycle system (collocation equations, boundary rows, phase row).
#pragma once

#include "reference/reference.h"

#include <cstddef>
#include <vector>

namespace colljac_test {

struct DenseMatrix {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<double> values;  // column-major
    DenseMatrix() = default;
    DenseMatrix(std::size_t r, std::size_t c, double fill = 0.0) : rows(r), columns(c), values(r * c, fill) {}
    double& at(std::size_t r, std::size_t c) { return values[c * rows + r]; }
    double at(std::size_t r, std::size_t c) const { return values[c * rows + r]; }
};

DenseMatrix to_dense(const Compressed& matrix);
DenseMatrix to_dense(std::size_t rows, std::size_t columns, const std::vector<std::int64_t>& p,
                     const std::vector<std::int64_t>& i, const std::vector<double>& x);

// Central differences of the cycle system, G + 1 rows, laid out like the
// plug-in's matrix: the state columns, then the period column and the
// parameter columns where `kind` has them (cyclemat, cyclemat_wide: active
// parameters; branchmat_full: the branch parameter). Columns that are no
// derivative of the cycle system hold NaN.
DenseMatrix cycle_fd(const Problem& problem, const System& system, Kind kind);

// Largest |a - b| / max(1, |b|) over the positions where b is not NaN, rows
// and columns of b only.
double max_difference(const DenseMatrix& a, const DenseMatrix& b);

// Leading square part (order rows) of a matrix.
DenseMatrix leading(const DenseMatrix& a, std::size_t order);

// Singular values, descending (one-sided Jacobi).
std::vector<double> singular_values(const DenseMatrix& a);

}  // namespace colljac_test
