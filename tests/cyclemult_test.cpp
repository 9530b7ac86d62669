// cyclemult: the Floquet multipliers and the monodromy matrix of a cycle,
// against systems whose monodromy is known in closed form. It reads
// flipmat's inputs, so the calls are built with flipmat's layout.
#include "support/host.h"
#include "support/run.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace colljac_test {
namespace {

using Complex = std::complex<double>;
using Multipliers = std::vector<Complex>;
constexpr Kind inputs_of = Kind::flipmat;
constexpr double pi = 3.14159265358979323846;

std::string cyclemult_path() { return std::string(COLLJAC_MEX_DIR) + "/cyclemult.mexa64"; }

bool cyclemult_built() { return std::ifstream(cyclemult_path()).good(); }

const standin::Plugin& cyclemult() {
    static const standin::Plugin loaded(cyclemult_path());
    return loaded;
}

#define REQUIRE_CYCLEMULT() \
    do {                                                                           \
        if (!cyclemult_built()) GTEST_SKIP() << "cyclemult is not built yet";     \
    } while (0)

// x' = A·x with a constant A (column-major): the Jacobian is A everywhere.
class Linear final : public System {
public:
    explicit Linear(Eigen::MatrixXd A) : A_(std::move(A)) {}
    std::vector<double> field(const std::vector<double>& x, const std::vector<double>&) const override {
        const Eigen::VectorXd f = A_ * Eigen::Map<const Eigen::VectorXd>(x.data(), A_.rows());
        return {f.data(), f.data() + f.size()};
    }
    std::vector<double> jacobian(const std::vector<double>&, const std::vector<double>&) const override {
        return {A_.data(), A_.data() + A_.size()};
    }
    std::vector<double> parameter_derivative(const std::vector<double>& x, const std::vector<double>&,
                                             int) const override {
        return std::vector<double>(x.size(), 0.0);
    }
    int parameter_count() const override { return 4; }

private:
    Eigen::MatrixXd A_;
};

// A Jacobian that depends on the state only: the field is never asked for.
class StateJacobian final : public System {
public:
    using Function = std::function<Eigen::MatrixXd(const std::vector<double>&)>;
    explicit StateJacobian(Function J) : J_(std::move(J)) {}
    std::vector<double> field(const std::vector<double>& x, const std::vector<double>&) const override {
        return std::vector<double>(x.size(), 0.0);
    }
    std::vector<double> jacobian(const std::vector<double>& x, const std::vector<double>&) const override {
        const Eigen::MatrixXd J = J_(x);
        return {J.data(), J.data() + J.size()};
    }
    std::vector<double> parameter_derivative(const std::vector<double>& x, const std::vector<double>&,
                                             int) const override {
        return std::vector<double>(x.size(), 0.0);
    }
    int parameter_count() const override { return 4; }

private:
    Function J_;
};

// A uniform mesh of N intervals with m Gauss points, period T, state 0.
Problem uniform_problem(int n, int N, int m, double T) {
    Problem p = make_problem({n, N, m, 1, 4}, 7);
    p.widths.assign(N, 1.0 / N);
    p.period_value = T;
    p.state.assign(p.G(), 0.0);
    return p;
}

// The time s in [0, 1] of every mesh point (equidistant inside an interval).
std::vector<double> mesh_times(const Problem& p) {
    std::vector<double> s;
    double start = 0.0;
    for (int i = 0; i < p.N; ++i) {
        for (int j = 0; j < p.m; ++j) s.push_back(start + p.widths[i] * j / p.m);
        start += p.widths[i];
    }
    s.push_back(start);
    return s;
}

struct Result {
    standin::CallResult call;
    Multipliers multipliers;
    Eigen::MatrixXd monodromy;
    std::size_t arrays_before = 0, arrays_after = 0, blocks_before = 0, blocks_after = 0;
    std::string output_problem;  // why the outputs do not have their shapes
};

Result run_cyclemult(const Call& call, int nlhs) {
    Result r;
    r.arrays_before = standin::live_arrays();
    r.blocks_before = standin::live_blocks();
    {
        r.call = cyclemult().call(call.inputs(), nlhs);
        if (r.call.ok && !r.call.outputs.empty() && r.call.outputs[0]) {
            const mxArray* mu = r.call.outputs[0].get();
            if (!mxIsDouble(mu) || !mxIsComplex(mu) || mxIsSparse(mu) || mxGetN(mu) != 1) {
                r.output_problem = "output 1 is not a complex dense column";
            } else {
                const double* re = mxGetPr(mu);
                const double* im = mxGetPi(mu);
                for (std::size_t k = 0; k < mxGetM(mu); ++k) r.multipliers.emplace_back(re[k], im[k]);
            }
        }
        if (r.call.ok && r.call.outputs.size() > 1 && r.call.outputs[1]) {
            const mxArray* M = r.call.outputs[1].get();
            if (!mxIsDouble(M) || mxIsComplex(M) || mxIsSparse(M) || mxGetM(M) != mxGetN(M))
                r.output_problem = "output 2 is not a real square matrix";
            else
                r.monodromy = Eigen::Map<const Eigen::MatrixXd>(mxGetPr(M), mxGetM(M), mxGetN(M));
        }
    }
    r.call.outputs.clear();
    r.arrays_after = standin::live_arrays();
    r.blocks_after = standin::live_blocks();
    return r;
}

Result multipliers_of(const Problem& p, HostModel& model, int nlhs = 1) {
    HostFunctions functions(model);
    return run_cyclemult(Call(p, inputs_of), nlhs);
}

// By decreasing modulus, as the plug-in orders them.
Multipliers sorted(Multipliers mu) {
    std::stable_sort(mu.begin(), mu.end(), [](Complex a, Complex b) {
        if (std::abs(a) != std::abs(b)) return std::abs(a) > std::abs(b);
        if (a.real() != b.real()) return a.real() > b.real();
        return a.imag() > b.imag();
    });
    return mu;
}

Multipliers eigenvalues(const Eigen::MatrixXd& M) {
    const Eigen::EigenSolver<Eigen::MatrixXd> solver(M, false);
    Multipliers mu;
    for (Eigen::Index k = 0; k < M.rows(); ++k) mu.push_back(solver.eigenvalues()(k));
    return sorted(mu);
}

// |got_k − expected_k| / |expected_k| for each k.
std::vector<double> relative_errors(const Multipliers& got, const Multipliers& expected) {
    std::vector<double> e;
    for (std::size_t k = 0; k < expected.size(); ++k)
        e.push_back(k < got.size() ? std::abs(got[k] - expected[k]) / std::abs(expected[k]) : INFINITY);
    return e;
}

// A block-diagonal A: real eigenvalues log(μ)/T for the given moduli, and
// a rotation block a ± i·w with multipliers exp(a·T)·exp(±i·w·T).
struct Spectrum {
    Eigen::MatrixXd A;
    Multipliers exact;  // exp(λ·T), by decreasing modulus
};

Spectrum block_diagonal(const std::vector<double>& real_multipliers, double a, double w, double T) {
    const int n = static_cast<int>(real_multipliers.size()) + 2;
    Spectrum s;
    s.A = Eigen::MatrixXd::Zero(n, n);
    for (std::size_t k = 0; k < real_multipliers.size(); ++k) {
        s.A(k, k) = std::log(real_multipliers[k]) / T;
        s.exact.emplace_back(real_multipliers[k], 0.0);
    }
    s.A(n - 2, n - 2) = a;
    s.A(n - 1, n - 1) = a;
    s.A(n - 2, n - 1) = -w;
    s.A(n - 1, n - 2) = w;
    s.exact.push_back(std::exp(a * T) * std::polar(1.0, w * T));
    s.exact.push_back(std::exp(a * T) * std::polar(1.0, -w * T));
    s.exact = sorted(s.exact);
    return s;
}

// The same spectrum in coordinates turned by a reflection H = I − 2uuᵀ/uᵀu,
// which couples every coordinate with every other.
Spectrum coupled(Spectrum s) {
    const Eigen::Index n = s.A.rows();
    Eigen::VectorXd u(n);
    for (Eigen::Index k = 0; k < n; ++k) u(k) = 1.0 + 0.37 * k;
    const Eigen::MatrixXd H = Eigen::MatrixXd::Identity(n, n) - 2.0 * u * u.transpose() / u.squaredNorm();
    s.A = H * s.A * H;
    return s;
}

const std::vector<double> wide_moduli{1e3, 1e-5, 1e-12, 1e-30};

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
    const Eigen::MatrixXd S = Eigen::HouseholderQR<Eigen::MatrixXd>(X).householderQ();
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

// ---- shapes, degenerate meshes and values ------------------------------------

TEST(CyclemultShapes, OneOutputOrTwoAndNotThree) {
    REQUIRE_CYCLEMULT();
    HostModel model(std::make_unique<Linear>(Eigen::MatrixXd::Identity(2, 2)));
    const Problem p = uniform_problem(2, 3, 2, 1.0);
    for (int nlhs : {0, 1, 2}) {
        const Result r = multipliers_of(p, model, nlhs);
        ASSERT_TRUE(r.call.ok) << "nlhs=" << nlhs << ": " << r.call.error_id;
        // With no output requested the host keeps the answer itself.
        EXPECT_EQ(r.multipliers.size(), nlhs == 0 ? 0u : 2u) << r.output_problem;
        EXPECT_EQ(r.monodromy.size(), nlhs == 2 ? 4 : 0);
        EXPECT_EQ(r.call.arrays_reclaimed + r.call.blocks_reclaimed, 0u);
        EXPECT_EQ(r.arrays_after, r.arrays_before);
        EXPECT_EQ(r.blocks_after, r.blocks_before);
    }
    HostFunctions functions(model);
    const Result three = run_cyclemult(Call(p, inputs_of), 3);
    EXPECT_EQ(three.call.error_id, "cyclemult:nargout");
    EXPECT_EQ(functions.calls().size(), 0u);
}

// N = 0 leaves no interval: the identity, every multiplier 1, no host call.
// A NaN in a Jacobian, or a zero width, makes every multiplier NaN.
TEST(CyclemultShapes, EmptyMeshAndNonFiniteValues) {
    REQUIRE_CYCLEMULT();
    {
        HostModel model(std::make_unique<Linear>(Eigen::MatrixXd::Identity(3, 3)));
        HostFunctions functions(model);
        const Result r = run_cyclemult(Call(uniform_problem(3, 0, 2, 1.0), inputs_of), 2);
        ASSERT_TRUE(r.call.ok) << r.call.error_id;
        EXPECT_EQ(functions.calls().size(), 0u);
        EXPECT_EQ(r.multipliers, Multipliers(3, Complex(1.0, 0.0)));
        EXPECT_EQ(r.monodromy, Eigen::MatrixXd::Identity(3, 3));
    }
    for (bool zero_width : {false, true}) {
        HostModel model(std::make_unique<Linear>(-Eigen::MatrixXd::Identity(2, 2)));
        Problem p = uniform_problem(2, 4, 2, 1.0);
        if (zero_width) p.widths[1] = 0.0; else model.inject("cjac", 5, 1, std::nan(""));
        const Result r = multipliers_of(p, model);
        ASSERT_TRUE(r.call.ok) << r.call.error_id;
        ASSERT_EQ(r.multipliers.size(), 2u);
        for (const Complex& mu : r.multipliers) EXPECT_TRUE(std::isnan(mu.real()) && std::isnan(mu.imag()));
    }
}

// ---- host calls ----------------------------------------------------------------

// "cjac" at every collocation point, interval by interval, point by point,
// with the same arguments as flipmat's calls, and nothing else.
TEST(CyclemultHost, CallsCjacAsFlipmatDoes) {
    REQUIRE_CYCLEMULT();
    COLLJAC_REQUIRE_BUILT(Kind::flipmat);
    const Problem p = make_problem({3, 4, 3, 2, 4}, 11);
    HostModel model(nonlinear_system());
    std::vector<RecordedCall> ours, theirs;
    {
        HostFunctions functions(model);
        ASSERT_TRUE(run_cyclemult(Call(p, inputs_of), 1).call.ok);
        ours = functions.calls();
    }
    {
        HostFunctions functions(model);
        ASSERT_TRUE(run(Kind::flipmat, Call(p, Kind::flipmat)).ok);
        theirs = functions.calls();
    }
    ASSERT_EQ(ours.size(), static_cast<std::size_t>(p.N * p.m));
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t t = 0; t < ours.size(); ++t) {
        SCOPED_TRACE("call " + std::to_string(t));
        EXPECT_EQ(ours[t].function, "cjac");
        EXPECT_EQ(ours[t].function, theirs[t].function);
        ASSERT_EQ(ours[t].args.size(), theirs[t].args.size());
        for (std::size_t a = 0; a < ours[t].args.size(); ++a) {
            EXPECT_EQ(ours[t].args[a].opaque, theirs[t].args[a].opaque) << "argument " << a;
            EXPECT_EQ(ours[t].args[a].values, theirs[t].args[a].values) << "argument " << a;
        }
    }
}

