// Problems on the rotation field x' = A(w) x, whose flow over the period T
// turns the plane by w T: the monodromy matrix is known exactly, so the
// bordered matrices can be checked against what they are built to detect.
#pragma once

#include "support/fd.h"
#include "support/problem.h"

namespace colljac_test {

// n = 2, parameter values {w}, period_value T, the state on the unit circle
// x(s) = (cos 2 pi s, sin 2 pi s) at the mesh points of the non-uniform mesh.
Problem rotation_problem(int N, int m, double w, double T);

// Smallest over largest singular value.
double relative_smallest_singular_value(const DenseMatrix& a);

}  // namespace colljac_test
