// cyclemult: multipliers past the range of a double, and its warning.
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

// ---- multipliers past the range of a double ------------------------------------

using Wide = long double;  // 64-bit mantissa, exponents to 10^±4931
using WideComplex = std::complex<Wide>;
constexpr double largest = std::numeric_limits<double>::max();
constexpr double smallest_normal = std::numeric_limits<double>::min();

// Gauss collocation with m points maps v(first) to v(last) by the (m, m)
// Padé approximant of exp(z), z = λ·T·h: p(z)/p(−z) with
// p(z) = Σ_j (2m − j)!·m! / ((2m)!·j!·(m − j)!)·z^j.
WideComplex pade(int m, WideComplex z) {
    WideComplex up = 0, down = 0, power = 1;
    Wide c = 1;  // the j-th coefficient
    for (int j = 0; j <= m; ++j) {
        up += c * power;
        down += (j % 2 ? -c : c) * power;
        power *= z;
        c *= Wide(m - j) / (Wide(2 * m - j) * (j + 1));
    }
    return up / down;
}

// The discrete multiplier of x' = λ·x on a uniform mesh: pade(z)^N.
WideComplex discrete(int m, int N, WideComplex lambda_T) {
    const WideComplex step = pade(m, lambda_T / Wide(N));
    WideComplex mu = 1;
    for (int i = 0; i < N; ++i) mu *= step;
    return mu;
}

// |got − exact| / |exact| with exact beyond the range of a double.
Wide relative_error(Complex got, WideComplex exact) {
    return std::abs(WideComplex(got.real(), got.imag()) - exact) / std::abs(exact);
}

// exact rounded to doubles; a part beyond the largest double is ±Inf.
Complex rounded(WideComplex exact) {
    return {static_cast<double>(exact.real()), static_cast<double>(exact.imag())};
}

// The warnings of a call with the overflow identifier.
std::vector<std::string> overflow_warnings(const Result& r) {
    std::vector<std::string> messages;
    for (const standin::HostWarning& w : r.call.warnings)
        if (w.id == "cyclemult:overflow") messages.push_back(w.message);
    return messages;
}

double decades_of(Wide x) { return static_cast<double>(std::log10(x)); }

// The |mu| = 10^x the overflow warning gives for "multiplier k".
double warned_decades(const std::string& message, int k) {
    const std::string key = "multiplier " + std::to_string(k) + " (|mu| = 10^";
    const std::size_t at = message.find(key);
    return at == std::string::npos ? std::nan("") : std::atof(message.c_str() + at + key.size());
}

// Relative accuracy of the multipliers against the discretisation's own
// values (computed in long double), so that what is measured is rounding:
// within 1e-12 from 1e-307 to 1e307, past the 1e16 where the pencil's
// value of the largest multiplier is an infinity or noise.
constexpr double wide_tolerance = 1e-12;