// A failing host function at every call: its own error, no call after it,
// nothing freed that the host reclaims, nothing left once it has.
TEST(CyclemultHost, FailureAtEveryCallPassesThrough) {
    REQUIRE_CYCLEMULT();
    const Problem p = make_problem({2, 3, 2, 1, 4}, 3);
    HostModel model(nonlinear_system());
    for (int k = 0; k < p.N * p.m; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        HostFunctions functions(model);
        functions.fail_at(k);
        const std::size_t faults = standin::fault_count();
        const Result r = run_cyclemult(Call(p, inputs_of), 2);
        EXPECT_FALSE(r.call.ok);
        EXPECT_EQ(r.call.error_id, host_failure_id) << r.call.error_message;
        EXPECT_EQ(functions.calls().size(), static_cast<std::size_t>(k + 1));
        EXPECT_EQ(standin::fault_count(), faults) << "freed what the host reclaims";
        EXPECT_EQ(r.arrays_after, r.arrays_before);
        EXPECT_EQ(r.blocks_after, r.blocks_before);
    }
}

// Every allocation of a call failing in turn, outputs included.
TEST(CyclemultHost, AllocationFailureAtEveryAllocation) {
    REQUIRE_CYCLEMULT();
    const Problem p = make_problem({2, 3, 2, 1, 4}, 3);
    HostModel model(nonlinear_system());
    std::size_t allocations = 0;
    Multipliers expected;
    {
        HostFunctions functions(model);
        const Call call(p, inputs_of);
        standin::fail_allocation_at(0);
        const Result r = run_cyclemult(call, 2);
        ASSERT_TRUE(r.call.ok);
        allocations = standin::allocation_count();
        expected = r.multipliers;
    }
    for (std::size_t k = 1; k <= allocations; ++k) {
        SCOPED_TRACE("failing allocation " + std::to_string(k));
        HostFunctions functions(model);
        const Call call(p, inputs_of);
        standin::fail_allocation_at(k);
        const std::size_t faults = standin::fault_count();
        const Result r = run_cyclemult(call, 2);
        standin::fail_allocation_at(0);
        EXPECT_FALSE(r.call.ok);
        EXPECT_TRUE(r.call.error_id == "cyclemult:outOfMemory" || r.call.error_id == "standin:outOfMemory")
            << r.call.error_id;
        EXPECT_EQ(standin::fault_count(), faults);
        EXPECT_EQ(r.arrays_after, r.arrays_before);
        EXPECT_EQ(r.blocks_after, r.blocks_before);
    }
    const Result again = multipliers_of(p, model);
    EXPECT_EQ(again.multipliers, expected) << "the same bits after the failures";
}

