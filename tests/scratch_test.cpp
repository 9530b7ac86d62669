// Scratch follows what a call walks: without intervals no point is
// evaluated, so nothing is sized by the points, the collocation rows or the
// parameter derivatives (m = 200 and 10^5 active parameters would ask for
// 160 MB of parameter products).
#include "support/host.h"
#include "support/run.h"

#include <gtest/gtest.h>

namespace colljac_test {
namespace {

// m = 200 with 10^5 active parameters and no interval. Without intervals the
// basis is only read, never evaluated: values of its shape stand in for the
// m = 200 basis, whose derivatives take a minute to compute under valgrind.
Problem no_intervals_wide_basis() {
    Problem pr = make_problem({1, 0, 1, 100000, 4}, 11);
    pr.m = 200;
    const std::size_t m = 200, n = 1;
    pr.basis_values.assign((m + 1) * m, 0.5);
    pr.basis_derivatives.assign(m * n * (m + 1) * n, 0.25);
    pr.phase_weights.assign((m + 1) * n, 1.0 / (m + 1));
    pr.border_stride = m * n + 2;
    return pr;
}

TEST(Scratch, WithoutIntervalsNothingIsSizedByThePoints) {
    const Problem pr = no_intervals_wide_basis();
    for (Kind kind : matrix_kinds()) {
        ASSERT_TRUE(built(kind)) << name(kind);
        if (kind == Kind::branchmat_full) continue;  // exactly one branch parameter; a is not read
        SCOPED_TRACE(name(kind));
        HostModel model(nonlinear_system());
        HostFunctions functions(model);
        standin::reset_largest_block();
        const Outcome outcome = run(kind, Call(pr, kind));
        ASSERT_TRUE(outcome.ok) << outcome.error_message;
        EXPECT_TRUE(functions.calls().empty());
        // The active parameters themselves (0.8 MB) are the largest block.
        EXPECT_LE(standin::largest_block(), std::size_t{2} << 20);
    }
}

}  // namespace
}  // namespace colljac_test
