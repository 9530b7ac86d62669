/*
 * Builds the reference side of matrix comparisons and measures how far a computed matrix is from
 * it. Compressed columns are expanded to dense form, and cycle_fd differentiates cycle_residual
 * numerically into the same column layout. A NaN in the reference marks a position without a known
 * value: cycle_fd leaves it there and max_difference skips it. The singular values come from
 * rotating the columns of a copy until they are orthogonal, so the argument stays unchanged.
 */
#include "support/fd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace colljac_test {

// Column c owns the entries p[c] up to but excluding p[c + 1], so p needs columns + 1 values.
// Positions without an entry stay 0, and a repeated row within a column keeps its last value
// instead of a sum.
DenseMatrix to_dense(std::size_t rows, std::size_t columns, const std::vector<std::int64_t>& p,
                     const std::vector<std::int64_t>& i, const std::vector<double>& x) {
    DenseMatrix d(rows, columns);
    for (std::size_t c = 0; c < columns; ++c)
        for (std::int64_t e = p[c]; e < p[c + 1]; ++e) d.at(static_cast<std::size_t>(i[e]), c) = x[e];
    return d;
}

DenseMatrix to_dense(const Compressed& m) { return to_dense(m.rows, m.columns, m.p, m.i, m.x); }

DenseMatrix cycle_fd(const Problem& pr, const System& system, Kind kind) {
    const int G = pr.G();
    const double T = period(pr, kind);
    // Unknowns after the state: 0 = period, k >= 1 = parameter number k.
    std::vector<int> trailing;
    std::size_t columns = 0;
    switch (kind) {
        case Kind::cyclemat:
            // The period is an unknown here only with exactly one active parameter; the wide form
            // below takes it unconditionally.
            if (pr.a() == 1) trailing.push_back(0);
            for (double v : pr.active_params) trailing.push_back(truncate(v));
            columns = G + trailing.size();
            break;
        case Kind::cyclemat_wide:
            trailing.push_back(0);
            for (double v : pr.active_params) trailing.push_back(truncate(v));
            columns = G + trailing.size();
            break;
        case Kind::branchmat_full:
            // Two of the three columns after the state are differentiated. Column G + 2 keeps its
            // NaN fill, so a comparison ignores it.
            trailing = {0, truncate(pr.branch_params.at(0))};
            columns = G + 3;
            break;
        default: throw std::invalid_argument("cycle_fd: not a cycle-system plug-in");
    }
    DenseMatrix d(G + 1, columns, std::numeric_limits<double>::quiet_NaN());
    auto put = [&](std::size_t column, const std::vector<double>& plus, const std::vector<double>& minus,
                   double step) {
        for (int r = 0; r <= G; ++r) d.at(r, column) = (plus[r] - minus[r]) / (2.0 * step);
    };
    for (int g = 0; g < G; ++g) {
        std::vector<double> x(pr.state.begin(), pr.state.begin() + G);
        // The step grows with the value to stay above rounding: 1e-6 up to magnitude 1, 1e-3 at
        // 1000.
        const double step = 1e-6 * std::max(1.0, std::fabs(x[g]));
        x[g] = pr.state[g] + step;
        const std::vector<double> plus = cycle_residual(pr, system, x, T, pr.params);
        // Restarts from pr.state rather than subtracting two steps, so both points lie around the
        // unrounded original.
        x[g] = pr.state[g] - step;
        put(g, plus, cycle_residual(pr, system, x, T, pr.params), step);
    }
    const std::vector<double> x(pr.state.begin(), pr.state.begin() + G);
    for (std::size_t t = 0; t < trailing.size(); ++t) {
        if (trailing[t] == 0) {
            const double step = 1e-6 * std::max(1.0, std::fabs(T));
            put(G + t, cycle_residual(pr, system, x, T + step, pr.params),
                cycle_residual(pr, system, x, T - step, pr.params), step);
            continue;
        }
        // Parameter numbers count from 1. A negative number wraps to a huge index here and is
        // caught by the bound check.
        const std::size_t index = trailing[t] - 1;
        if (index >= pr.params.size()) throw std::invalid_argument("cycle_fd: parameter without a value");
        std::vector<double> p = pr.params;
        const double step = 1e-6 * std::max(1.0, std::fabs(p[index]));
        p[index] = pr.params[index] + step;
        const std::vector<double> plus = cycle_residual(pr, system, x, T, p);
        p[index] = pr.params[index] - step;
        put(G + t, plus, cycle_residual(pr, system, x, T, p), step);
    }
    return d;
}

