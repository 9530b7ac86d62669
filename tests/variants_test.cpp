// Every plug-in of the table against the reference over the same sweep of
// shapes and the same edge cases, plus the points where each departs from
// the cycle matrix (cyclemat's own cases are in cyclemat_test.cpp).
#include "support/fd.h"
#include "support/host.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace colljac_test {
namespace {

const std::vector<Kind>& variants = matrix_kinds();

// The active-parameter counts a plug-in is called with.
std::vector<int> active_counts(Kind kind) {
    if (kind == Kind::branchmat) return {1};
    return {0, 1, 2};
}

class VariantSweep : public ::testing::TestWithParam<std::tuple<Kind, int, int, int>> {};

TEST_P(VariantSweep, MatchesReferenceBitForBit) {
    const auto [kind, n, N, m] = GetParam();
    COLLJAC_REQUIRE_BUILT(kind);
    for (int a : active_counts(kind)) {
        SCOPED_TRACE("a=" + std::to_string(a));
        const Problem pr = make_problem({n, N, m, a, 4}, 1000 * n + 100 * N + m);
        HostModel host(nonlinear_system());
        EXPECT_TRUE(runs_like_reference(pr, kind, host));
        // The shape the tools take from the plug-in table is the reference's.
        const Compressed e = reference(pr, kind, host);
        const auto [rows, columns] = colljac_tools::matrix_shape(kind, pr.dims());
        EXPECT_EQ(static_cast<std::size_t>(rows), e.rows);
        EXPECT_EQ(static_cast<std::size_t>(columns), e.columns);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, VariantSweep,
                         ::testing::Combine(::testing::ValuesIn(variants), ::testing::Values(1, 2, 3),
                                            ::testing::Values(1, 2, 5), ::testing::Values(1, 2, 4)),
                         [](const auto& info) {
                             return name(std::get<0>(info.param)) + "_n" + std::to_string(std::get<1>(info.param)) +
                                    "_N" + std::to_string(std::get<2>(info.param)) + "_m" +
                                    std::to_string(std::get<3>(info.param));
                         });

// N = 0: one mesh point, no interval is walked, no host function is
// called, and only the trailing columns that do not depend on the mesh hold
// entries (cyclemat's exist but are empty).
TEST(Variants, NoIntervalsLeaveOnlyTheMeshFreeTrailingEntries) {
    struct Empty {
        Shape shape;
        unsigned seed;
    };
    const std::vector<Empty> empties = {{{2, 0, 2, 1, 4}, 6}, {{2, 0, 3, 0, 4}, 2}, {{2, 0, 3, 1, 4}, 2},
                                        {{2, 0, 3, 2, 4}, 2}};
    for (Kind kind : variants) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (const Empty& e : empties) {
            SCOPED_TRACE(name(kind) + " m=" + std::to_string(e.shape.m) + " a=" + std::to_string(e.shape.a));
            const Problem pr = make_problem(e.shape, e.seed);
            HostModel host(nonlinear_system());
            EXPECT_TRUE(runs_like_reference(pr, kind, host));
            HostFunctions functions(host);
            run(kind, Call(pr, kind));
            EXPECT_TRUE(functions.calls().empty());
        }
    }
}

// Problems so small that the entries exceed G*G (and, for torusmat, are
// within its larger order squared): the capacity is the count of candidates,
// and the matrix is still complete.
TEST(Variants, TinyProblemsGetTheCapacityTheyNeed) {
    struct Tiny {
        Shape shape;
        unsigned seed;
        bool beyond_square;  // the candidates exceed G*G for every plug-in
    };
    const std::vector<Tiny> tinies = {
        {{1, 1, 1, 1, 4}, 12, false}, {{1, 2, 1, 1, 4}, 12, false}, {{1, 5, 1, 1, 4}, 12, false},
        {{4, 1, 1, 1, 4}, 12, false}, {{1, 1, 1, 1, 4}, 4, true},   {{1, 2, 1, 1, 4}, 4, true},
        {{2, 1, 1, 2, 4}, 4, true},   {{1, 1, 2, 1, 4}, 4, true}};
    for (Kind kind : variants) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (const Tiny& t : tinies) {
            SCOPED_TRACE(name(kind) + " n=" + std::to_string(t.shape.n) + " N=" + std::to_string(t.shape.N) +
                         " m=" + std::to_string(t.shape.m) + " a=" + std::to_string(t.shape.a));
            const Problem pr = make_problem(t.shape, t.seed);
            HostModel host(nonlinear_system());
            if (t.beyond_square) {
                const Compressed e = reference(pr, kind, host);
                EXPECT_GT(e.candidates, static_cast<std::uint64_t>(pr.G()) * pr.G());
            }
            EXPECT_TRUE(runs_like_reference(pr, kind, host));
        }
    }
}

