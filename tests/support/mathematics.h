// What the bordered matrices are for, on the rotation field: checks that
// take any source of the matrix (the reference or a plug-in file).
#pragma once

#include "support/rotation.h"

#include <functional>

namespace colljac_test {

using MatrixSource = std::function<DenseMatrix(const Problem&, Kind)>;

// Relative smallest singular value of flipmat's leading G x G part with
// w T = angle.
double flip_state_part(const MatrixSource& source, double angle);
// Relative smallest singular value of torusmat's (G + R) x (G + R) state
// part with w T = angle and the given coefficient.
double torus_state_part(const MatrixSource& source, double angle, double kappa);
// foldmat's phase row applied to the vector field at the mesh points, which
// integrates |f|^2 over the unit interval: w^2 on the unit circle.
double fold_phase_integral(const MatrixSource& source, double w);

}  // namespace colljac_test
