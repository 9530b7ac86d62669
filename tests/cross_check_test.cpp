// The plug-ins against each other: they share the collocation core, so the
// parts they share must agree bit for bit.
#include "support/host.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace colljac_test {
namespace {

std::uint64_t bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

Outcome run_plainly(const Problem& pr, Kind kind, HostModel& host) {
    HostFunctions functions(host);
    return run(kind, Call(pr, kind));
}

// Entry (row, column) of a column-compressed matrix, if present.
const double* find(const standin::Sparse& s, std::int64_t row, std::size_t column) {
    for (std::int64_t k = s.p[column]; k < s.p[column + 1]; ++k)
        if (s.i[k] == row) return &s.x[k];
    return nullptr;
}

TEST(CrossCheck, WideWithOneActiveParameterIsCyclemat) {
    COLLJAC_REQUIRE_BUILT(Kind::cyclemat);
    COLLJAC_REQUIRE_BUILT(Kind::cyclemat_wide);
    for (Shape shape : {Shape{2, 3, 2, 1, 4}, Shape{1, 1, 1, 1, 4}, Shape{3, 5, 4, 1, 0}}) {
        const Problem pr = make_problem(shape, 90);
        HostModel host(nonlinear_system());
        const Outcome narrow = run_plainly(pr, Kind::cyclemat, host);
        const Outcome wide = run_plainly(pr, Kind::cyclemat_wide, host);
        ASSERT_TRUE(narrow.matrix && wide.matrix);
        const standin::Sparse& a = *narrow.matrix;
        const standin::Sparse& b = *wide.matrix;
        EXPECT_EQ(a.rows, b.rows);
        EXPECT_EQ(a.columns, b.columns);
        EXPECT_EQ(a.capacity, b.capacity);
        EXPECT_EQ(a.p, b.p);
        EXPECT_EQ(a.i, b.i);
        ASSERT_EQ(a.x.size(), b.x.size());
        for (std::size_t k = 0; k < a.x.size(); ++k) ASSERT_EQ(bits(a.x[k]), bits(b.x[k])) << "entry " << k;
    }
}

// The interval blocks (rows 0 ... R-1 of the state columns; torusmat's first
// copy) of every plug-in are cyclemat's, position for position, with the
// same skipped zeros.
TEST(CrossCheck, IntervalBlocksAreCyclematsInEveryPlugin) {
    COLLJAC_REQUIRE_BUILT(Kind::cyclemat);
    Problem pr = make_problem({2, 3, 3, 1, 4}, 91);
    HostModel host(nonlinear_system());
    host.inject("cjac", 2, 1, 0.0);  // zeros and a NaN inside the blocks
    host.inject("cjac", 4, 3, std::nan(""));
    const Outcome base = run_plainly(pr, Kind::cyclemat, host);
    ASSERT_TRUE(base.matrix);
    const std::int64_t R = pr.R();
    const std::size_t G = pr.G();
    for (Kind kind : matrix_kinds()) {
        if (kind == Kind::cyclemat) continue;
        COLLJAC_REQUIRE_BUILT(kind);
        SCOPED_TRACE(name(kind));
        const Outcome other = run_plainly(pr, kind, host);
        ASSERT_TRUE(other.matrix) << other.error_id << ": " << other.error_message;
        for (std::size_t g = 0; g < G; ++g)  // torusmat's first copy lies here too
            for (std::int64_t r = 0; r < R; ++r) {
                const double* want = find(*base.matrix, r, g);
                const double* got = find(*other.matrix, r, g);
                ASSERT_EQ(want != nullptr, got != nullptr) << "position (" << r << ", " << g << ")";
                if (want) {
                    ASSERT_EQ(bits(*want), bits(*got)) << "position (" << r << ", " << g << ")";
                }
            }
    }
}

// torusmat's two copies: every block entry (r, g) with r < R has an equal
// entry (r + R, g + R), and the skipped positions coincide.
TEST(CrossCheck, TorusSecondCopyRepeatsTheFirst) {
    COLLJAC_REQUIRE_BUILT(Kind::torusmat);
    for (Shape shape : {Shape{2, 3, 2, 1, 4}, Shape{1, 1, 1, 0, 4}, Shape{3, 2, 4, 2, 4}}) {
        const Problem pr = make_problem(shape, 92);
        HostModel host(nonlinear_system());
        const Outcome o = run_plainly(pr, Kind::torusmat, host);
        ASSERT_TRUE(o.matrix) << o.error_id << ": " << o.error_message;
        const std::int64_t R = pr.R();
        const std::size_t G = pr.G();
        std::size_t compared = 0;
        for (std::size_t g = 0; g < G; ++g)
            for (std::int64_t r = 0; r < R; ++r) {
                const double* first = find(*o.matrix, r, g);
                const double* second = find(*o.matrix, r + R, g + R);
                ASSERT_EQ(first != nullptr, second != nullptr) << "position (" << r << ", " << g << ")";
                if (first) {
                    ASSERT_EQ(bits(*first), bits(*second)) << "position (" << r << ", " << g << ")";
                    ++compared;
                }
            }
        EXPECT_GT(compared, 0u);
    }
}

}  // namespace
}  // namespace colljac_test
