// The condensed solve against dense Gaussian elimination with partial
// pivoting, on matrices with the layouts of the collocation plug-ins, and
// its faults: singular blocks, a singular reduced system, bad input.
#include "core/condensed_solve.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace colljac {
namespace {

using std::int64_t;

// Which rows a trailing column reaches.
enum class Reach { collocation, strided, all };

struct Layout {
    const char* name;
    int boundary_sign;            // −1: x_first − x_last; +1: x_first + x_last
    std::vector<Reach> columns;   // the trailing columns
    int64_t stride = 0;           // for Reach::strided
};

// The layouts of the plug-ins' square systems (cyclemat's with the
// pseudo-arclength row a caller appends).
const std::vector<Layout>& layouts() {
    static const std::vector<Layout> all = {
        {"periodic", -1, {}},
        {"cyclemat", -1, {Reach::collocation, Reach::collocation}},
        {"cyclemat_wide", -1, {Reach::collocation, Reach::collocation, Reach::collocation}},
        {"foldmat", -1, {Reach::collocation, Reach::all}},
        {"flipmat", +1, {Reach::strided}, 3},
        {"branchmat", -1, {Reach::strided}, 2},
        {"branchmat_full", -1, {Reach::collocation, Reach::collocation, Reach::all}},
    };
    return all;
}

// A square column-compressed matrix built from its entries.
struct Matrix {
    int64_t n = 0, N = 0, m = 0, k = 0;
    std::map<std::pair<int64_t, int64_t>, double> entries;  // (column, row) → value
    std::vector<Index> starts, rows;
    std::vector<double> values;

    int64_t G() const { return (N * m + 1) * n; }
    int64_t size() const { return G() + k; }
    void set(int64_t r, int64_t c, double v) { entries[{c, r}] = v; }
    void compress() {
        starts.assign(size() + 1, 0);
        rows.clear();
        values.clear();
        for (const auto& [at, v] : entries) {
            starts[at.first + 1]++;
            rows.push_back(static_cast<Index>(at.second));
            values.push_back(v);
        }
        for (int64_t c = 0; c < size(); ++c) starts[c + 1] += starts[c];
    }
    condensed::System system() const {
        condensed::System s;
        s.n = n;
        s.N = N;
        s.m = m;
        s.trailing = k;
        s.matrix = SparseColumns{starts.data(), rows.data(), values.data()};
        return s;
    }
    std::vector<double> dense() const {
        std::vector<double> a(size() * size(), 0.0);
        for (const auto& [at, v] : entries) a[at.first * size() + at.second] = v;
        return a;
    }
};

// Interval blocks as the collocation equations shape them (a derivative
// term of size 1/h against a Jacobian term), the boundary rows, the
// trailing columns of the layout and dense trailing rows.
Matrix collocation_matrix(const Layout& layout, int64_t n, int64_t N, int64_t m, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Matrix a;
    a.n = n;
    a.N = N;
    a.m = m;
    a.k = static_cast<int64_t>(layout.columns.size());
    const int64_t R = N * m * n, G = a.G();
    const double h = 1.0 / N;
    for (int64_t i = 0; i < N; ++i)
        for (int64_t r = 0; r < m * n; ++r)
            for (int64_t q = 0; q < (m + 1) * n; ++q) {
                const bool same_coordinate = r % n == q % n;
                const double derivative = same_coordinate ? uniform(random) / h : 0.0;
                a.set(i * m * n + r, i * m * n + q, derivative + uniform(random));
            }
    for (int64_t c = 0; c < n; ++c) {
        a.set(R + c, c, 1.0);
        a.set(R + c, N * m * n + c, layout.boundary_sign);
    }
    for (int64_t t = 0; t < a.k; ++t) {
        const int64_t column = G + t;
        switch (layout.columns[t]) {
            case Reach::collocation:
                for (int64_t r = 0; r < R; ++r) a.set(r, column, uniform(random));
                break;
            case Reach::strided:
                for (int64_t r = 0; r < R; r += layout.stride) a.set(r, column, uniform(random));
                for (int64_t r = R; r < G; ++r) a.set(r, column, uniform(random));
                break;
            case Reach::all:
                for (int64_t r = 0; r < a.size(); ++r) a.set(r, column, uniform(random));
                break;
        }
    }
    for (int64_t t = 0; t < a.k; ++t)
        for (int64_t c = 0; c < a.size(); ++c) a.set(G + t, c, h * uniform(random));
    a.compress();
    return a;
}

std::vector<double> random_vector(int64_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> b(size);
    for (double& v : b) v = uniform(random);
    return b;
}

// Dense Gaussian elimination with row partial pivoting (column-major a).
std::vector<double> dense_solve(std::vector<double> a, std::vector<double> b) {
    const int64_t size = static_cast<int64_t>(b.size());
    auto at = [&](int64_t r, int64_t c) -> double& { return a[c * size + r]; };
    for (int64_t c = 0; c < size; ++c) {
        int64_t best = c;
        for (int64_t r = c + 1; r < size; ++r)
            if (std::fabs(at(r, c)) > std::fabs(at(best, c))) best = r;
        if (best != c) {
            for (int64_t x = c; x < size; ++x) std::swap(at(c, x), at(best, x));
            std::swap(b[c], b[best]);
        }
        for (int64_t r = c + 1; r < size; ++r) at(r, c) /= at(c, c);
        for (int64_t x = c + 1; x < size; ++x) {
            const double factor = at(c, x);
            if (factor == 0) continue;
            for (int64_t r = c + 1; r < size; ++r) at(r, x) -= at(r, c) * factor;
        }
        for (int64_t r = c + 1; r < size; ++r) b[r] -= at(r, c) * b[c];
    }
    for (int64_t c = size - 1; c >= 0; --c) {
        for (int64_t x = c + 1; x < size; ++x) b[c] -= at(c, x) * b[x];
        b[c] /= at(c, c);
    }
    return b;
}

double relative_difference(const std::vector<double>& x, const std::vector<double>& y) {
    double difference = 0, norm = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        difference += std::fabs(x[k] - y[k]);
        norm += std::fabs(y[k]);
    }
    return difference / norm;
}