// Ctrl+C while the multipliers are computed, with no host call left: the
// build that polls Octave's pending-signal state ends the call with the
// host's interrupt at every poll (each interval condensed or eliminated,
// each QZ iteration, each interval of every sweep and of the monodromy
// product), per point and batched, in both orders: nothing freed that the
// host reclaims, nothing left, no host call after it, the same bits after;
// polling changes no bit.
// The shipped file, whose poll does nothing, finishes the call.
TEST(CyclemultHost, InterruptPendingDuringTheComputationAtEveryPoll) {
    REQUIRE_CYCLEMULT();
    const standin::Plugin polling(COLLJAC_CYCLEMULT_POLLING);
    const Problem p = make_problem({4, 5, 3, 1, 4}, 3);
    HostModel model(nonlinear_system());
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "per point");
        Overrides o;
        if (batched) {
            o.input_count = 10;
            o.inputs[9] = [] {
                standin::ArrayPtr options = standin::named_structure({"batch", "batch_bytes"});
                standin::set_field(options.get(), 0, standin::logical_scalar(true));
                standin::set_field(options.get(), 1, standin::scalar(500.0));
                return options;
            };
        }
        const Call call(p, inputs_of, o);
        const std::vector<const mxArray*> inputs = call.inputs();
        Multipliers expected;
        std::size_t polls = 0, host_calls = 0;
        {
            HostFunctions functions(model);
            standin::interrupt_at_poll(std::numeric_limits<std::size_t>::max());
            const standin::CallResult shipped = cyclemult().call(inputs, 2);
            EXPECT_EQ(standin::poll_count(), 0u) << "the shipped file polled";
            host_calls = functions.calls().size();
            const standin::CallResult r = polling.call(inputs, 2);
            polls = standin::poll_count();
            standin::interrupt_at_poll(0);
            ASSERT_TRUE(shipped.ok && r.ok) << shipped.error_id << " " << r.error_id;
            ASSERT_EQ(functions.calls().size(), 2 * host_calls);
            expected = run_cyclemult(call, 1).multipliers;
            ASSERT_TRUE(standin::same_array(shipped.outputs[0].get(), r.outputs[0].get())) << "the poll changed a bit";
            ASSERT_TRUE(standin::same_array(shipped.outputs[1].get(), r.outputs[1].get()));
        }
        // Condensing, eliminating, the transfers, one sweep, the product: 5·N
        // polls at least, and QZ's iterations.
        ASSERT_GT(polls, static_cast<std::size_t>(5 * p.N));
        for (standin::ErrorOrder order : {standin::ErrorOrder::matlab, standin::ErrorOrder::octave}) {
            standin::set_error_order(order);
            for (std::size_t k = 1; k <= polls; ++k) {
                SCOPED_TRACE("interrupted poll " + std::to_string(k));
                HostFunctions functions(model);
                const std::size_t faults = standin::fault_count();
                const std::size_t arrays = standin::live_arrays(), blocks = standin::live_blocks();
                standin::interrupt_at_poll(k);
                standin::CallResult r = polling.call(inputs, 2);
                standin::interrupt_at_poll(0);
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.error_id, "standin:interrupt") << r.error_message;
                // Batched, intervals are condensed between host calls; the
                // last polls come after the last one.
                EXPECT_LE(functions.calls().size(), host_calls);
                if (k == polls) {
                    EXPECT_EQ(functions.calls().size(), host_calls);
                }
                EXPECT_EQ(standin::fault_count(), faults) << "freed what the host reclaims";
                r.outputs.clear();
                EXPECT_EQ(standin::live_arrays(), arrays);
                EXPECT_EQ(standin::live_blocks(), blocks);
                if (HasFailure()) break;
            }
        }
        standin::set_error_order(standin::ErrorOrder::matlab);
        HostFunctions functions(model);
        EXPECT_EQ(run_cyclemult(call, 1).multipliers, expected) << "the same bits after the interrupts";
    }
}

