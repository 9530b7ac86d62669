// The cyclemult tests' fixture (cyclemult_fixture.h), but the reference
// eigenvalues (cyclemult_eigenvalues.cpp).
#include "cyclemult_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace colljac_test {

namespace {

// Loads the plug-in from its build directory, calls it on a prepared problem and copies its
// outputs into plain C++ values, with counts of live arrays and blocks from before and after.
// Around that call stand builders for meshes and for matrices whose multipliers are known in
// closed form. Computed and exact values are compared index by index, so both sides must follow
// the order that sorted defines.
std::string cyclemult_path() { return std::string(COLLJAC_MEX_DIR) + "/cyclemult.mexa64"; }

}  // namespace

// Only tests that the file can be opened, without loading it, so a test can skip before
// cyclemult() is first called.
bool cyclemult_built() { return std::ifstream(cyclemult_path()).good(); }

const standin::Plugin& cyclemult() {
    // Loaded on the first call and shared by all later ones.
    static const standin::Plugin loaded(cyclemult_path());
    return loaded;
}

Problem uniform_problem(int n, int N, int m, double T) {
    Problem p = make_problem({n, N, m, 1, 4}, 7);
    p.widths.assign(N, 1.0 / N);
    p.period_value = T;
    p.state.assign(p.G(), 0.0);
    return p;
}

std::vector<double> mesh_times(const Problem& p) {
    std::vector<double> s;
    double start = 0.0;
    for (int i = 0; i < p.N; ++i) {
        // Each interval adds its start and inner points but not its end, which the next one
        // contributes. Two intervals of width 0.5 with m = 2 give 0, 0.25, 0.5, 0.75 and, from the
        // last push, 1.
        for (int j = 0; j < p.m; ++j) s.push_back(start + p.widths[i] * j / p.m);
        start += p.widths[i];
    }
    s.push_back(start);
    return s;
}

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
    // The outputs are released before the second count, or they would show up as arrays left
    // behind; their values have been copied by now.
    r.call.outputs.clear();
    r.arrays_after = standin::live_arrays();
    r.blocks_after = standin::live_blocks();
    return r;
}

Result multipliers_of(const Problem& p, HostModel& model, int nlhs) {
    // Has to exist before the call and stay alive until it returns.
    HostFunctions functions(model);
    return run_cyclemult(Call(p, inputs_of), nlhs);
}

Multipliers sorted(Multipliers mu) {
    std::stable_sort(mu.begin(), mu.end(), [](Complex a, Complex b) {
        // Conjugates tie in modulus and real part, so the imaginary part decides: 3 + 4i comes
        // before 3 − 4i.
        if (std::abs(a) != std::abs(b)) return std::abs(a) > std::abs(b);
        if (a.real() != b.real()) return a.real() > b.real();
        return a.imag() > b.imag();
    });
    return mu;
}


std::vector<double> relative_errors(const Multipliers& got, const Multipliers& expected) {
    std::vector<double> e;
    // A missing multiplier counts as an infinite error, while surplus ones are not looked at.
    // Expected values must be nonzero, being the divisors.
    for (std::size_t k = 0; k < expected.size(); ++k)
        e.push_back(k < got.size() ? std::abs(got[k] - expected[k]) / std::abs(expected[k]) : INFINITY);
    return e;
}

Spectrum block_diagonal(const std::vector<double>& real_multipliers, double a, double w, double T) {
    const int n = static_cast<int>(real_multipliers.size()) + 2;
    Spectrum s;
    s.A = Eigen::MatrixXd::Zero(n, n);
    for (std::size_t k = 0; k < real_multipliers.size(); ++k) {
        // Inverts μ = exp(λ·T), so each given multiplier must be positive and T nonzero.
        s.A(k, k) = std::log(real_multipliers[k]) / T;
        s.exact.emplace_back(real_multipliers[k], 0.0);
    }
    s.A(n - 2, n - 2) = a;
    s.A(n - 1, n - 1) = a;
    s.A(n - 2, n - 1) = -w;
    s.A(n - 1, n - 2) = w;
    s.exact.push_back(std::exp(a * T) * std::polar(1.0, w * T));
    s.exact.push_back(std::exp(a * T) * std::polar(1.0, -w * T));
    // The callers' order and the rotation pair's place in it are arbitrary; A itself keeps the
    // order given.
    s.exact = sorted(s.exact);
    return s;
}

Spectrum coupled(Spectrum s) {
    const Eigen::Index n = s.A.rows();
    Eigen::VectorXd u(n);
    for (Eigen::Index k = 0; k < n; ++k) u(k) = 1.0 + 0.37 * k;
    // H is symmetric and its own inverse, so H·A·H is a similarity transform and s.exact stays
    // valid unchanged. No entry of u is zero, which leaves H without zeros off its diagonal.
    const Eigen::MatrixXd H = Eigen::MatrixXd::Identity(n, n) - 2.0 * u * u.transpose() / u.squaredNorm();
    s.A = H * s.A * H;
    return s;
}

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be local to its file.
const std::vector<double> wide_moduli{1e3, 1e-5, 1e-12, 1e-30};

}  // namespace colljac_test
