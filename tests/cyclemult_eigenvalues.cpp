// The dense linear algebra of the cyclemult tests by Eigen's solvers: the
// reference eigenvalues of a matrix, its real Schur form instantiated apart
// (cyclemult_real_schur.cpp), so that neither file takes long to compile,
// and an orthonormal basis.
#include "cyclemult_fixture.h"

extern template Eigen::RealSchur<Eigen::MatrixXd>& Eigen::RealSchur<Eigen::MatrixXd>::compute(
    const Eigen::EigenBase<Eigen::MatrixXd>&, bool);

namespace colljac_test {

Multipliers eigenvalues(const Eigen::MatrixXd& M) {
    const Eigen::EigenSolver<Eigen::MatrixXd> solver(M, false);
    Multipliers mu;
    for (Eigen::Index k = 0; k < M.rows(); ++k) mu.push_back(solver.eigenvalues()(k));
    return sorted(mu);
}

Eigen::MatrixXd orthonormal_basis(const Eigen::MatrixXd& X) {
    return Eigen::HouseholderQR<Eigen::MatrixXd>(X).householderQ();
}

}  // namespace colljac_test
