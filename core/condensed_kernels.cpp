// The condensed solve's dense kernels over Eigen's blocked triangular solves
// and matrix products, on the caller's arrays (Eigen allocates nothing here
// beyond its own product workspace).
#include "core/condensed_kernels.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <utility>

namespace colljac::condensed {
namespace {

using Strided = Eigen::OuterStride<>;
using MatrixView = Eigen::Map<Eigen::MatrixXd, 0, Strided>;
using ConstMatrixView = Eigen::Map<const Eigen::MatrixXd, 0, Strided>;

// Panel width: wide enough for the products to run at their blocked speed,
// narrow enough that the unblocked panel stays in cache.
constexpr std::int64_t panel_width = 32;

}  // namespace

void prepare_kernels() {
    std::ptrdiff_t l1 = 0, l2 = 0, l3 = 0;
    // The sizes read back are discarded; asking for them is enough, because Eigen fills its
    // cache-size static on first use.
    Eigen::internal::manage_caching_sizes(Eigen::GetAction, &l1, &l2, &l3);
}

std::int64_t factor_partial_pivot(double* a, std::int64_t rows, std::int64_t columns, std::int64_t leading,
                                  std::int64_t pivots, std::int64_t* swaps) {
    MatrixView whole(a, rows, columns, Strided(leading));
    // With 70 pivots the panels are [0, 32), [32, 64) and [64, 70).
    for (std::int64_t start = 0; start < pivots; start += panel_width) {
        const std::int64_t width = std::min(panel_width, pivots - start);
        const std::int64_t end = start + width;
        for (std::int64_t k = start; k < end; ++k) {
            double* column = a + k * leading;
            std::int64_t pivot = k;
            double largest = std::fabs(column[k]);
            for (std::int64_t r = k + 1; r < rows; ++r) {
                if (std::fabs(column[r]) > largest) {
                    largest = std::fabs(column[r]);
                    pivot = r;
                }
            }
            // Written as a negation so that a NaN on the diagonal, which no comparison above can
            // displace, also ends the elimination here.
            if (!(largest > 0)) return k;
            swaps[k] = pivot;
            // The whole row moves: multipliers to the left must stay with their row for the
            // product below, and columns past the panel must be in pivot order before their solve.
            if (pivot != k) whole.row(k).swap(whole.row(pivot));
            const double inverse = 1.0 / column[k];
            for (std::int64_t r = k + 1; r < rows; ++r) column[r] *= inverse;
            // Rank-one update of the panel's own remaining columns.
            for (std::int64_t c = k + 1; c < end; ++c) {
                double* target = a + c * leading;
                const double factor = target[k];
                if (factor == 0) continue;
                for (std::int64_t r = k + 1; r < rows; ++r) target[r] -= column[r] * factor;
            }
        }
        const std::int64_t trailing = columns - end;
        if (trailing == 0) continue;
        auto upper = whole.block(start, end, width, trailing);
        // The trailing columns have had this panel's swaps but not its eliminations. The unit
        // diagonal is implied, since the stored one holds the pivots. This must precede the
        // product, which reads the solved rows.
        whole.block(start, start, width, width).triangularView<Eigen::UnitLower>().solveInPlace(upper);
        if (rows > end)
            whole.block(end, end, rows - end, trailing).noalias() -=
                whole.block(end, start, rows - end, width) * whole.block(start, end, width, trailing);
    }
    return -1;
}

void eliminate_outside_rows(const double* a, std::int64_t columns, std::int64_t leading, std::int64_t pivots,
                            double* w, std::int64_t w_rows, double* delta) {
    ConstMatrixView block(a, pivots, columns, Strided(leading));
    Eigen::Map<Eigen::MatrixXd> outside(w, w_rows, pivots);
    Eigen::Map<Eigen::MatrixXd> update(delta, w_rows, columns - pivots);
    // With no pivots the product is empty, yet delta is still written in full, as zeros.
    if (pivots == 0) {
        update.setZero();
        return;
    }
    // Only the upper triangle is read, so the multipliers stored below it do no harm. With pivot
    // 2, w = 4 and 6 to the pivot's right, w becomes 2 and delta 12, which the caller subtracts.
    block.leftCols(pivots).triangularView<Eigen::Upper>().solveInPlace<Eigen::OnTheRight>(outside);
    update.noalias() = outside * block.rightCols(columns - pivots);
}

void back_substitute(const double* a, std::int64_t leading, std::int64_t pivots, std::int64_t others,
                     const double* z, double* x) {
    if (pivots == 0) return;
    ConstMatrixView block(a, pivots, pivots + others + 1, Strided(leading));
    Eigen::Map<Eigen::VectorXd> unknowns(x, pivots);
    Eigen::Map<const Eigen::VectorXd> known(z, others);
    // The right-hand side was a column of the factored array, so it already carries the swaps and
    // eliminations; only the upper triangle remains. A row [2, 3, 11] with z = 1 gives (11 − 3) /
    // 2 = 4.
    unknowns = block.col(pivots + others);
    unknowns.noalias() -= block.middleCols(pivots, others) * known;
    block.leftCols(pivots).triangularView<Eigen::Upper>().solveInPlace(unknowns);
}

}  // namespace colljac::condensed
