/*
 * Replaces the parameters, period and state of a seeded problem with a known circle, and measures
 * how close a matrix is to singular.
 */
#include "support/rotation.h"

#include <cmath>

namespace colljac_test {

Problem rotation_problem(int N, int m, double w, double T) {
    Problem pr = make_problem({2, N, m, 1, 1}, 77);
    pr.params = {w};
    pr.period_value = T;
    const double pi = std::acos(-1.0);
    double start = 0.0;
    for (int i = 0; i < N; ++i) {
        // j = m writes the point that j = 0 of the next interval writes again.
        for (int j = 0; j <= m; ++j) {
            const double s = start + pr.widths[i] * j / m;
            const int point = i * m + j;
            pr.state[2 * point] = std::cos(2 * pi * s);
            pr.state[2 * point + 1] = std::sin(2 * pi * s);
        }
        start += pr.widths[i];
    }
    return pr;
}

double relative_smallest_singular_value(const DenseMatrix& a) {
    const std::vector<double> sigma = singular_values(a);
    // Relies on the values being sorted largest first.
    return sigma.back() / sigma.front();
}

}  // namespace colljac_test
