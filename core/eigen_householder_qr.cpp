// Eigen's HouseholderQR<MatrixXd>, the orthogonal factorisation behind the
// condensing, the elimination chain, the periodic Schur sweeps and QZ's
// reduction: instantiated here alone.
#include "core/eigen_instances.h"

template void Eigen::HouseholderQR<Eigen::MatrixXd>::computeInPlace();
