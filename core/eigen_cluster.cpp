// The values of a cluster of multipliers the periodic Schur sweeps did not
// separate: the eigenvalues of its block of the monodromy matrix.
#include "core/eigen_floquet.h"

namespace colljac::floquet {

bool cluster_values(const Matrix& closing, const Matrix& product, Multiplier* values) {
    const Eigen::EigenSolver<Matrix> cluster(closing * product, false);
    if (cluster.info() != Eigen::Success) return false;
    for (Eigen::Index t = 0; t < product.rows(); ++t) {
        Multiplier& mu = values[t];
        mu.real = cluster.eigenvalues()(t).real();
        mu.imaginary = cluster.eigenvalues()(t).imag();
        mu.modulus = modulus(mu.real, mu.imaginary);
    }
    return true;
}

}  // namespace colljac::floquet