// x' = λ·x over T = 1 with exp(λ·T) from 1e16 to 1e307 and from 1e-16 to
// 1e-307, on meshes fine enough (|λ·h| < 3) that the discrete multiplier is
// of that size too: each finite, to relative accuracy 1e-12 of the
// discrete value, with no warning. COLLJAC_ACCURACY_TABLE prints the
// errors.
TEST(CyclemultRange, ScalarMultipliersKeepTheirAccuracyAcrossTheRange) {
    REQUIRE_CYCLEMULT();
    const bool print = std::getenv("COLLJAC_ACCURACY_TABLE") != nullptr;
    if (print) std::printf("x' = lambda x, T = 1: relative error against the discrete multiplier\n");
    int failures = 0;
    for (const auto& [N, m] : {std::pair{240, 4}, std::pair{400, 3}, std::pair{1000, 2}}) {
        for (double decades : {16.0, 21.8, 30.0, 50.0, 100.0, 200.0, 250.0, 300.0, 307.0, -16.0, -50.0, -100.0,
                               -200.0, -300.0, -307.0}) {
            const double lambda = decades * std::log(10.0);
            const WideComplex exact = discrete(m, N, lambda);
            HostModel model(std::make_unique<Linear>(Eigen::MatrixXd::Constant(1, 1, lambda)));
            const Result r = multipliers_of(uniform_problem(1, N, m, 1.0), model);
            SCOPED_TRACE("N=" + std::to_string(N) + " m=" + std::to_string(m) + " exp(lambda T) = 1e" +
                         std::to_string(decades));
            ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
            ASSERT_EQ(r.multipliers.size(), 1u) << r.output_problem;
            const Wide error = relative_error(r.multipliers[0], exact);
            if (print)
                std::printf("  N=%-3d m=%d  exp(lambda T) = 1e%-6.1f  discrete %-10.3Le  got %-10.3e  error %.1Le\n",
                            N, m, decades, exact.real(), r.multipliers[0].real(), error);
            EXPECT_LT(error, wide_tolerance) << r.multipliers[0] << " for " << static_cast<double>(exact.real());
            EXPECT_EQ(r.multipliers[0].imag(), 0.0);
            EXPECT_TRUE(r.call.warnings.empty()) << r.call.warnings.front().message;
            failures += !(error < wide_tolerance);
        }
    }
    if (print) std::printf("  %d of 45 outside %.0e\n", failures, wide_tolerance);
}

// Past the largest double the value itself overflows: +Inf, and one host
// warning names the multiplier and its modulus. Below the smallest normal
// double the value is rounded once, into the subnormals or to zero.
TEST(CyclemultRange, ScalarMultipliersPastTheRangeOverflowWithAWarning) {
    REQUIRE_CYCLEMULT();
    struct Case {
        double lambda_T;
        int N, m;
    };
    for (const Case& c : {Case{720.0, 200, 4}, Case{1000.0, 200, 4}, Case{5000.0, 1000, 4}, Case{-720.0, 200, 4},
                          Case{-744.0, 200, 4}, Case{-1000.0, 200, 4}}) {
        SCOPED_TRACE("lambda T = " + std::to_string(c.lambda_T) + ", N = " + std::to_string(c.N));
        const WideComplex exact = discrete(c.m, c.N, c.lambda_T);
        HostModel model(std::make_unique<Linear>(Eigen::MatrixXd::Constant(1, 1, c.lambda_T)));
        const Result r = multipliers_of(uniform_problem(1, c.N, c.m, 1.0), model);
        ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
        ASSERT_EQ(r.multipliers.size(), 1u) << r.output_problem;
        const std::vector<std::string> warnings = overflow_warnings(r);
        if (c.lambda_T > 0) {
            ASSERT_GT(exact.real(), Wide(largest));
            EXPECT_EQ(r.multipliers[0], Complex(INFINITY, 0.0));
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(r.call.warnings.size(), 1u);
            EXPECT_NEAR(warned_decades(warnings[0], 1), decades_of(exact.real()), 0.051) << warnings[0];
            EXPECT_NE(warnings[0].find("of 1 is beyond"), std::string::npos) << warnings[0];
        } else {
            ASSERT_LT(exact.real(), Wide(smallest_normal));
            // One rounding into the subnormals: within half their spacing.
            EXPECT_LE(std::abs(r.multipliers[0].real() - exact.real()),
                      Wide(std::numeric_limits<double>::denorm_min()) / 2 + wide_tolerance * exact.real())
                << r.multipliers[0] << " for " << exact.real();
            EXPECT_EQ(r.multipliers[0].imag(), 0.0);
            EXPECT_TRUE(r.call.warnings.empty());
        }
    }
}