double max_difference(const DenseMatrix& a, const DenseMatrix& b) {
    // A larger a is accepted, since just the part covered by b is compared; a smaller one counts
    // as infinitely different.
    if (a.rows < b.rows || a.columns < b.columns) return std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (std::size_t c = 0; c < b.columns; ++c)
        for (std::size_t r = 0; r < b.rows; ++r) {
            const double expected = b.at(r, c);
            if (std::isnan(expected)) continue;
            // Relative for large references, absolute for small ones: 202 against 200 gives 0.01,
            // and so does 0.51 against 0.5.
            const double difference = std::fabs(a.at(r, c) - expected) / std::max(1.0, std::fabs(expected));
            if (!(difference <= worst)) worst = difference;  // NaN in a counts as worst
        }
    return worst;
}

// The order must not exceed the rows or columns of a, because at() checks no bounds.
DenseMatrix leading(const DenseMatrix& a, std::size_t order) {
    DenseMatrix d(order, order);
    for (std::size_t c = 0; c < order; ++c)
        for (std::size_t r = 0; r < order; ++r) d.at(r, c) = a.at(r, c);
    return d;
}

// Once the columns are mutually orthogonal, their lengths are the singular values. One value per
// column is returned, so a matrix wider than tall yields surplus values near zero.
std::vector<double> singular_values(const DenseMatrix& a) {
    DenseMatrix u = a;
    const std::size_t rows = u.rows, columns = u.columns;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (std::size_t p = 0; p + 1 < columns; ++p)
            for (std::size_t q = p + 1; q < columns; ++q) {
                double alpha = 0.0, beta = 0.0, gamma = 0.0;
                for (std::size_t r = 0; r < rows; ++r) {
                    alpha += u.at(r, p) * u.at(r, p);
                    beta += u.at(r, q) * u.at(r, q);
                    gamma += u.at(r, p) * u.at(r, q);
                }
                // Orthogonal pairs need no rotation, and gamma is the divisor of zeta. This also
                // passes over zero columns, whose alpha * beta would be a zero divisor.
                if (gamma == 0.0) continue;
                off = std::max(off, std::fabs(gamma) / std::sqrt(alpha * beta));
                const double zeta = (beta - alpha) / (2.0 * gamma);
                // The smaller root of t * t + 2 * zeta * t - 1 = 0 gives the smaller rotation
                // angle. With alpha = beta = 1 and gamma = 0.5, zeta is 0 and t is 1, a turn of 45
                // degrees; the squared lengths become 0.5 and 1.5.
                const double t = (zeta >= 0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
                const double c = 1.0 / std::sqrt(1.0 + t * t), s = c * t;
                for (std::size_t r = 0; r < rows; ++r) {
                    const double up = u.at(r, p), uq = u.at(r, q);
                    u.at(r, p) = c * up - s * uq;
                    u.at(r, q) = s * up + c * uq;
                }
            }
        // off holds the largest cosine between two columns, taken before their rotation, so the
        // loop ends after a sweep that found them orthogonal already.
        if (off < 1e-15) break;
    }
    std::vector<double> sigma(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        double sum = 0.0;
        for (std::size_t r = 0; r < rows; ++r) sum += u.at(r, c) * u.at(r, c);
        sigma[c] = std::sqrt(sum);
    }
    std::sort(sigma.begin(), sigma.end(), std::greater<double>());
    return sigma;
}

}  // namespace colljac_test