// A host result with too few values is refused; one that is real sparse
// n × n is read as the dense one, to the same bits.
TEST(CyclemultHost, ShortResultIsRefusedAndSparseOneIsRead) {
    REQUIRE_CYCLEMULT();
    const Problem p = make_problem({2, 2, 2, 1, 4}, 3);
    HostModel model(nonlinear_system());
    const Result dense = multipliers_of(p, model, 2);
    ASSERT_TRUE(dense.call.ok);
    for (int at : {0, 3}) {
        HostFunctions functions(model);
        functions.bad_result_at(at, BadResult::short_result);
        const Result r = run_cyclemult(Call(p, inputs_of), 1);
        EXPECT_EQ(r.call.error_id, "cyclemult:badResult") << r.call.error_message;
        EXPECT_EQ(r.call.arrays_reclaimed + r.call.blocks_reclaimed, 0u);
        EXPECT_EQ(r.arrays_after, r.arrays_before);
    }
    HostFunctions functions(model);
    functions.bad_result_at(2, BadResult::sparse);
    const Result sparse = run_cyclemult(Call(p, inputs_of), 2);
    ASSERT_TRUE(sparse.call.ok) << sparse.call.error_id << ": " << sparse.call.error_message;
    EXPECT_EQ(sparse.multipliers, dense.multipliers);
    EXPECT_EQ(sparse.monodromy, dense.monodromy);
}