// x' = A·x with A = [a −w; w a]: the conjugate pair exp((a ± i·w)·T)
// keeps its accuracy where its modulus, though not its parts, is past the
// largest double (a·T = 709.95, w·T = π/4); past it in the parts too it is
// ±Inf in each part that overflows, with one warning naming both.
TEST(CyclemultRange, ComplexPairAcrossTheRange) {
    REQUIRE_CYCLEMULT();
    struct Case {
        double a_T, w_T;
        int N, m;
    };
    for (const Case& c : {Case{300.0, 1.0, 100, 4}, Case{700.0, 1.0, 200, 4}, Case{709.95, pi / 4, 400, 4},
                          Case{-700.0, 2.5, 200, 4}, Case{800.0, 2.0, 200, 4}}) {
        SCOPED_TRACE("a T = " + std::to_string(c.a_T) + ", w T = " + std::to_string(c.w_T));
        const WideComplex exact = discrete(c.m, c.N, WideComplex(c.a_T, c.w_T));
        Eigen::Matrix2d A;
        A << c.a_T, -c.w_T, c.w_T, c.a_T;
        HostModel model(std::make_unique<Linear>(A));
        const Result r = multipliers_of(uniform_problem(2, c.N, c.m, 1.0), model);
        ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
        ASSERT_EQ(r.multipliers.size(), 2u) << r.output_problem;
        const std::vector<std::string> warnings = overflow_warnings(r);
        const Complex expected = rounded(exact);
        if (std::isfinite(expected.real()) && std::isfinite(expected.imag())) {
            if (c.a_T == 709.95) {
                ASSERT_GT(std::abs(exact), Wide(largest)) << "the modulus is past the range";
            }
            EXPECT_LT(relative_error(r.multipliers[0], exact), wide_tolerance) << r.multipliers[0];
            EXPECT_LT(relative_error(r.multipliers[1], std::conj(exact)), wide_tolerance) << r.multipliers[1];
            EXPECT_TRUE(r.call.warnings.empty());
        } else {
            EXPECT_EQ(r.multipliers[0], expected);
            EXPECT_EQ(r.multipliers[1], std::conj(expected));
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NEAR(warned_decades(warnings[0], 1), decades_of(std::abs(exact)), 0.051) << warnings[0];
            EXPECT_NEAR(warned_decades(warnings[0], 2), decades_of(std::abs(exact)), 0.051) << warnings[0];
            EXPECT_NE(warnings[0].find("of 2 are beyond"), std::string::npos) << warnings[0];
        }
        EXPECT_EQ(r.multipliers[0].imag(), -r.multipliers[1].imag());
    }
}

// A Jordan block of three in mixed coordinates, which the sweeps leave as
// one cluster, with λ·T = 700 and 720: a triple multiplier of 1e304 to the
// accuracy of a triple root (1e-4), and past the largest double Inf in the
// real parts of all three, each named by the warning.
TEST(CyclemultRange, ClusterAcrossTheRange) {
    REQUIRE_CYCLEMULT();
    const int N = 300, m = 4;
    Eigen::Matrix3d jordan = Eigen::Matrix3d::Zero();
    jordan(0, 1) = jordan(1, 2) = 1.0;
    const Eigen::Vector3d u(1.0, 1.4, 1.9);
    const Eigen::Matrix3d H = Eigen::Matrix3d::Identity() - 2.0 * u * u.transpose() / u.squaredNorm();
    for (double lambda_T : {700.0, 720.0}) {
        SCOPED_TRACE("lambda T = " + std::to_string(lambda_T));
        HostModel model(std::make_unique<Linear>(H * (lambda_T * Eigen::Matrix3d::Identity() + jordan) * H));
        const Result r = multipliers_of(uniform_problem(3, N, m, 1.0), model);
        ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
        ASSERT_EQ(r.multipliers.size(), 3u) << r.output_problem;
        const Wide exact = discrete(m, N, lambda_T).real();
        const std::vector<std::string> warnings = overflow_warnings(r);
        if (lambda_T == 700.0) {
            for (const Complex& mu : r.multipliers) EXPECT_LT(relative_error(mu, exact), 1e-4) << mu;
            EXPECT_TRUE(r.call.warnings.empty());
        } else {
            ASSERT_GT(exact, Wide(largest));
            for (const Complex& mu : r.multipliers) EXPECT_EQ(mu.real(), INFINITY) << mu;
            ASSERT_EQ(warnings.size(), 1u);
            for (int k = 1; k <= 3; ++k)
                EXPECT_NEAR(warned_decades(warnings[0], k), decades_of(exact), 0.051) << warnings[0];
            EXPECT_NE(warnings[0].find("of 3 are beyond"), std::string::npos) << warnings[0];
        }
    }
}

