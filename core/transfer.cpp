// The transfer matrices of a condensed cycle, one LU factorisation each:
// the periodic Schur sweeps and the monodromy product share them.
#include "core/eigen_floquet.h"

namespace colljac {

void CondensedCycle::transfer(std::int64_t i, double* out) const {
    using floquet::ConstView;
    const std::int64_t n = n_;
    memory::poll_interrupt();
    // v(last) = −C1⁻¹·C0·v(first)
    floquet::View(out, n, n) = ConstView(last(i), n, n).partialPivLu().solve(-ConstView(first(i), n, n));
}

void floquet::eliminate_interior(const ConstView& block, View& pair) {
    const Eigen::Index n = pair.rows();
    const Eigen::Index rows = block.rows();
    // P·[interior first] = L·U with row partial pivoting (blocked, its
    // updates products): the last n rows of L⁻¹·P·[interior first last]
    // are [0 U22 (L⁻¹·P·last)_bottom], the equations free of the interior
    // points, at about half the flops of an orthogonal factorisation.
    Matrix square(rows, rows);
    square << block.middleCols(n, rows - n), block.leftCols(n);
    const Eigen::PartialPivLU<Matrix> lu(square);
    Matrix last = lu.permutationP() * block.rightCols(n);
    lu.matrixLU().triangularView<Eigen::UnitLower>().solveInPlace(last);
    pair.leftCols(n) = lu.matrixLU().bottomRightCorner(n, n).triangularView<Eigen::Upper>();
    pair.rightCols(n) = last.bottomRows(n);
}

}  // namespace colljac