struct Solved {
    std::vector<double> x;
    condensed::Report report;
};

// Partial pivoting, unless `reflections`: then the reduced system is
// always solved again with the reflections.
Solved solve(const Matrix& a, const std::vector<double>& b, int threads = 1, bool reflections = false) {
    Solved result{std::vector<double>(a.size()), {}};
    condensed::Options options;
    options.threads = threads;
    options.pivoting_bound = reflections ? -1.0 : 1.0;
    result.report = condensed::solve(a.system(), b.data(), result.x.data(), options);
    EXPECT_EQ(result.report.orthogonal, reflections);
    return result;
}

// The reason and message of the error a solve raises ("" if none).
Error error_of(const Matrix& a, const std::vector<double>& b) {
    std::vector<double> x(a.size());
    try {
        condensed::solve(a.system(), b.data(), x.data());
    } catch (const Error& error) {
        return error;
    }
    return Error{};
}

struct Size {
    int64_t n, N, m;
};

TEST(CondensedSolve, MatchesDenseEliminationOnEveryLayout) {
    const Size sizes[] = {{1, 1, 1}, {1, 5, 4}, {2, 6, 4}, {3, 4, 1}, {4, 3, 2}, {7, 5, 3},
                          {10, 4, 4}, {25, 3, 4}, {50, 2, 3}, {100, 2, 2}, {200, 1, 2}, {200, 2, 1}};
    unsigned seed = 1;
    for (const Layout& layout : layouts()) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(layout.name) + " n=" + std::to_string(size.n) + " N=" +
                         std::to_string(size.N) + " m=" + std::to_string(size.m));
            const Matrix a = collocation_matrix(layout, size.n, size.N, size.m, ++seed);
            const std::vector<double> b = random_vector(a.size(), ++seed);
            const std::vector<double> reference = dense_solve(a.dense(), b);
            for (bool reflections : {false, true}) {
                const Solved solved = solve(a, b, 1, reflections);
                EXPECT_LE(solved.report.backward_error, 1e-14) << reflections;
                EXPECT_EQ(solved.report.backward_error, condensed::backward_error(a.system().matrix, a.size(),
                                                                                   solved.x.data(), b.data()));
                // Both backward stable on a well-conditioned matrix: the same
                // solution to well within its conditioning.
                EXPECT_LE(relative_difference(solved.x, reference), 1e-9) << reflections;
            }
        }
    }
}

