// Eigen's real Schur form of a cluster's matrix (the Hessenberg reduction
// and the Francis steps): instantiated here alone.
#include "core/eigen_instances.h"

template Eigen::RealSchur<Eigen::MatrixXd>& Eigen::RealSchur<Eigen::MatrixXd>::compute(
    const Eigen::EigenBase<colljac::floquet::ClusterProduct>&, bool);
