// Eigen's RealQZ<MatrixXd>, the QZ iteration on the collapsed pair, with
// its two polled steps (core/real_qz_polled.h): instantiated here alone.
#include <Eigen/Eigenvalues>

#include "core/real_qz_polled.h"
// After the steps: they are specialised before the class is instantiated.
#include "core/eigen_instances.h"

template class Eigen::RealQZ<Eigen::MatrixXd>;
