/*
 * Builds a rotation problem on a fixed mesh of 6 intervals with 4 collocation points each, asks
 * the given source for one bordered matrix, and reduces that matrix to a single number a test can
 * compare.
 */
#include "support/mathematics.h"

#include "support/system.h"

namespace colljac_test {

namespace {
constexpr int intervals = 6;
constexpr int points = 4;
}  // namespace

double flip_state_part(const MatrixSource& source, double angle) {
    const double w = 1.7;
    // The period is chosen as angle / w, so w T equals angle whatever value w has.
    const Problem pr = rotation_problem(intervals, points, w, angle / w);
    return relative_smallest_singular_value(leading(source(pr, Kind::flipmat), pr.G()));
}

double torus_state_part(const MatrixSource& source, double angle, double kappa) {
    const double w = 0.9;
    Problem pr = rotation_problem(intervals, points, w, angle / w);
    pr.torus_coefficient = kappa;
    return relative_smallest_singular_value(leading(source(pr, Kind::torusmat), pr.G() + pr.R()));
}

double fold_phase_integral(const MatrixSource& source, double w) {
    const Problem pr = rotation_problem(intervals, points, w, 1.0);
    const DenseMatrix d = source(pr, Kind::foldmat);
    const auto system = rotation_system();
    double sum = 0.0;
    for (int point = 0; point < pr.P(); ++point) {
        const std::vector<double> x = {pr.state[2 * point], pr.state[2 * point + 1]};
        const std::vector<double> f = system->field(x, pr.params);
        // Row G, counted from zero, is the first row below the G state rows; here G = 25 * 2 = 50.
        for (int k = 0; k < 2; ++k) sum += d.at(pr.G(), 2 * point + k) * f[k];
    }
    return sum;
}

}  // namespace colljac_test