// The sign of a real multiplier past 1e16 comes from the periodic Schur
// basis, not from the pencil: v' = T·J·v turns the plane by π over the
// first half period and stretches it by diag(e1, e2) over the second, so
// that M = diag(e1, e2)·Rot(Θ) with Θ near π has two negative multipliers,
// about −e1 and −e2; a third coordinate carries s, multiplier 1. With
// log e1 from 40 to 705 the largest is −e1 to 1e-12; with 750 it is −Inf,
// with a warning, and the others keep their accuracy.
TEST(CyclemultRange, NegativeMultipliersTakeTheirSignFromTheSchurBasis) {
    REQUIRE_CYCLEMULT();
    const int N = 400, m = 4;
    const double T = 1.0;
    for (const auto& [growth, overflows] :
         {std::pair{40.0, false}, std::pair{300.0, false}, std::pair{705.0, false}, std::pair{750.0, true}}) {
        SCOPED_TRACE("log e1 = " + std::to_string(growth));
        const double g1 = 2 * growth / T, g2 = -2 * 3.0 / T, omega = 2 * pi / T;
        Problem p = uniform_problem(3, N, m, T);
        const std::vector<double> s = mesh_times(p);
        for (std::size_t j = 0; j < s.size(); ++j) p.state[3 * j + 2] = s[j];
        HostModel model(std::make_unique<StateJacobian>([=](const std::vector<double>& x) {
            Eigen::MatrixXd J = Eigen::MatrixXd::Zero(3, 3);
            if (x[2] < 0.5) {
                J(0, 1) = -omega;
                J(1, 0) = omega;
            } else {
                J(0, 0) = g1;
                J(1, 1) = g2;
            }
            return J;
        }));
        const Result r = multipliers_of(p, model);
        ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
        ASSERT_EQ(r.multipliers.size(), 3u) << r.output_problem;

        const WideComplex turn = discrete(m, N / 2, WideComplex(0, omega * T / 2));
        const Wide e1 = discrete(m, N / 2, g1 * T / 2).real(), e2 = discrete(m, N / 2, g2 * T / 2).real();
        const Wide half_trace = (e1 + e2) * turn.real() / 2, determinant = e1 * e2 * std::norm(turn);
        const Wide mu1 = half_trace - std::sqrt(half_trace * half_trace - determinant);  // half_trace < 0
        const Wide mu2 = determinant / mu1;
        ASSERT_LT(mu1, 0);
        ASSERT_LT(mu2, 0);
        ASSERT_EQ(mu1 < -Wide(largest), overflows) << mu1;
        EXPECT_LT(relative_error(r.multipliers[1], Wide(1)), wide_tolerance) << r.multipliers[1];
        EXPECT_LT(relative_error(r.multipliers[2], mu2), wide_tolerance) << r.multipliers[2] << " for " << mu2;
        if (!overflows) {
            EXPECT_LT(relative_error(r.multipliers[0], mu1), wide_tolerance) << r.multipliers[0] << " for " << mu1;
            EXPECT_TRUE(r.call.warnings.empty());
        } else {
            EXPECT_EQ(r.multipliers[0], Complex(-INFINITY, 0.0));
            const std::vector<std::string> warnings = overflow_warnings(r);
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NEAR(warned_decades(warnings[0], 1), decades_of(-mu1), 0.051) << warnings[0];
            EXPECT_EQ(warnings[0].find("multiplier 2"), std::string::npos) << warnings[0];
        }
        for (const Complex& mu : r.multipliers) EXPECT_EQ(mu.imag(), 0.0);
    }
}

