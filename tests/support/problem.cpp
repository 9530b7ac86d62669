/*
 * Builds a Problem from a shape and a seed: mesh, collocation data, then the vectors. One
 * generator feeds all the random vectors in turn, so the order and length of the draws fix every
 * later value, and a vector inserted midway changes those after it.
 */
#include "support/problem.h"

#include "support/collocation.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace colljac_test {

// Both 2.7 and -2.7 lose their fraction, giving 2 and -2. The value must fit in 32 bits, as the
// cast is undefined beyond that.
std::int32_t truncate(double value) { return static_cast<std::int32_t>(std::trunc(value)); }

Problem make_problem(const Shape& shape, unsigned seed) {
    if (shape.n < 1 || shape.m < 1 || shape.N < 0 || shape.a < 0 || shape.K < 0)
        throw std::invalid_argument("make_problem: bad shape");
    Problem p;
    p.n = shape.n;
    p.N = shape.N;
    p.m = shape.m;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    auto values = [&](std::size_t count) {
        std::vector<double> v(count);
        for (double& x : v) x = uniform(random);
        return v;
    };

    // Non-uniform mesh of [0, 1]: widths proportional to 1, 1.5, 0.75, 2, ...
    double total = 0.0;
    for (int i = 0; i < p.N; ++i) {
        // (i * 7) % 5 runs through 0, 2, 4, 1, 3, so the widths before scaling start 1, 1.6, 2.2,
        // 1.55.
        const double w = 1.0 + 0.5 * ((i * 7) % 5) / 2.0 + 0.1 * i;
        p.widths.push_back(w);
        total += w;
    }
    for (double& w : p.widths) w /= total;

    const Discretisation d = discretisation(p.n, p.m);
    p.basis_values = d.basis_values;
    p.basis_derivatives = d.basis_derivatives;
    p.phase_weights = d.phase_weights;

    const int G = p.G();
    const int R = p.R();
    p.state = values(G);
    p.params = values(shape.K);
    p.period_value = 2.5;
    p.stored_period = 7.0;
    p.torus_coefficient = 0.3;
    // The fifth entry is 1 again, so a > 4 yields repeated parameters.
    for (int q = 0; q < shape.a; ++q) p.active_params.push_back(static_cast<double>(q % 4 + 1));
    p.branch_params = {2.0};
    p.ref_derivative = values(G);

    const int stride = p.m * p.n + 2;
    p.border_stride = stride;
    // With n = N = m = 2 the stride is 6 and the length 2 * 6 + 2 = 14.
    const int strided = p.N * stride + p.n;
    p.flip_border_column = values(strided);
    p.flip_border_ref = values(G);
    // branchmat reads N*stride + n values of branch_border_column and G of
    // branch_border_row; branchmat_full reads G + 1 and G + 2.
    p.branch_border_column = values(std::max(strided, G + 1));
    p.branch_border_row = values(G + 2);
    p.branch_border_row2 = values(G + 2);
    p.fold_border_row = values(G + 1);
    p.fold_border_column = values(G + 1);
    p.torus_border_column = values(G + R);
    p.torus_border_column2 = values(G + R);
    p.torus_border_row = values(G + R);
    p.torus_border_row2 = values(G + R);
    return p;
}

}  // namespace colljac_test
