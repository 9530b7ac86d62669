// The condensed solve against a sparse LU with partial pivoting (Eigen's
// SparseLU, COLAMD ordering, pivot threshold 1) of the same matrix and
// right-hand side: cyclemat's square system (its pseudo-arclength row
// appended) with dense interval blocks. The counters give the flops of the
// condensation and the reduced elimination, the rate they ran at, and the
// backward error of every solve.
#include "core/condensed_solve.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

namespace {

using std::int64_t;
using colljac::Index;

struct Problem {
    int64_t n, N, m, k = 2;
    std::vector<Index> starts, rows;
    std::vector<double> values, rhs;
    int64_t G() const { return (N * m + 1) * n; }
    int64_t size() const { return G() + k; }
    colljac::condensed::System system() const {
        colljac::condensed::System s;
        s.n = n;
        s.N = N;
        s.m = m;
        s.trailing = k;
        s.matrix = colljac::SparseColumns{starts.data(), rows.data(), values.data()};
        return s;
    }
};

// Column by column: interval blocks (a 1/h derivative term on the
// coordinate diagonal against a dense Jacobian term), the boundary rows
// x_0 − x_N, two columns (−f, −T·∂f/∂p) in the collocation rows, a phase
// row and a pseudo-arclength row over every column.
Problem make_problem(int64_t n, int64_t N, int64_t m) {
    Problem p;
    p.n = n;
    p.N = N;
    p.m = m;
    std::mt19937_64 random(n * 1000003 + N * 101 + m);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const int64_t R = N * m * n, G = p.G(), size = p.size();
    const double h = 1.0 / N;
    p.starts.push_back(0);
    auto push = [&](int64_t row, double value) {
        p.rows.push_back(static_cast<Index>(row));
        p.values.push_back(value);
    };
    for (int64_t c = 0; c < G; ++c) {
        const int64_t point = c / n, coordinate = c % n;
        // Intervals owning this mesh point: the one before it (if the point
        // ends it) and the one it lies in.
        const int64_t first = point % m == 0 && point > 0 ? point / m - 1 : point / m;
        const int64_t last = std::min<int64_t>(point / m, N - 1);
        for (int64_t i = first; i <= last; ++i)
            for (int64_t r = 0; r < m * n; ++r)
                push(i * m * n + r, (r % n == coordinate ? uniform(random) / h : 0.0) + uniform(random));
        if (point == 0) push(R + coordinate, 1.0);
        if (point == N * m) push(R + coordinate, -1.0);
        push(G, h * uniform(random));
        push(G + 1, h * uniform(random));
        p.starts.push_back(static_cast<Index>(p.rows.size()));
    }
    for (int64_t t = 0; t < p.k; ++t) {
        for (int64_t r = 0; r < R; ++r) push(r, uniform(random));
        push(G, h * uniform(random));
        push(G + 1, h * uniform(random));
        p.starts.push_back(static_cast<Index>(p.rows.size()));
    }
    p.rhs.resize(size);
    for (double& v : p.rhs) v = uniform(random);
    return p;
}

// The flops of the interval condensation (the blocked LU of each interval's
// interior columns applied to its other columns, and the elimination of the
// k dense rows that reach the interior against it) and of the reduced
// elimination (n pivots per mesh value over the rows left, the next
// interval's and the dense rows, across the pivot rows' columns).
double condensation_flops(const Problem& p) {
    const double n = p.n, m = p.m, k = p.k;
    const double rows = m * n, pivots = (m - 1) * n, columns = m * n + n + k + 1;
    double lu = 0;
    for (double j = 0; j < pivots; ++j) lu += (rows - j - 1) * (1 + 2 * (columns - j - 1));
    const double outside = k * pivots * pivots + 2 * k * pivots * (2 * n + k + 1);
    const double reduced_step = 2 * n * (1.5 * n + k) * (2.5 * n + k + 1);
    return p.N * (lu + outside + reduced_step);
}

void BM_CondensedSolve(benchmark::State& state) {
    const Problem p = make_problem(state.range(0), state.range(1), state.range(2));
    const int threads = static_cast<int>(state.range(3));  // 0: the solver's default
    std::vector<double> x(p.size());
    double error = 0;
    for (auto _ : state) {
        const auto report = colljac::condensed::solve(p.system(), p.rhs.data(), x.data(), {threads});
        error = std::max(error, report.backward_error);
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["backward_error"] = error;
    state.counters["flops"] = condensation_flops(p);
    state.counters["GFlop/s"] = benchmark::Counter(condensation_flops(p) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SparseLU(benchmark::State& state) {
    const Problem p = make_problem(state.range(0), state.range(1), state.range(2));
    using Sparse = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
    std::vector<int> starts(p.starts.begin(), p.starts.end()), rows(p.rows.begin(), p.rows.end());
    const Eigen::Map<const Sparse> a(p.size(), p.size(), static_cast<int>(p.values.size()), starts.data(),
                                     rows.data(), p.values.data());
    const Sparse matrix = a;
    const Eigen::Map<const Eigen::VectorXd> b(p.rhs.data(), p.size());
    Eigen::VectorXd x;
    double error = 0;
    for (auto _ : state) {
        Eigen::SparseLU<Sparse, Eigen::COLAMDOrdering<int>> lu;
        lu.setPivotThreshold(1.0);
        lu.compute(matrix);
        x = lu.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
    error = colljac::condensed::backward_error(p.system().matrix, p.size(), x.data(), p.rhs.data());
    state.counters["backward_error"] = error;
}

void sizes(benchmark::internal::Benchmark* b, bool threads) {
    for (auto [n, N, m] : {std::tuple{2, 640, 4}, {10, 100, 4}, {50, 100, 4}, {100, 40, 4}, {200, 20, 4}}) {
        if (threads)
            for (int t : {1, 4, 0}) b->Args({n, N, m, t});
        else
            b->Args({n, N, m});
    }
    // Wall time: the threads' work does not show in the calling thread's.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CondensedSolve)->Apply([](auto* b) { sizes(b, true); })->ArgNames({"n", "N", "m", "threads"});
BENCHMARK(BM_SparseLU)->Apply([](auto* b) { sizes(b, false); })->ArgNames({"n", "N", "m"});

}  // namespace

BENCHMARK_MAIN();