// The options structure after the ninth input: batched calls (one "cjac"
// per batch of intervals) give the same bits as one call per point.
TEST(CyclemultHost, BatchedCallsGiveTheSameBits) {
    REQUIRE_CYCLEMULT();
    const Problem p = make_problem({3, 7, 3, 1, 4}, 13);
    HostModel model(nonlinear_system());
    const Result per_point = multipliers_of(p, model, 2);
    ASSERT_TRUE(per_point.call.ok);
    for (double bytes : {0.0, 500.0}) {
        SCOPED_TRACE("batch_bytes " + std::to_string(bytes));
        Overrides o;
        o.input_count = 10;
        o.inputs[9] = [bytes] {
            std::vector<std::string> names{"batch"};
            if (bytes > 0) names.push_back("batch_bytes");
            standin::ArrayPtr options = standin::named_structure(names);
            standin::set_field(options.get(), 0, standin::logical_scalar(true));
            if (bytes > 0) standin::set_field(options.get(), 1, standin::scalar(bytes));
            return options;
        };
        HostFunctions functions(model);
        const Result batched = run_cyclemult(Call(p, inputs_of, o), 2);
        ASSERT_TRUE(batched.call.ok) << batched.call.error_id << ": " << batched.call.error_message;
        EXPECT_EQ(batched.multipliers, per_point.multipliers);
        EXPECT_EQ(batched.monodromy, per_point.monodromy);
        EXPECT_EQ(functions.count("cjac") == 1, bytes == 0.0) << functions.count("cjac") << " calls";
        EXPECT_LT(functions.count("cjac"), p.N * p.m);
        EXPECT_EQ(batched.arrays_after, batched.arrays_before);
        EXPECT_EQ(batched.blocks_after, batched.blocks_before);
    }
}

