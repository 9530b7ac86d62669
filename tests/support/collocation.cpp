/*
 * Builds reference data for polynomial collocation on [0, 1]: Gauss points, equally spaced nodes,
 * and the Lagrange basis on those nodes. The Legendre recurrence drives both the Newton search for
 * the Gauss points and the quadrature weights. discretisation() samples the basis and its slopes
 * at the m Gauss points, then adds integration weights for the m + 1 nodes, repeating entries for
 * n components.
 */
#include "support/collocation.h"

#include <cmath>
#include <stdexcept>

namespace colljac_test {

namespace {

// Legendre polynomial P_m and its derivative on [-1, 1].
void legendre(int m, double x, double& value, double& derivative) {
    double p0 = 1.0;
    double p1 = x;
    if (m == 0) {
        value = 1.0;
        derivative = 0.0;
        return;
    }
    for (int k = 2; k <= m; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    value = p1;
    // Divides by zero at x = -1 or 1, so callers must stay strictly inside the interval, as the
    // Gauss roots do. For m = 1 the loop is skipped and this gives (x * x - 1) / (x * x - 1) = 1.
    derivative = m * (x * p1 - p0) / (x * x - 1.0);
}

}  // namespace

std::vector<double> gauss_points(int m) {
    if (m < 1) throw std::invalid_argument("gauss_points: m < 1");
    std::vector<double> points(m);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < m; ++i) {
        // Root i (descending on [-1, 1]) by Newton's method from the
        // Chebyshev-like first guess.
        double x = std::cos(pi * (i + 0.75) / (m + 0.5));
        for (int iteration = 0; iteration < 100; ++iteration) {
            double value = 0.0;
            double derivative = 0.0;
            legendre(m, x, value, derivative);
            const double step = value / derivative;
            x -= step;
            // Rounding can keep the step above this tolerance, in which case the iteration cap
            // ends the loop.
            if (std::fabs(step) < 1e-16) break;
        }
        // Reversing the index makes the result ascending: for m = 2 the first root, about 0.577,
        // maps to 0.789 and goes into points[1].
        points[m - 1 - i] = 0.5 * (x + 1.0);
    }
    return points;
}

std::vector<double> mesh_points(int m) {
    std::vector<double> points(m + 1);
    for (int j = 0; j <= m; ++j) points[j] = static_cast<double>(j) / m;
    return points;
}

double lagrange(const std::vector<double>& nodes, int j, double s) {
    double value = 1.0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (static_cast<int>(i) == j) continue;
        value *= (s - nodes[i]) / (nodes[j] - nodes[i]);
    }
    return value;
}

// Product rule: each pass differentiates one factor, leaving its constant slope, and multiplies by
// the remaining factors. With nodes 0, 0.5, 1, j = 1 and s = 0.5 the terms are 2 and -2, giving
// slope 0 at the peak.
double lagrange_derivative(const std::vector<double>& nodes, int j, double s) {
    double sum = 0.0;
    for (std::size_t left_out = 0; left_out < nodes.size(); ++left_out) {
        if (static_cast<int>(left_out) == j) continue;
        double term = 1.0 / (nodes[j] - nodes[left_out]);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (static_cast<int>(i) == j || i == left_out) continue;
            term *= (s - nodes[i]) / (nodes[j] - nodes[i]);
        }
        sum += term;
    }
    return sum;
}

// For m = 2 this yields Simpson's weights 1/6, 2/3, 1/6.
std::vector<double> mesh_weights(int m) {
    // Integrate L_j exactly with a Gauss rule of m + 1 points (degree 2m + 1).
    const std::vector<double> nodes = mesh_points(m);
    const std::vector<double> points = gauss_points(m + 1);
    // Gauss weights on [0, 1]: w = 1 / ((1 - x^2) P'(x)^2) with x on [-1, 1].
    std::vector<double> weights(m + 1, 0.0);
    for (double s : points) {
        const double x = 2.0 * s - 1.0;
        double value = 0.0;
        double derivative = 0.0;
        legendre(m + 1, x, value, derivative);
        const double w = 1.0 / ((1.0 - x * x) * derivative * derivative);
        for (int j = 0; j <= m; ++j) weights[j] += w * lagrange(nodes, j, s);
    }
    return weights;
}

Discretisation discretisation(int n, int m) {
    Discretisation d;
    d.n = n;
    d.m = m;
    const std::vector<double> nodes = mesh_points(m);
    const std::vector<double> tau = gauss_points(m);
    // One row per Gauss point, with j running fastest.
    d.basis_values.assign(static_cast<std::size_t>((m + 1) * m), 0.0);
    for (int c = 0; c < m; ++c)
        for (int j = 0; j <= m; ++j) d.basis_values[c * (m + 1) + j] = lagrange(nodes, j, tau[c]);
    const int rows = m * n;
    const int columns = (m + 1) * n;
    d.basis_derivatives.assign(static_cast<std::size_t>(rows) * columns, 0.0);
    for (int c = 0; c < m; ++c)
        for (int j = 0; j <= m; ++j) {
            const double derivative = lagrange_derivative(nodes, j, tau[c]);
            // Column-major storage, each (c, j) block being the derivative times the n by n
            // identity. With n = 2, m = 3, c = 1, j = 2, k = 1, row 3 of column 5 lands at 5 * 6 +
            // 3 = 33.
            for (int k = 0; k < n; ++k)
                d.basis_derivatives[static_cast<std::size_t>(j * n + k) * rows + c * n + k] = derivative;
        }
    const std::vector<double> w = mesh_weights(m);
    d.phase_weights.assign(static_cast<std::size_t>(columns), 0.0);
    for (int j = 0; j <= m; ++j)
        for (int k = 0; k < n; ++k) d.phase_weights[j * n + k] = w[j];
    return d;
}

}  // namespace colljac_test
