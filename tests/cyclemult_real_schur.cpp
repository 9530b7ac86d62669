// Eigen's real Schur form of a matrix, for the reference eigenvalues of the
// cyclemult tests (cyclemult_eigenvalues.cpp): instantiated here alone.
#include "core/eigen_instances.h"

template Eigen::RealSchur<Eigen::MatrixXd>& Eigen::RealSchur<Eigen::MatrixXd>::compute(
    const Eigen::EigenBase<Eigen::MatrixXd>&, bool);