// ---- bad inputs ----------------------------------------------------------------

struct BadCase {
    const char* what;
    Overrides overrides;
    const char* reason;
};

TEST(CyclemultInputs, BadInputsGiveTheirReason) {
    REQUIRE_CYCLEMULT();
    const Problem p = make_problem({2, 3, 2, 1, 4}, 5);
    const Layout at = layout(inputs_of);
    auto with_input = [](int position, Maker maker) {
        Overrides o;
        o.inputs[position] = std::move(maker);
        return o;
    };
    auto with_field = [](int number, Maker maker) {
        Overrides o;
        o.fields[number] = std::move(maker);
        return o;
    };
    Overrides eight_inputs;
    eight_inputs.input_count = 8;
    Overrides record_fields;
    record_fields.record_fields = field::basis_values.number;  // fields 29 and beyond missing
    const std::vector<BadCase> cases{
        {"eight inputs", eight_inputs, "nargin"},
        {"record a number", with_input(at.record, [] { return standin::scalar(1.0); }), "notStruct"},
        {"record too short", record_fields, "missingField"},
        {"dim unset", with_field(field::dim.number, Maker{}), "missingField"},
        {"dim NaN", with_field(field::dim.number, [] { return standin::scalar(std::nan("")); }), "badCount"},
        {"time_points wrong", with_field(field::time_points.number, [] { return standin::scalar(8.0); }), "sizeMismatch"},
        {"basis_values 2 x 3", with_field(field::basis_values.number, [] { return standin::matrix(2, 3, std::vector<double>(6)); }), "badShape"},
        {"widths short", with_field(field::interval_widths.number, [] { return standin::column({0.5, 0.5}); }), "tooShort"},
        {"state short", with_input(at.state_values, [] { return standin::column({1.0}); }), "tooShort"},
        {"period char", with_input(at.period_value, [] { return standin::char_array("T"); }), "wrongClass"},
        {"period empty", with_input(at.period_value, [] { return standin::empty(); }), "tooShort"},
        {"derivatives sparse", with_field(field::basis_derivatives.number, [] { return standin::sparse_matrix(4, 6, {0, 1, 1, 1, 1, 1, 1}, {0}, {1.0}); }), "wrongClass"},
        {"derivatives complex", with_field(field::basis_derivatives.number, [] { return standin::complex_matrix(1, 1, {1.0}, {1.0}); }), "wrongClass"},
    };
    HostModel model(nonlinear_system());
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        HostFunctions functions(model);
        const Result r = run_cyclemult(Call(p, inputs_of, c.overrides), 1);
        EXPECT_EQ(r.call.error_id, std::string("cyclemult:") + c.reason) << r.call.error_message;
        EXPECT_FALSE(r.call.error_message.empty());
        EXPECT_EQ(functions.calls().size(), 0u);
        EXPECT_EQ(r.call.arrays_reclaimed + r.call.blocks_reclaimed, 0u);
        EXPECT_EQ(r.arrays_after, r.arrays_before);
        EXPECT_EQ(r.blocks_after, r.blocks_before);
    }
}

// flipmat's bordering fields and everything else cyclemult does not read
// may be anything.
TEST(CyclemultInputs, FieldsItDoesNotReadAreFree) {
    REQUIRE_CYCLEMULT();
    const Problem p = make_problem({2, 3, 2, 1, 4}, 5);
    HostModel model(nonlinear_system());
    const Multipliers expected = multipliers_of(p, model).multipliers;
    ASSERT_EQ(expected.size(), 2u);
    Overrides o;
    for (const colljac::RecordField& unread : {field::ref_derivative, field::stored_period, field::border_stride,
                                               field::phase_weights, field::flip_border_column,
                                               field::flip_border_ref})
        o.fields[unread.number] = Maker{};
    o.inputs[2] = [] { return standin::char_array("param_values"); };
    HostFunctions functions(model);
    const Result r = run_cyclemult(Call(p, inputs_of, o), 1);
    ASSERT_TRUE(r.call.ok) << r.call.error_id << ": " << r.call.error_message;
    EXPECT_EQ(r.multipliers, expected);
}

}  // namespace
}  // namespace colljac_test