// The same zero and NaN injections in every plug-in: computed values that
// are +0 or -0 vanish, NaN stays, structural entries stay whatever their
// value. Two sets: zeros and NaN in every bordering vector and host result,
// and zeros and NaN in the host results of the cycle's columns alone.
TEST(Variants, SignedZerosAreSkippedAndNaNIsKept) {
    for (Kind kind : variants) {
        COLLJAC_REQUIRE_BUILT(kind);
        SCOPED_TRACE(name(kind));
        Problem pr = make_problem({2, 2, 2, 1, 4}, 31);
        // Zeros in every bordering vector: kept where structural, skipped in
        // the collocation rows of the strided columns.
        for (auto* v : {&pr.flip_border_column, &pr.flip_border_ref, &pr.branch_border_column, &pr.branch_border_row,
                        &pr.branch_border_row2, &pr.fold_border_row, &pr.fold_border_column, &pr.torus_border_column,
                        &pr.torus_border_column2, &pr.torus_border_row, &pr.torus_border_row2, &pr.ref_derivative})
            for (std::size_t k = 0; k < v->size(); k += 3) (*v)[k] = k % 2 ? -0.0 : 0.0;
        pr.flip_border_column[1] = std::nan("");
        pr.branch_border_column[1] = std::nan("");
        pr.torus_coefficient = 0.0;  // middle boundary entries -0, kept
        HostModel host(nonlinear_system());
        const double nan = std::nan("");
        host.inject("cjac", 1, 2, nan);
        host.inject("cjac", 3, 0, 0.0);
        host.inject("feval", 0, 0, 0.0);
        host.inject("feval", 1, 1, -0.0);
        host.inject("feval", 2, 0, nan);
        host.inject("feval", 6, 1, nan);
        host.inject("cjacp", 0, 0, -0.0);
        host.inject("cjacp", 2, 1, nan);
        host.inject("cjacbr", 0, 0, 0.0);
        host.inject("cjacbr", 1, 1, -0.0);
        host.inject("cjacbr", 3, 0, nan);
        EXPECT_TRUE(runs_like_reference(pr, kind, host));

        for (int a : {1, 2}) {
            SCOPED_TRACE("cycle's host results, a=" + std::to_string(a));
            Problem cycle = make_problem({2, 2, 2, a, 4}, 21);
            for (int g = 0; g < cycle.G(); g += 3) cycle.ref_derivative[g] = g % 2 ? -0.0 : 0.0;  // phase entries stay
            HostModel results(nonlinear_system());
            results.inject("cjac", 1, 3, nan);     // one NaN row of interval 0's block
            results.inject("cjac", 2, 0, nan);     // and one of interval 1's
            results.inject("feval", 0, 0, 0.0);    // period value -0
            results.inject("feval", 3, 1, -0.0);   // period value +0
            results.inject("feval", 2, 0, nan);    // NaN period value
            results.inject("cjacp", 0, 1, 0.0);    // parameter values of both signs
            results.inject("cjacp", 1, 0, -0.0);
            results.inject("cjacp", 2, 1, nan);
            EXPECT_TRUE(runs_like_reference(cycle, kind, results));

            const Compressed e = reference(cycle, kind, results);
            std::size_t nans = 0;
            for (double v : e.x) nans += std::isnan(v);
            EXPECT_GT(nans, 4u) << "the injected NaNs are in the reference";
            // The zeros land in computed entries where the matrix has the
            // cycle's period and parameter columns.
            if (calls(kind, "cjacp") || calls(kind, "cjacbr")) {
                EXPECT_LT(e.p.back(), static_cast<std::int64_t>(e.candidates)) << "no injected zero was skipped";
            }
        }
    }
}

