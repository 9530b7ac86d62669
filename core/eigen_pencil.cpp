// QZ on the pair the elimination chain collapses the cycle into: the
// generalized eigenvalues of (−A, E), the product of all the transfer
// matrices, and their eigenvectors, which seed the periodic Schur form.
#include "core/eigen_floquet.h"

namespace colljac::floquet {

bool pencil_values(const Matrix& A, const Matrix& E, Eigen::VectorXcd& alphas, Eigen::VectorXd& betas,
                   Eigen::MatrixXcd& vectors) {
    // −A·v = μ·E·v.
    Eigen::GeneralizedEigenSolver<Matrix> qz;
    qz.compute(-A, E, true);
    if (qz.info() != Eigen::Success) return false;
    alphas = qz.alphas();
    betas = qz.betas();
    vectors = qz.eigenvectors();
    return true;
}

}  // namespace colljac::floquet