// The Hopf cycle of radius √β (β = 0.5) with a third equation x3' = c·x3:
// multipliers exp(2π·c) (6.8e21 for c = 8, 1.9e27 for c = 10, 1.4e300
// for c = 110), 1 and exp(−4π·β). The largest to 1e-12 of its discrete value,
// the other two as in the plane.
TEST(CyclemultRange, HopfCycleWithAStronglyUnstableDirection) {
    REQUIRE_CYCLEMULT();
    const double beta = 0.5, T = 2.0 * pi;
    for (const auto& [c, N] : {std::pair{8.0, 40}, std::pair{10.0, 40}, std::pair{110.0, 200}}) {
        SCOPED_TRACE("c = " + std::to_string(c));
        const int m = 4;
        HostModel model(std::make_unique<StateJacobian>([beta, c = c](const std::vector<double>& v) {
            const double x = v[0], y = v[1];
            Eigen::MatrixXd J = Eigen::MatrixXd::Zero(3, 3);
            J(0, 0) = beta - 3 * x * x - y * y;
            J(0, 1) = -1.0 - 2 * x * y;
            J(1, 0) = 1.0 - 2 * x * y;
            J(1, 1) = beta - x * x - 3 * y * y;
            J(2, 2) = c;
            return J;
        }));
        Problem p = uniform_problem(3, N, m, T);
        const std::vector<double> s = mesh_times(p);
        for (std::size_t j = 0; j < s.size(); ++j) {
            p.state[3 * j] = std::sqrt(beta) * std::cos(2 * pi * s[j]);
            p.state[3 * j + 1] = std::sqrt(beta) * std::sin(2 * pi * s[j]);
        }
        const Result r = multipliers_of(p, model, 2);
        ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
        ASSERT_EQ(r.multipliers.size(), 3u) << r.output_problem;
        const WideComplex exact = discrete(m, N, c * T);
        EXPECT_LT(relative_error(r.multipliers[0], exact), wide_tolerance) << r.multipliers[0];
        EXPECT_LT(std::abs(r.multipliers[1] - 1.0), 1e-8) << r.multipliers[1];
        EXPECT_LT(std::abs(r.multipliers[2] / std::exp(-2 * beta * T) - 1.0), 1e-6) << r.multipliers[2];
        for (const Complex& mu : r.multipliers) EXPECT_EQ(mu.imag(), 0.0);
        EXPECT_TRUE(r.call.warnings.empty());
        // The product of the transfer matrices has the largest one too.
        EXPECT_LT(std::abs(r.monodromy(2, 2) / static_cast<double>(exact.real()) - 1.0), 1e-12);
    }
}

// A host that makes the warning an error (warning('error', id)) ends the
// call with it inside the host: the plug-in frees nothing the host
// reclaims, in either order, and nothing is left behind.
TEST(CyclemultRange, OverflowWarningMadeAnErrorEndsTheCallCleanly) {
    REQUIRE_CYCLEMULT();
    HostModel model(std::make_unique<Linear>(Eigen::MatrixXd::Constant(1, 1, 1000.0)));
    const Problem p = uniform_problem(1, 400, 4, 1.0);
    for (standin::ErrorOrder order : {standin::ErrorOrder::matlab, standin::ErrorOrder::octave}) {
        standin::set_error_order(order);
        standin::warnings_as_errors(true);
        const std::size_t faults = standin::fault_count();
        const Result r = multipliers_of(p, model, 2);
        standin::warnings_as_errors(false);
        standin::set_error_order(standin::ErrorOrder::matlab);
        EXPECT_FALSE(r.call.ok);
        EXPECT_EQ(r.call.error_id, "cyclemult:overflow");
        EXPECT_NE(r.call.error_message.find("multiplier 1"), std::string::npos) << r.call.error_message;
        EXPECT_EQ(standin::fault_count(), faults) << "freed what the host reclaims";
        EXPECT_EQ(r.arrays_after, r.arrays_before);
        EXPECT_EQ(r.blocks_after, r.blocks_before);
    }
}


}  // namespace
}  // namespace colljac_test