// Inputs that play no part in a plug-in's matrix: changing them changes
// nothing (the reference ignores them, so a match shows it). What a plug-in
// does not read is taken from the plug-in table.
TEST(Variants, IgnoreWhatTheyDoNotRead) {
    for (Kind kind : variants) {
        COLLJAC_REQUIRE_BUILT(kind);
        SCOPED_TRACE(name(kind));
        Problem pr = make_problem({2, 3, 2, kind == Kind::branchmat ? 1 : 2, 4}, 41);
        HostModel host(nonlinear_system());
        const Compressed expected = reference(pr, kind, host);
        auto unread = [&](colljac::RecordField f) {
            const colljac_tools::Item* item = colljac_tools::field_item(kind, f);
            return item == nullptr || !colljac_tools::read_for(*item, pr.a());
        };
        if (unread(field::stored_period)) pr.stored_period = -123.0;
        if (unread(field::ref_derivative))
            for (double& v : pr.ref_derivative) v = 1e6;
        if (unread(field::phase_weights))
            for (double& v : pr.phase_weights) v = -1e6;
        if (unread(field::border_stride)) pr.border_stride = -5;
        HostModel same(nonlinear_system());
        HostFunctions functions(same);
        const Outcome o = run(kind, Call(pr, kind));
        EXPECT_TRUE(matches(o, expected));
        EXPECT_TRUE(clean(o));
    }
}

// The strided bordering columns of flipmat and branchmat: any stride that
// stays within the vector, smaller or larger than m*n, or zero.
TEST(Variants, StridedBorderingColumnsTakeAnyStrideThatFits) {
    for (Kind kind : {Kind::flipmat, Kind::branchmat}) {
        COLLJAC_REQUIRE_BUILT(kind);
        SCOPED_TRACE(name(kind));
        for (int stride : {0, 1, 4, 6, 9}) {  // m*n = 4
            Problem pr = make_problem({2, 3, 2, 1, 4}, 50 + stride);
            pr.border_stride = stride;
            for (auto* column : {&pr.flip_border_column, &pr.branch_border_column})
                for (int k = static_cast<int>(column->size()); k < 3 * stride + 2; ++k)
                    column->push_back(0.25 * k);
            HostModel host(nonlinear_system());
            EXPECT_TRUE(runs_like_reference(pr, kind, host)) << "stride " << stride;
        }
        // Exactly as long as the values read: N*stride + n.
        Problem pr = make_problem({2, 3, 2, 1, 4}, 7);
        pr.border_stride = 5;
        auto& column = kind == Kind::flipmat ? pr.flip_border_column : pr.branch_border_column;
        column.resize(3 * 5 + 2);
        HostModel host(nonlinear_system());
        EXPECT_TRUE(runs_like_reference(pr, kind, host)) << "exact length";
        // A stride shorter than m*n: the last interval reaches farthest, to
        // (N-1)*stride + m*n - 1 = 5, beyond the boundary values at 3 ... 4.
        pr.border_stride = 1;
        column.resize(6);
        EXPECT_TRUE(runs_like_reference(pr, kind, host)) << "short stride, exact length";
    }
}

// branchmat with a != 1: the period is stored_period, column G is emitted
// once, and the matrix is a well-formed (G + 1) x (G + 1).
TEST(Variants, BranchmatWithOtherThanOneActiveParameter) {
    COLLJAC_REQUIRE_BUILT(Kind::branchmat);
    for (int a : {0, 2, 3}) {
        const Problem pr = make_problem({2, 3, 2, a, 4}, 60 + a);
        HostModel host(nonlinear_system());
        EXPECT_TRUE(runs_like_reference(pr, Kind::branchmat, host)) << "a=" << a;
    }
}

// The cycle-system columns of cyclemat, cyclemat_wide and branchmat_full
// are derivatives of the cycle system.
TEST(Variants, CycleColumnsAgreeWithFiniteDifferences) {
    struct Point {
        Shape shape;
        unsigned seed;
    };
    std::vector<Point> points;
    for (int a : {0, 1, 3}) points.push_back({{3, 3, 3, a, 4}, 70u + a});
    for (int a : {0, 1, 2}) points.push_back({{3, 4, 3, a, 4}, 5});
    for (Kind kind : {Kind::cyclemat, Kind::cyclemat_wide, Kind::branchmat_full}) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (const Point& point : points) {
            SCOPED_TRACE(name(kind) + " N=" + std::to_string(point.shape.N) + " a=" + std::to_string(point.shape.a));
            const Problem pr = make_problem(point.shape, point.seed);
            HostModel host(nonlinear_system());
            HostFunctions functions(host);
            const Outcome o = run(kind, Call(pr, kind));
            ASSERT_TRUE(o.ok) << o.error_id << ": " << o.error_message;
            ASSERT_TRUE(o.matrix);
            const standin::Sparse& s = *o.matrix;
            EXPECT_LT(max_difference(to_dense(s.rows, s.columns, s.p, s.i, s.x), cycle_fd(pr, host.system(), kind)),
                      1e-6);
        }
    }
}

