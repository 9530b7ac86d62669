/*
 * Evaluates two small vector fields together with their hand-derived state Jacobians and parameter
 * derivatives, reached only through the two factories at the end. The three evaluations of a field
 * are separate formulas for the same function, so a change to one has to be carried into the
 * others. Neither class holds data: each result depends on the arguments alone, and calls may come
 * in any order. Both fields are linear in their parameters, which is why the parameter derivatives
 * leave the parameter values unread.
 */
#include "support/system.h"

#include <cmath>
#include <stdexcept>

namespace colljac_test {

namespace {

// The index is 0-based while parameter numbers are 1-based: p1 sits at index 0. A short vector is
// filled up value by value, so {2.0} gives the nonlinear field p1 = 2.0 and leaves p2 to p4 at
// their defaults.
double parameter(const std::vector<double>& p, std::size_t index, double fallback) {
    return index < p.size() ? p[index] : fallback;
}

class Nonlinear final : public System {
public:
    std::vector<double> field(const std::vector<double>& x, const std::vector<double>& p) const override {
        const std::size_t n = x.size();
        // These defaults must stay equal to those in jacobian, or a call with missing parameters
        // would pair a field with another field's derivatives.
        const double p1 = parameter(p, 0, 0.7), p2 = parameter(p, 1, -0.4), p3 = parameter(p, 2, 1.3),
                     p4 = parameter(p, 3, 0.25);
        std::vector<double> f(n);
        for (std::size_t l = 0; l < n; ++l) {
            const double x0 = x[l], x1 = x[(l + 1) % n], x2 = x[(l + 2) % n];
            f[l] = p1 * x1 - x0 * x0 * x0 + p2 * x0 * x2 + p3 * std::sin(x0) + p4 * std::cos(x1) +
                   static_cast<double>(l + 1) / 10.0;
        }
        return f;
    }
    std::vector<double> jacobian(const std::vector<double>& x, const std::vector<double>& p) const override {
        const std::size_t n = x.size();
        const double p1 = parameter(p, 0, 0.7), p2 = parameter(p, 1, -0.4), p3 = parameter(p, 2, 1.3),
                     p4 = parameter(p, 3, 0.25);
        std::vector<double> J(n * n, 0.0);
        for (std::size_t l = 0; l < n; ++l) {
            const std::size_t k1 = (l + 1) % n, k2 = (l + 2) % n;
            const double x0 = x[l], x1 = x[k1], x2 = x[k2];
            // Adds instead of assigning because the columns coincide for small n. With n = 2, k2
            // equals l: the diagonal collects p2 * x2 and p2 * x0, together 2 * p2 * x_l, the
            // derivative of p2 * x_l^2. With n = 1 all three terms land in one entry.
            auto add = [&](std::size_t k, double v) { J[k * n + l] += v; };
            add(k1, p1 - p4 * std::sin(x1));
            add(l, -3.0 * x0 * x0 + p2 * x2 + p3 * std::cos(x0));
            add(k2, p2 * x0);
        }
        return J;
    }
    std::vector<double> parameter_derivative(const std::vector<double>& x, const std::vector<double>&,
                                             int number) const override {
        const std::size_t n = x.size();
        std::vector<double> d(n, 0.0);
        for (std::size_t l = 0; l < n; ++l) {
            const double x0 = x[l], x1 = x[(l + 1) % n], x2 = x[(l + 2) % n];
            switch (number) {
                case 1: d[l] = x1; break;
                case 2: d[l] = x0 * x2; break;
                case 3: d[l] = std::sin(x0); break;
                case 4: d[l] = std::cos(x1); break;
                default: break;
            }
        }
        return d;
    }
    int parameter_count() const override { return 4; }
};

class Rotation final : public System {
public:
    std::vector<double> field(const std::vector<double>& x, const std::vector<double>& p) const override {
        check(x);
        const double w = parameter(p, 0, 1.0);
        return {-w * x[1], w * x[0]};
    }
    std::vector<double> jacobian(const std::vector<double>& x, const std::vector<double>& p) const override {
        check(x);
        const double w = parameter(p, 0, 1.0);
        // Column by column: (0, w) is the derivative with respect to x[0], (-w, 0) that with
        // respect to x[1].
        return {0.0, w, -w, 0.0};
    }
    std::vector<double> parameter_derivative(const std::vector<double>& x, const std::vector<double>&,
                                             int number) const override {
        check(x);
        if (number == 1) return {-x[1], x[0]};
        return {0.0, 0.0};
    }
    int parameter_count() const override { return 1; }

private:
    // Runs before the coordinates are indexed, since the formulas read x[0] and x[1] without
    // looking at the size.
    static void check(const std::vector<double>& x) {
        if (x.size() != 2) throw std::invalid_argument("rotation system: the state has two coordinates");
    }
};

}  // namespace

std::unique_ptr<System> nonlinear_system() { return std::make_unique<Nonlinear>(); }
std::unique_ptr<System> rotation_system() { return std::make_unique<Rotation>(); }

}  // namespace colljac_test
