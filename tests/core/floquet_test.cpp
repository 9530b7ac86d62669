// The Floquet code without a host, at the dimensions of a ring of cells
// (n = 50 … 200): the multipliers from QZ on the collapsed pair, and from
// the monodromy matrix's eigenvalues (the path taken where QZ does not
// converge), against their closed form. On x' = A·x with a constant,
// diagonalisable A, collocation at m Gauss points is the Gauss Runge–Kutta
// method: an interval of width h maps each mode of eigenvalue λ by the
// (m, m) Padé approximant R(h·T·λ) of the exponential, so the discrete
// multipliers are Π_i R(h_i·T·λ) exactly, with no discretisation error to
// hide a rounding one.
#include "core/floquet.h"
#include "support/collocation.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using std::int64_t;
using Complex = std::complex<double>;
using Wide = std::complex<long double>;
constexpr double pi = 3.14159265358979323846;

// R(z) = P(z)/P(−z), P(z) = Σ_k (2m − k)!·m! / ((2m)!·k!·(m − k)!)·z^k.
Wide pade(int64_t m, Wide z) {
    Wide up = 0.0L, down = 0.0L, power = 1.0L;
    long double c = 1.0L;  // the coefficient of z^k
    for (int64_t k = 0; k <= m; ++k) {
        up += c * power;
        down += c * (k % 2 == 0 ? power : -power);
        power *= z;
        c *= static_cast<long double>(m - k) / (static_cast<long double>(2 * m - k) * static_cast<long double>(k + 1));
    }
    return up / down;
}

struct Case {
    std::string name;
    Eigen::MatrixXd A;
    std::vector<Complex> eigenvalues;  // of A
};

// A ring of q identical damped oscillators coupled to both neighbours in
// x: its modes are the ring Laplacian's, ℓ_j = −2 + 2·cos(2πj/q), and
// each but two comes twice (j and q − j), so every pair of multipliers
// but two is a double one.
Case identical_ring(int64_t q) {
    constexpr double c = 0.1, damping = 0.2;
    Case s{"identical ring of " + std::to_string(q), Eigen::MatrixXd::Zero(2 * q, 2 * q), {}};
    for (int64_t k = 0; k < q; ++k) {
        const int64_t x = 2 * k, y = x + 1;
        s.A(x, y) = 1.0;
        s.A(y, x) = -1.0 - 2.0 * c;
        s.A(y, y) = -damping;
        s.A(y, 2 * ((k + q - 1) % q)) += c;
        s.A(y, 2 * ((k + 1) % q)) += c;
        const double ell = -2.0 + 2.0 * std::cos(2.0 * pi * static_cast<double>(k) / static_cast<double>(q));
        const double w = std::sqrt(1.0 - c * ell - damping * damping / 4.0);
        s.eigenvalues.emplace_back(-damping / 2.0, w);
        s.eigenvalues.emplace_back(-damping / 2.0, -w);
    }
    return s;
}

// Real modes whose multipliers span 1e3 … 1e-30 and one rotation, mixed
// by a reflection that couples every coordinate with every other.
Case wide_spread(int64_t n, double period) {
    Case s{"wide spread at n = " + std::to_string(n), Eigen::MatrixXd::Zero(n, n), {}};
    for (int64_t k = 0; k < n - 2; ++k) {
        const double decades = 3.0 - 33.0 * static_cast<double>(k) / static_cast<double>(n - 3);
        s.A(k, k) = decades * std::log(10.0) / period;
        s.eigenvalues.emplace_back(s.A(k, k), 0.0);
    }
    s.A(n - 2, n - 2) = s.A(n - 1, n - 1) = 0.05;
    s.A(n - 2, n - 1) = -2.0;
    s.A(n - 1, n - 2) = 2.0;
    s.eigenvalues.emplace_back(0.05, 2.0);
    s.eigenvalues.emplace_back(0.05, -2.0);
    Eigen::VectorXd u(n);
    for (int64_t k = 0; k < n; ++k) u(k) = 1.0 + 0.37 * static_cast<double>(k);
    const Eigen::MatrixXd H = Eigen::MatrixXd::Identity(n, n) - 2.0 * u * u.transpose() / u.squaredNorm();
    s.A = H * s.A * H;
    return s;
}