// From n = 4 on the derivative matrix D is mostly structural zeros and only
// its non-zeros are divided by the width; small blocks keep D / h whole,
// larger ones (here n = 110, m = 3) only its non-zeros. Every plug-in there,
// with widths that force the whole D / h back in (0, NaN) and out again,
// signed zeros and an extra non-zero in D, and equal widths in a row.
TEST(Variants, LargeStatesMatchReferenceBitForBit) {
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (const auto& [n, m] : {std::pair{4, 1}, {4, 3}, {6, 3}, {110, 3}}) {
            SCOPED_TRACE(name(kind) + " n=" + std::to_string(n) + " m=" + std::to_string(m));
            const int a = kind == Kind::branchmat ? 1 : 2;
            HostModel host(nonlinear_system());
            Problem pr = make_problem({n, 5, m, a, 4}, 80 + n + m);
            EXPECT_TRUE(runs_like_reference(pr, kind, host));
            pr.widths = {0.25, 0.0, 0.25, std::nan(""), 0.25};
            EXPECT_TRUE(runs_like_reference(pr, kind, host));
            pr.widths = {0.5, -0.5, -0.0, std::numeric_limits<double>::infinity(), 0.5};
            const std::size_t rows = static_cast<std::size_t>(m * n);
            for (std::size_t t = 0; t < pr.basis_derivatives.size(); t += 3)
                if (pr.basis_derivatives[t] == 0.0) pr.basis_derivatives[t] = -0.0;
            pr.basis_derivatives[rows + 1] = 0.75;  // off the δ_lk pattern: local row 1, column 1
            EXPECT_TRUE(runs_like_reference(pr, kind, host));
        }
    }
}

// A block value S − (w·J)·T that cancels to zero exactly where D is not
// zero is skipped like any other zero: m = 1 (weights 1/2, D = ∓1), h = 1/2,
// T = 1 and ∂f_k/∂x_k = 4 at the point give 2 − (1/2 · 4) · 1 = 0; with S
// kept whole (n = 4) and by its non-zeros (n = 260).
TEST(Variants, BlockValuesCancellingToZeroAreSkipped) {
    COLLJAC_REQUIRE_BUILT(Kind::cyclemat);
    for (const int n : {4, 260}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        Problem pr = make_problem({n, 2, 1, 1, 4}, 90);
        pr.widths = {0.5, 0.5};
        pr.period_value = 1.0;
        pr.basis_values = {0.5, 0.5};
        std::fill(pr.basis_derivatives.begin(), pr.basis_derivatives.end(), 0.0);
        for (int k = 0; k < n; ++k) {
            pr.basis_derivatives[static_cast<std::size_t>(k * n + k)] = -1.0;      // column j = 0
            pr.basis_derivatives[static_cast<std::size_t>((n + k) * n + k)] = 1.0;  // column j = 1
        }
        HostModel host(nonlinear_system());
        // No other zero in those block columns: every other ∂f_l/∂x_k is non-zero.
        const int cancelling[2] = {2 * n + 2, 1 * n + 1};  // ∂f_2/∂x_2 at interval 0's point, ∂f_1/∂x_1 at interval 1's
        for (int call = 0; call < 2; ++call)
            for (int t = 0; t < n * n; ++t)
                host.inject("cjac", call, t, t == cancelling[call] ? 4.0 : 1.0 + 0.125 * (t % 64));
        EXPECT_TRUE(runs_like_reference(pr, Kind::cyclemat, host));
        HostFunctions functions(host);
        const Outcome after = run(Kind::cyclemat, Call(pr, Kind::cyclemat));
        ASSERT_TRUE(after.ok && after.matrix) << after.error_id;
        std::size_t zeros = 0;
        for (double v : after.matrix->x) zeros += v == 0.0;
        EXPECT_EQ(zeros, 0u);
    }
}

}  // namespace
}  // namespace colljac_test
