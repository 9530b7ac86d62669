// cyclemult: the Floquet multipliers and the monodromy matrix of a cycle,
// against systems whose monodromy is known in closed form. It reads
// flipmat's inputs; the calls are built from its own row of the plug-in
// table.
// Linear systems, the monodromy matrix, a cycle's trivial multiplier and
// the accuracy against the plain product; the range of a double and the
// host in cyclemult_range_test.cpp and cyclemult_host_test.cpp.
#include "cyclemult_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace colljac_test {
namespace {

// ---- multipliers of linear systems -------------------------------------------

// Gauss collocation with m points maps v(first) to v(last) by the (m, m)
// Padé approximant of exp(h·T·A): every multiplier's relative error falls
// as N^(−2m) until it reaches rounding, down to the modulus 1e-30, in
// decoupled coordinates and in coordinates that mix all of them.
TEST(CyclemultLinear, MultipliersConvergeAtTheCollocationOrder) {
    REQUIRE_CYCLEMULT();
    const double T = 1.0;
    for (bool mixed : {false, true}) {
        Spectrum s = block_diagonal(wide_moduli, 0.0, 2.0 * pi * 0.3, T);
        if (mixed) s = coupled(s);
        for (const auto& [m, N0] : {std::pair{2, 160}, std::pair{3, 80}, std::pair{4, 40}}) {
            std::vector<std::vector<double>> errors;
            for (int N : {N0, 2 * N0, 4 * N0}) {
                HostModel model(std::make_unique<Linear>(s.A));
                const Result r = multipliers_of(uniform_problem(6, N, m, T), model);
                ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
                ASSERT_EQ(r.multipliers.size(), 6u) << r.output_problem;
                errors.push_back(relative_errors(r.multipliers, s.exact));
            }
            if (std::getenv("COLLJAC_ACCURACY_TABLE")) {
                std::printf("%s m=%d, N = %d, %d, %d: relative errors\n", mixed ? "coupled" : "decoupled", m, N0,
                            2 * N0, 4 * N0);
                for (std::size_t k = 0; k < s.exact.size(); ++k)
                    std::printf("  |mu| %-8.1e  %.2e  %.2e  %.2e\n", std::abs(s.exact[k]), errors[0][k],
                                errors[1][k], errors[2][k]);
            }
            for (std::size_t k = 0; k < s.exact.size(); ++k) {
                SCOPED_TRACE(std::string(mixed ? "coupled" : "decoupled") + ", m=" + std::to_string(m) +
                             ", multiplier " + std::to_string(k));
                EXPECT_LT(errors.back()[k], 1e-4);
                for (std::size_t level = 1; level < errors.size(); ++level) {
                    if (errors[level][k] < 1e-10) continue;  // at rounding
                    const double order = std::log2(errors[level - 1][k] / errors[level][k]);
                    EXPECT_GT(order, 2 * m - 0.3) << errors[level - 1][k] << " -> " << errors[level][k];
                    EXPECT_LT(order, 2 * m + 0.7) << errors[level - 1][k] << " -> " << errors[level][k];
                }
            }
        }
    }
}

// A complex pair off the unit circle, a real pair of one modulus with
// opposite signs: the order is by modulus, then real part, then imaginary
// part, and a conjugate pair is exactly conjugate.
TEST(CyclemultLinear, OrderIsByModulusThenRealThenImaginaryPart) {
    REQUIRE_CYCLEMULT();
    const double T = 2.0;
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(4, 4);
    A(0, 0) = A(1, 1) = -0.2;  // exp(−0.4)·exp(±1.2 i)
    A(0, 1) = -0.6;
    A(1, 0) = 0.6;
    A(2, 2) = 0.5;   // exp(1) > exp(−0.4)
    A(3, 3) = -1.0;  // exp(−2)
    HostModel model(std::make_unique<Linear>(A));
    const Result r = multipliers_of(uniform_problem(4, 60, 3, T), model);
    ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
    ASSERT_EQ(r.multipliers.size(), 4u) << r.output_problem;
    const Multipliers expected{{std::exp(1.0), 0.0},
                               std::exp(-0.4) * std::polar(1.0, 1.2),
                               std::exp(-0.4) * std::polar(1.0, -1.2),
                               {std::exp(-2.0), 0.0}};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_LT(std::abs(r.multipliers[k] - expected[k]), 1e-9) << k;
    EXPECT_GT(r.multipliers[1].imag(), 0.0);
    EXPECT_EQ(r.multipliers[1].imag(), -r.multipliers[2].imag());
    EXPECT_EQ(r.multipliers[1].real(), r.multipliers[2].real());
    EXPECT_EQ(r.multipliers[0].imag(), 0.0);
    EXPECT_FALSE(std::signbit(r.multipliers[3].imag()));
}

// Sixteen coordinates, all mixed: real multipliers spread over 1e3 … 1e-30
// (with a triple one at 1e-20), and two complex pairs. The pencil's
// eigenvectors resolve only the largest; the sweeps around the cycle
// separate the rest, every one to the discretisation's accuracy.
TEST(CyclemultLinear, ManyMixedMultipliersKeepTheirRelativeAccuracy) {
    REQUIRE_CYCLEMULT();
    const double T = 1.0;
    std::vector<double> moduli{1e3, 1e1, 1e-3, 1e-6, 1e-9, 1e-12, 1e-15, 1e-20, 1e-20, 1e-20, 1e-25, 1e-30};
    const int n = static_cast<int>(moduli.size()) + 4;
    Eigen::MatrixXd D = Eigen::MatrixXd::Zero(n, n);
    Multipliers exact;
    for (std::size_t k = 0; k < moduli.size(); ++k) {
        D(k, k) = std::log(moduli[k]) / T;
        exact.emplace_back(moduli[k], 0.0);
    }
    for (const auto& [at, a, w] : {std::tuple{n - 4, 0.5, 2.0}, std::tuple{n - 2, std::log(1e-17), 1.0}}) {
        D(at, at) = D(at + 1, at + 1) = a;
        D(at, at + 1) = -w;
        D(at + 1, at) = w;
        exact.push_back(std::exp(a * T) * std::polar(1.0, w * T));
        exact.push_back(std::exp(a * T) * std::polar(1.0, -w * T));
    }
    exact = sorted(exact);
    Eigen::MatrixXd X(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) X(r, c) = std::sin(1.0 + 3.7 * r + 1.3 * c * c);
    const Eigen::MatrixXd S = orthonormal_basis(X);
    HostModel model(std::make_unique<Linear>(S * D * S.transpose()));
    const Result r = multipliers_of(uniform_problem(n, 200, 4, T), model);
    ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
    ASSERT_EQ(r.multipliers.size(), exact.size()) << r.output_problem;
    const std::vector<double> errors = relative_errors(r.multipliers, exact);
    for (std::size_t k = 0; k < exact.size(); ++k)
        EXPECT_LT(errors[k], 1e-7) << k << ": " << r.multipliers[k] << " for " << exact[k];
}

// Spectra where the sweeps around the cycle cannot separate directions (a
// multiplier of multiplicity two, Jordan blocks, a rotation by π that gives
// −1 twice): the block they share gives the values.
TEST(CyclemultLinear, RepeatedMultipliersKeepTheirValues) {
    REQUIRE_CYCLEMULT();
    const double T = 1.0;
    struct Case {
        const char* what;
        Eigen::MatrixXd A;
        Multipliers exact;
        double tolerance = 1e-7;
    };
    Eigen::Matrix3d zero = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d jordan = Eigen::Matrix3d::Zero();
    jordan(0, 0) = jordan(1, 1) = -1.0;
    jordan(0, 1) = 1.0;
    jordan(2, 2) = 0.5;
    Eigen::Matrix3d half_turn = Eigen::Matrix3d::Zero();
    half_turn(0, 1) = -pi;
    half_turn(1, 0) = pi;
    half_turn(2, 2) = -2.0;
    // A Jordan block of three in mixed coordinates: the sweeps cannot split
    // it, and its eigenvalues are as sensitive as a triple root (ε^(1/3)).
    Eigen::Matrix3d triple = -Eigen::Matrix3d::Identity();
    triple(0, 1) = triple(1, 2) = 1.0;
    const Eigen::Vector3d u(1.0, 1.4, 1.9);
    const Eigen::Matrix3d H = Eigen::Matrix3d::Identity() - 2.0 * u * u.transpose() / u.squaredNorm();
    // Three multipliers of modulus 1e-25 (a pair and a real one) beside 1e3,
    // mixed: the sweeps split the three off the largest but not apart.
    Eigen::MatrixXd equal = Eigen::MatrixXd::Zero(4, 4);
    const double tiny = std::log(1e-25);
    equal(0, 0) = std::log(1e3);
    equal(1, 1) = equal(2, 2) = equal(3, 3) = tiny;
    equal(1, 2) = -1.0;
    equal(2, 1) = 1.0;
    const Spectrum equal_mixed = coupled(Spectrum{equal, {}});
    const std::vector<Case> cases{
        {"three of one tiny modulus, mixed", equal_mixed.A,
         {1e3, 1e-25 * std::polar(1.0, 1.0), 1e-25 * std::polar(1.0, -1.0), 1e-25}, 1e-5},
        {"A = 0", zero, Multipliers(3, 1.0)},
        {"Jordan block", jordan, {std::exp(0.5), std::exp(-1.0), std::exp(-1.0)}},
        {"half turn", half_turn, {-1.0, -1.0, std::exp(-2.0)}},
        {"Jordan block of three, mixed", H * triple * H, Multipliers(3, std::exp(-1.0)), 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostModel model(std::make_unique<Linear>(c.A));
        const int n = static_cast<int>(c.A.rows());
        const Result r = multipliers_of(uniform_problem(n, 100, 4, T), model);
        ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
        ASSERT_EQ(r.multipliers.size(), c.exact.size()) << r.output_problem;
        // Equal moduli leave the order to rounding: each value is matched
        // to the nearest one computed.
        for (const Complex& e : c.exact) {
            double nearest = INFINITY;
            for (const Complex& mu : r.multipliers) nearest = std::min(nearest, std::abs(mu - e) / std::abs(e));
            EXPECT_LT(nearest, c.tolerance) << e;
        }
    }
}

// The monodromy matrix of a system whose Jacobian switches half-way: v' =
// T·A1·v for s < 1/2, T·A2·v after, with nilpotent A1, A2 whose flows are
// linear in time, which collocation reproduces exactly. M = e^(A2·τ)·e^(A1·τ)
// (τ = T/2), not the reverse; a third coordinate carries s and has
// multiplier 1.
TEST(CyclemultMonodromy, IsTheProductWithTheLastIntervalLeftmost) {
    REQUIRE_CYCLEMULT();
    const double T = 1.5, tau = T / 2;
    Problem p = uniform_problem(3, 8, 2, T);
    const std::vector<double> s = mesh_times(p);
    for (std::size_t j = 0; j < s.size(); ++j) p.state[3 * j + 2] = s[j];
    HostModel model(std::make_unique<StateJacobian>([](const std::vector<double>& x) {
        Eigen::MatrixXd J = Eigen::MatrixXd::Zero(3, 3);
        if (x[2] < 0.5) J(0, 1) = 1.0; else J(1, 0) = 1.0;
        return J;
    }));
    const Result r = multipliers_of(p, model, 2);
    ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
    ASSERT_EQ(r.monodromy.rows(), 3) << r.output_problem;
    Eigen::MatrixXd expected(3, 3);
    expected << 1.0, tau, 0.0,
                tau, 1.0 + tau * tau, 0.0,
                0.0, 0.0, 1.0;
    EXPECT_LT((r.monodromy - expected).cwiseAbs().maxCoeff(), 1e-13) << r.monodromy;
    const double trace = 2.0 + tau * tau;
    const double root = std::sqrt(trace * trace - 4.0);
    const Multipliers mu{{(trace + root) / 2, 0.0}, {1.0, 0.0}, {(trace - root) / 2, 0.0}};
    ASSERT_EQ(r.multipliers.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_LT(std::abs(r.multipliers[k] - mu[k]), 1e-13) << k;
}

// ---- the trivial multiplier of a real cycle ----------------------------------

// The Hopf normal form r' = r(β − r²), θ' = 1 in the plane has the cycle
// r = √β of period 2π, with multipliers 1 and exp(−2β·2π); the state is the
// exact cycle at the mesh points.
TEST(CyclemultCycle, HopfCycleHasTheTrivialMultiplierAndTheRadialOne) {
    REQUIRE_CYCLEMULT();
    const double beta = 0.3, T = 2.0 * pi;
    HostModel model(std::make_unique<StateJacobian>([beta](const std::vector<double>& v) {
        const double x = v[0], y = v[1];
        Eigen::MatrixXd J(2, 2);
        J << beta - 3 * x * x - y * y, -1.0 - 2 * x * y,
             1.0 - 2 * x * y, beta - x * x - 3 * y * y;
        return J;
    }));
    std::vector<double> trivial_error;
    for (int N : {25, 50, 100}) {
        Problem p = uniform_problem(2, N, 4, T);
        const std::vector<double> s = mesh_times(p);
        for (std::size_t j = 0; j < s.size(); ++j) {
            p.state[2 * j] = std::sqrt(beta) * std::cos(2 * pi * s[j]);
            p.state[2 * j + 1] = std::sqrt(beta) * std::sin(2 * pi * s[j]);
        }
        const Result r = multipliers_of(p, model, 2);
        ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
        ASSERT_EQ(r.multipliers.size(), 2u) << r.output_problem;
        const Complex radial(std::exp(-2 * beta * T), 0.0);
        trivial_error.push_back(std::abs(r.multipliers[0] - 1.0));
        EXPECT_LT(std::abs(r.multipliers[1] - radial) / std::abs(radial), 1e-6) << "N=" << N;
        EXPECT_EQ(r.multipliers[0].imag(), 0.0);
        // From (√β, 0) a radial offset decays and a tangential one stays.
        Eigen::Matrix2d M;
        M << radial.real(), 0.0, 0.0, 1.0;
        EXPECT_LT((r.monodromy - M).cwiseAbs().maxCoeff(), 1e-6) << r.monodromy;
    }
    if (std::getenv("COLLJAC_ACCURACY_TABLE"))
        std::printf("Hopf cycle, m=4: |mu_1 - 1| = %.2e, %.2e, %.2e at N = 25, 50, 100\n", trivial_error[0],
                    trivial_error[1], trivial_error[2]);
    EXPECT_LT(trivial_error.back(), 1e-9);
    EXPECT_LT(trivial_error[2], trivial_error[0] / 100) << "the trivial multiplier converges to 1";
}

// ---- accuracy against the plain product --------------------------------------

// The plain product (eigenvalues of output 2) against output 1 on the
// moduli 1e3 … 1e-30. In decoupled coordinates both are as exact as the
// discretisation; mixing the coordinates leaves output 1 as it was, while
// the product keeps only the multipliers within about 1e-16 of the largest.
// Prints the table with COLLJAC_ACCURACY_TABLE set.
TEST(CyclemultAccuracy, MixedCoordinatesCostNothingUnlikeThePlainProduct) {
    REQUIRE_CYCLEMULT();
    const double T = 1.0;
    const bool print = std::getenv("COLLJAC_ACCURACY_TABLE") != nullptr;
    const Spectrum plain = block_diagonal(wide_moduli, 0.0, 2.0 * pi * 0.3, T);
    const Spectrum mixed = coupled(plain);
    for (int N : {40, 160}) {
        std::vector<double> ours[2], product[2];
        for (int c = 0; c < 2; ++c) {
            const Spectrum& s = c == 0 ? plain : mixed;
            HostModel model(std::make_unique<Linear>(s.A));
            const Result r = multipliers_of(uniform_problem(6, N, 3, T), model, 2);
            ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
            ASSERT_EQ(r.monodromy.rows(), 6) << r.output_problem;
            ours[c] = relative_errors(r.multipliers, s.exact);
            product[c] = relative_errors(eigenvalues(r.monodromy), s.exact);
        }
        if (print) {
            std::printf("N=%d m=3   decoupled: ours, product   coupled: ours, product\n", N);
            for (std::size_t k = 0; k < plain.exact.size(); ++k)
                std::printf("  |mu| %-8.1e  %-9.2e %-9.2e   %-9.2e %-9.2e\n", std::abs(plain.exact[k]), ours[0][k],
                            product[0][k], ours[1][k], product[1][k]);
        }
        for (std::size_t k = 0; k < plain.exact.size(); ++k) {
            SCOPED_TRACE("N=" + std::to_string(N) + ", multiplier " + std::to_string(k));
            EXPECT_LT(ours[1][k], 2 * ours[0][k] + 1e-11);
            EXPECT_LT(product[0][k], 2 * ours[0][k] + 1e-11);
        }
        EXPECT_GT(product[1][4], 1e-4) << "the coordinates are mixed: the product loses 1e-12";
        EXPECT_GT(product[1][5], 1.0) << "and 1e-30";
    }
}


}  // namespace
}  // namespace colljac_test
