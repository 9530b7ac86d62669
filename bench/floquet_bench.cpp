// The Floquet code on a cycle of dimension n: the condensation of every
// interval block onto its end points, and the multipliers from the
// condensed pairs (the elimination chain, QZ, the transfer matrices and the
// periodic Schur sweeps). The Jacobian is constant, a ring of damped linear
// oscillators coupled to their neighbours, so that the multipliers are
// known in closed form: exp(T·λ) over the eigenvalues λ of the Jacobian. The counters give
// the flops of the dense factorisations and products and the rate they ran
// at, and the largest relative error of the multipliers.
#include "core/floquet.h"
#include "support/collocation.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace {

using std::int64_t;

// Oscillator k: x' = y, y' = −x − 0.2·y + c·(x_(k−1) − 2·x_k + x_(k+1)), on a
// ring of q cells: its modes are those of the ring's Laplacian, with
// eigenvalues ℓ_j = −2 + 2·cos(2πj/q), each giving λ² + 0.2·λ + 1 − c·ℓ_j = 0.
constexpr double coupling = 0.1;

Eigen::MatrixXd ring_jacobian(int64_t n) {
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
    const int64_t cells = n / 2;
    for (int64_t k = 0; k < cells; ++k) {
        const int64_t x = 2 * k, y = 2 * k + 1;
        A(x, y) = 1.0;
        A(y, x) = -1.0;
        A(y, y) = -0.2;
        if (cells == 1) continue;
        A(y, 2 * ((k + cells - 1) % cells)) += coupling;
        A(y, 2 * ((k + 1) % cells)) += coupling;
        A(y, x) -= 2.0 * coupling;
    }
    if (n % 2 == 1) A(n - 1, n - 1) = -0.5;
    return A;
}

std::vector<std::complex<double>> ring_eigenvalues(int64_t n) {
    constexpr double pi = 3.14159265358979323846;
    std::vector<std::complex<double>> lambda;
    const int64_t cells = n / 2;
    for (int64_t j = 0; j < cells; ++j) {
        const double ell = cells == 1 ? 0.0 : -2.0 + 2.0 * std::cos(2.0 * pi * static_cast<double>(j) / static_cast<double>(cells));
        const double w = std::sqrt(1.0 - coupling * ell - 0.01);
        lambda.emplace_back(-0.1, w);
        lambda.emplace_back(-0.1, -w);
    }
    if (n % 2 == 1) lambda.emplace_back(-0.5, 0.0);
    return lambda;
}

struct Cycle {
    int64_t n, N, m;
    double period = 6.0;
    colljac_test::Discretisation basis;
    std::vector<double> widths, state, jacobians;
    colljac::Mesh mesh;
    std::vector<std::complex<double>> exact;

    Cycle(int64_t n_, int64_t N_, int64_t m_) : n(n_), N(N_), m(m_), basis(colljac_test::discretisation(n_, m_)) {
        widths.assign(N, 1.0 / static_cast<double>(N));
        state.assign((N * m + 1) * n, 0.0);
        const Eigen::MatrixXd A = ring_jacobian(n);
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
        for (const auto lambda : ring_eigenvalues(n)) exact.push_back(std::exp(period * lambda));
    }

    void condense(colljac::CondensedCycle& cycle) const {
        for (int64_t i = 0; i < N; ++i) cycle.condense(i, jacobians.data(), period);
    }
};

double cube(int64_t n) { return static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(n); }

// Householder QR of rows × cols (rows ≥ cols) and applying its Qᵀ to
// `others` columns.
double qr_flops(double rows, double cols) { return 2.0 * cols * cols * (rows - cols / 3.0); }
double apply_flops(double rows, double cols, double others) { return 2.0 * others * (2.0 * rows * cols - cols * cols); }

double condense_flops(const Cycle& c) {
    const double n = static_cast<double>(c.n), m = static_cast<double>(c.m);
    return static_cast<double>(c.N) * (qr_flops(m * n, (m - 1) * n) + apply_flops(m * n, (m - 1) * n, 2 * n));
}

// Per interval: the chain's QR of [E; C0] and its Qᵀ on [A 0; 0 C1], the
// transfer matrix's LU and solve. Per sweep and interval: Φ·Q, its QR and
// the explicit Q.
double chain_flops(const Cycle& c) {
    const double n = static_cast<double>(c.n);
    return static_cast<double>(c.N) * (qr_flops(2 * n, n) + apply_flops(2 * n, n, 2 * n) + 2.0 / 3.0 * cube(c.n) +
                                       2.0 * cube(c.n));
}
double sweep_flops(const Cycle& c) {
    return static_cast<double>(c.N) * (2.0 * cube(c.n) + 8.0 / 3.0 * cube(c.n) + 4.0 / 3.0 * cube(c.n));
}

void Condense(benchmark::State& state) {
    const Cycle c(state.range(0), state.range(1), state.range(2));
    colljac::CondensedCycle cycle(c.mesh);
    for (auto _ : state) {
        c.condense(cycle);
        benchmark::DoNotOptimize(cycle.first(0));
    }
    state.counters["GF/s"] = benchmark::Counter(condense_flops(c) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mflop"] = condense_flops(c) * 1e-6;
}

void Multipliers(benchmark::State& state) {
    const Cycle c(state.range(0), state.range(1), state.range(2));
    colljac::CondensedCycle cycle(c.mesh);
    c.condense(cycle);
    std::vector<double> re(c.n), im(c.n);
    for (auto _ : state) {
        cycle.multipliers(re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
    // Each multiplier against the nearest exact one (the ring's modes come
    // in pairs of one value).
    double worst = 0.0;
    for (int64_t k = 0; k < c.n; ++k) {
        double nearest = INFINITY;
        for (const auto mu : c.exact)
            nearest = std::min(nearest, std::abs(std::complex<double>(re[k], im[k]) - mu) / std::abs(mu));
        worst = std::max(worst, nearest);
    }
    state.counters["chain Mflop"] = chain_flops(c) * 1e-6;
    state.counters["sweep Mflop"] = sweep_flops(c) * 1e-6;
    state.counters["error"] = worst;
}

void Monodromy(benchmark::State& state) {
    const Cycle c(state.range(0), state.range(1), state.range(2));
    colljac::CondensedCycle cycle(c.mesh);
    c.condense(cycle);
    std::vector<double> M(c.n * c.n);
    for (auto _ : state) {
        cycle.monodromy(M.data());
        benchmark::DoNotOptimize(M.data());
    }
    const double flops = static_cast<double>(c.N) * (2.0 / 3.0 + 2.0 + 2.0) * cube(c.n);
    state.counters["GF/s"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const int64_t n : {10, 50, 100, 200}) b->Args({n, 20, 4});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Condense)->Apply(sizes);
BENCHMARK(Multipliers)->Apply(sizes);
BENCHMARK(Monodromy)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