struct Cycle {
    int64_t n, N, m;
    double period;
    colljac_test::Discretisation basis;
    std::vector<double> widths, state, jacobians;
    colljac::Mesh mesh;

    Cycle(const Eigen::MatrixXd& A, int64_t N_, int64_t m_, double T)
        : n(A.rows()), N(N_), m(m_), period(T), basis(colljac_test::discretisation(static_cast<int>(A.rows()), static_cast<int>(m_))) {
        // Uneven widths: each interval's factor R(h_i·T·λ) is its own.
        for (int64_t i = 0; i < N; ++i) widths.push_back(1.0 + 0.5 * static_cast<double>(i % 3));
        double sum = 0.0;
        for (const double h : widths) sum += h;
        for (double& h : widths) h /= sum;
        state.assign((N * m + 1) * n, 0.0);
        for (int64_t c = 0; c < m; ++c) jacobians.insert(jacobians.end(), A.data(), A.data() + n * n);
        mesh.n = n;
        mesh.N = N;
        mesh.m = m;
        mesh.P = N * m + 1;
        mesh.G = mesh.P * n;
        mesh.R = N * m * n;
        mesh.state = state.data();
        mesh.widths = widths.data();
        mesh.basis_values = basis.basis_values.data();
        mesh.basis_derivatives = basis.basis_derivatives.data();
    }

    std::vector<Complex> exact(const std::vector<Complex>& eigenvalues) const {
        std::vector<Complex> mu;
        for (const Complex lambda : eigenvalues) {
            Wide product = 1.0L;
            for (const double h : widths) product *= pade(m, Wide(h * period) * Wide(lambda.real(), lambda.imag()));
            mu.emplace_back(static_cast<double>(product.real()), static_cast<double>(product.imag()));
        }
        return mu;
    }
};

// The largest relative distance from a computed multiplier to the nearest
// exact one, and from an exact one to the nearest computed one (a double
// value must be found twice over, not one of its copies twice).
double worst_error(const std::vector<Complex>& got, const std::vector<Complex>& exact) {
    double worst = 0.0;
    for (const auto& [from, to] : {std::pair{&got, &exact}, std::pair{&exact, &got}})
        for (const Complex a : *from) {
            double nearest = INFINITY;
            for (const Complex b : *to) nearest = std::min(nearest, std::abs(a - b) / std::abs(b));
            worst = std::max(worst, nearest);
        }
    return worst;
}

std::vector<Complex> collect(const std::vector<double>& re, const std::vector<double>& im) {
    std::vector<Complex> mu;
    for (std::size_t k = 0; k < re.size(); ++k) mu.emplace_back(re[k], im[k]);
    return mu;
}

TEST(Floquet, MultipliersAtRingDimensionsMatchTheGaussRungeKuttaClosedForm) {
    const double period = 6.0;
    const std::vector<Case> cases{
                                  wide_spread(50, period), wide_spread(120, period), wide_spread(200, period)};
    for (const Case& s : cases) {
        SCOPED_TRACE(s.name);
        const Cycle c(s.A, 10, 4, period);
        colljac::CondensedCycle cycle(c.mesh);
        for (int64_t i = 0; i < c.N; ++i) cycle.condense(i, c.jacobians.data(), c.period);
        const std::vector<Complex> exact = c.exact(s.eigenvalues);
        std::vector<double> re(c.n), im(c.n);
        cycle.multipliers(re.data(), im.data());
        EXPECT_LT(worst_error(collect(re, im), exact), 1e-10) << "from QZ";
        cycle.multipliers_from_monodromy(re.data(), im.data());
        EXPECT_LT(worst_error(collect(re, im), exact), 1e-10) << "from the monodromy matrix";
    }
}

}  // namespace
