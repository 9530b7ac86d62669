// Eigen's reduction to Hessenberg form, the first step of a real Schur form
// (a cluster's, and the tests' reference eigenvalues): instantiated here
// alone.
#include "core/eigen_instances.h"

template class Eigen::HessenbergDecomposition<Eigen::MatrixXd>;
