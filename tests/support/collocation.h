// Collocation data of one mesh interval, mapped onto the unit interval:
// Lagrange basis on m + 1 equidistant mesh points evaluated at the m
// Gauss-Legendre points, and the quadrature weights of the mesh points.
#pragma once

#include <vector>

namespace colljac_test {

// The m Gauss-Legendre points of [0, 1], ascending.
std::vector<double> gauss_points(int m);

// The m + 1 equidistant mesh points j / m of [0, 1].
std::vector<double> mesh_points(int m);

// Value and derivative at s of the Lagrange polynomial L_j on the nodes.
double lagrange(const std::vector<double>& nodes, int j, double s);
double lagrange_derivative(const std::vector<double>& nodes, int j, double s);

// Closed Newton-Cotes weights of the m + 1 equidistant points: the integral
// over [0, 1] of each L_j; they sum to 1.
std::vector<double> mesh_weights(int m);

// The record fields of the interval discretisation for dimension n:
//   basis_values       (m+1) x m, entry (j, c) at c*(m+1) + j: L_j(tau_c);
//   basis_derivatives  (m*n) x ((m+1)*n), entry (c*n+l, j*n+k) at
//                      (j*n+k)*m*n + c*n+l: delta_lk * L_j'(tau_c);
//   phase_weights      (m+1)*n, entry j*n+k: the weight of mesh point j.
struct Discretisation {
    int n = 0;
    int m = 0;
    std::vector<double> basis_values;
    std::vector<double> basis_derivatives;
    std::vector<double> phase_weights;
};
Discretisation discretisation(int n, int m);

}  // namespace colljac_test
