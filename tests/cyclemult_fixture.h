// The fixture of the cyclemult tests (cyclemult_test.cpp, its range and
// host parts): the plug-in loaded once, systems with a known monodromy,
// the call and its outputs, and the spectra the tests build.
#pragma once

#include "support/host.h"
#include "support/run.h"

// Eigen's heavy templates as the plug-in's own code instantiates them, and
// links them from its object library.
#include "core/eigen_instances.h"
#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace colljac_test {

using Complex = std::complex<double>;
using Multipliers = std::vector<Complex>;
constexpr Kind inputs_of = Kind::cyclemult;  // its calls from its own row of the plug-in table
constexpr double pi = 3.14159265358979323846;

bool cyclemult_built();
const standin::Plugin& cyclemult();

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
Problem uniform_problem(int n, int N, int m, double T);

// The time s in [0, 1] of every mesh point (equidistant inside an interval).
std::vector<double> mesh_times(const Problem& p);

struct Result {
    standin::CallResult call;
    Multipliers multipliers;
    Eigen::MatrixXd monodromy;
    std::size_t arrays_before = 0, arrays_after = 0, blocks_before = 0, blocks_after = 0;
    std::string output_problem;  // why the outputs do not have their shapes
};

Result run_cyclemult(const Call& call, int nlhs);
Result multipliers_of(const Problem& p, HostModel& model, int nlhs = 1);

// By decreasing modulus, as the plug-in orders them.
Multipliers sorted(Multipliers mu);

// The eigenvalues of M by Eigen's dense solver, sorted.
Multipliers eigenvalues(const Eigen::MatrixXd& M);

// The orthogonal factor Q of X = Q·R (Householder QR).
Eigen::MatrixXd orthonormal_basis(const Eigen::MatrixXd& X);

// |got_k − expected_k| / |expected_k| for each k.
std::vector<double> relative_errors(const Multipliers& got, const Multipliers& expected);

// A block-diagonal A: real eigenvalues log(μ)/T for the given moduli, and
// a rotation block a ± i·w with multipliers exp(a·T)·exp(±i·w·T).
struct Spectrum {
    Eigen::MatrixXd A;
    Multipliers exact;  // exp(λ·T), by decreasing modulus
};

Spectrum block_diagonal(const std::vector<double>& real_multipliers, double a, double w, double T);

// The same spectrum in coordinates turned by a reflection H = I − 2uuᵀ/uᵀu,
// which couples every coordinate with every other.
Spectrum coupled(Spectrum s);

extern const std::vector<double> wide_moduli;

}  // namespace colljac_test