// The autonomous cycle's Jacobian: the state columns annihilate the
// derivative of the cycle (a periodic vector), so the G × G part is
// singular and only the phase row and the period column make the bordered
// matrix regular. The elimination must find its last pivots in the dense
// rows; a solver pivoting only inside the mesh part fails here.
Matrix autonomous_matrix(int64_t n, int64_t N, int64_t m, double perturbation, unsigned seed) {
    Matrix a = collocation_matrix(layouts()[1], n, N, m, seed);
    std::mt19937_64 random(seed + 99);
    std::uniform_real_distribution<double> uniform(0.5, 1.5);
    const int64_t P = N * m + 1;
    std::vector<double> tangent(a.G());
    for (int64_t j = 0; j < P; ++j)
        for (int64_t c = 0; c < n; ++c) tangent[j * n + c] = j + 1 == P ? tangent[c] : uniform(random);
    // Per interval row: the diagonal-coordinate entry at the row's own
    // last column absorbs the row's product with the tangent.
    for (int64_t i = 0; i < N; ++i)
        for (int64_t r = 0; r < m * n; ++r) {
            const int64_t row = i * m * n + r, fixed = i * m * n + m * n + r % n;
            double product = 0;
            for (int64_t q = 0; q < (m + 1) * n; ++q)
                if (i * m * n + q != fixed) product += a.entries[{i * m * n + q, row}] * tangent[i * m * n + q];
            a.entries[{fixed, row}] = -product / tangent[fixed] + perturbation;
        }
    a.compress();
    return a;
}

TEST(CondensedSolve, BackwardStableWhereTheMeshPartIsSingular) {
    for (double perturbation : {0.0, 1e-13, 1e-8}) {
        for (const Size& size : {Size{2, 40, 4}, Size{3, 7, 3}, Size{10, 6, 4}}) {
            SCOPED_TRACE("perturbation " + std::to_string(perturbation) + " n=" + std::to_string(size.n));
            const Matrix a = autonomous_matrix(size.n, size.N, size.m, perturbation, 7);
            const std::vector<double> b = random_vector(a.size(), 8);
            for (bool reflections : {false, true}) {
                const Solved solved = solve(a, b, 1, reflections);
                EXPECT_LE(solved.report.backward_error, 1e-14) << reflections;
                EXPECT_LE(relative_difference(solved.x, dense_solve(a.dense(), b)), 1e-7) << reflections;
            }
        }
    }
}

// Interval blocks whose natural pivots are tiny: a threshold or no-pivot
// elimination grows by 1e12 here; partial pivoting does not.
TEST(CondensedSolve, BackwardStableWithTinyNaturalPivots) {
    Matrix a = collocation_matrix(layouts()[3], 4, 8, 4, 21);
    for (auto& [at, v] : a.entries) {
        const int64_t column = at.first, row = at.second;
        if (row < a.N * a.m * a.n && column < a.G() && (row % (a.m * a.n)) % a.n == 0) v *= 1e-12;
    }
    a.compress();
    const std::vector<double> b = random_vector(a.size(), 22);
    for (bool reflections : {false, true}) EXPECT_LE(solve(a, b, 1, reflections).report.backward_error, 1e-14);
}

// The trapezoidal rule for x' = M·x, M = [−1/6 1; 1 −1/6], h = 1, with
// x_0 + x_N = b: an elimination in the mesh order that takes its pivots
// from the interval rows alone, never from the boundary rows, grows as the
// unstable mode, 2.4 per interval (a backward error of 1e-3 at N = 40).
Matrix exponential_growth_matrix(int64_t N) {
    Matrix a;
    a.n = 2;
    a.N = N;
    a.m = 1;
    const double M[2][2] = {{-1.0 / 6, 1}, {1, -1.0 / 6}};
    for (int64_t i = 0; i < N; ++i)
        for (int64_t r = 0; r < 2; ++r)
            for (int64_t c = 0; c < 2; ++c) {
                const double identity = r == c ? 1 : 0;
                a.set(i * 2 + r, i * 2 + c, -identity - M[r][c] / 2);
                a.set(i * 2 + r, (i + 1) * 2 + c, identity - M[r][c] / 2);
            }
    for (int64_t c = 0; c < 2; ++c) {
        a.set(N * 2 + c, c, 1.0);
        a.set(N * 2 + c, N * 2 + c, 1.0);
    }
    a.compress();
    return a;
}

TEST(CondensedSolve, BackwardStableWherePartialPivotingGrows) {
    for (int64_t N : {10, 40, 100, 400}) {
        const Matrix a = exponential_growth_matrix(N);
        for (bool reflections : {false, true}) {
            const Solved solved = solve(a, std::vector<double>(a.size(), 1.0), 1, reflections);
            EXPECT_LE(solved.report.backward_error, 1e-15) << "N = " << N << (reflections ? " reflections" : "");
        }
    }
}

TEST(CondensedSolve, ThreadsGiveTheSameBits) {
    const Matrix a = collocation_matrix(layouts()[6], 6, 23, 4, 31);
    const std::vector<double> b = random_vector(a.size(), 32);
    const Solved one = solve(a, b, 1);
    for (int threads : {2, 3, 8, condensed::max_threads}) {
        const Solved many = solve(a, b, threads);
        EXPECT_EQ(many.report.threads, threads);
        EXPECT_EQ(0, std::memcmp(one.x.data(), many.x.data(), sizeof(double) * one.x.size())) << threads;
    }
    EXPECT_EQ(solve(a, b, 64).report.threads, condensed::max_threads);
    EXPECT_GE(condensed::default_threads(), 1);
    EXPECT_LE(condensed::default_threads(), condensed::max_threads);
}

TEST(CondensedSolve, SingularSystemsNameWhereThePivotFailed) {
    const Layout& layout = layouts()[1];
    {
        // An interior unknown of interval 3 appears in no row at all.
        Matrix a = collocation_matrix(layout, 3, 6, 3, 41);
        const int64_t column = (3 * a.m + 2) * a.n + 1;
        for (auto it = a.entries.begin(); it != a.entries.end();)
            it = it->first.first == column ? a.entries.erase(it) : std::next(it);
        a.compress();
        const Error error = error_of(a, random_vector(a.size(), 42));
        EXPECT_STREQ(error.reason, "singular");
        EXPECT_NE(std::string(error.message).find("interval 3 "), std::string::npos) << error.message;
    }
    {
        // Mesh point 2·m's unknowns in no row: the reduced system has no pivot there.
        Matrix a = collocation_matrix(layout, 2, 5, 2, 43);
        for (auto it = a.entries.begin(); it != a.entries.end();) {
            const int64_t column = it->first.first;
            it = column >= 2 * a.m * a.n && column < (2 * a.m + 1) * a.n ? a.entries.erase(it) : std::next(it);
        }
        a.compress();
        const Error error = error_of(a, random_vector(a.size(), 44));
        EXPECT_STREQ(error.reason, "singular");
        EXPECT_NE(std::string(error.message).find("mesh point 4,"), std::string::npos) << error.message;
    }
    {
        // Two equal trailing rows: singular only in the last, dense step.
        Matrix a = collocation_matrix(layout, 2, 4, 3, 45);
        for (int64_t c = 0; c < a.size(); ++c) {
            auto found = a.entries.find({c, a.G()});
            if (found != a.entries.end()) a.entries[{c, a.G() + 1}] = found->second;
        }
        a.compress();
        const Error error = error_of(a, random_vector(a.size(), 46));
        EXPECT_STREQ(error.reason, "singular");
        EXPECT_NE(std::string(error.message).find("trailing"), std::string::npos) << error.message;
    }
}

TEST(CondensedSolve, RefusesBadInput) {
    const Matrix a = collocation_matrix(layouts()[4], 3, 4, 2, 51);
    std::vector<double> b = random_vector(a.size(), 52);
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        std::vector<double> c = b;
        c[a.size() - 1] = bad;
        EXPECT_STREQ(error_of(a, c).reason, "nonFinite");
    }
    {
        Matrix nan_entry = a;
        nan_entry.entries.begin()->second = NAN;
        nan_entry.compress();
        EXPECT_STREQ(error_of(nan_entry, b).reason, "nonFinite");
    }
    {
        // Interval 0's first row reaching a column of interval 2.
        Matrix outside = a;
        outside.set(0, 2 * a.m * a.n + a.n, 1.0);
        outside.compress();
        const Error error = error_of(outside, b);
        EXPECT_STREQ(error.reason, "badStructure");
        EXPECT_NE(std::string(error.message).find("interval 0"), std::string::npos) << error.message;
    }
    {
        Matrix unordered = a;
        std::swap(unordered.rows[0], unordered.rows[1]);
        EXPECT_STREQ(error_of(unordered, b).reason, "notCanonical");
    }
    {
        Matrix no_mesh = a;
        no_mesh.m = 0;
        EXPECT_STREQ(error_of(no_mesh, b).reason, "badSize");
    }
}

}  // namespace
}  // namespace colljac
