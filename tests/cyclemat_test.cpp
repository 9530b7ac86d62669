// cyclemat: the cycle Jacobian, which every other plug-in builds on. Its
// sweep of shapes, tiny and empty meshes, signed zeros and finite
// differences are rows of the shared cases in variants_test.cpp.
#include "support/fd.h"
#include "support/host.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace colljac_test {
namespace {

// Runs the plug-in on small problems and compares each outcome with the matrix that reference
// computes from the same problem and host model. Where a test replaces single inputs, it sets up
// HostFunctions, builds a Call with Overrides, and hands the result of run to matches and clean.
// Where the problem itself is changed, runs_like_reference covers the comparison in one step.
constexpr Kind cyclemat = Kind::cyclemat;

// a = 1: T is period_value and there are G + 2 columns; a != 1: T is
// stored_period, period_value is not read at all, and there are G + a.
TEST(Cyclemat, PeriodComesFromPeriodValueOnlyWithOneActiveParameter) {
    COLLJAC_REQUIRE_BUILT(cyclemat);
    for (int a : {0, 1, 2, 3}) {
        SCOPED_TRACE("a=" + std::to_string(a));
        const Problem pr = make_problem({2, 3, 2, a, 4}, 9);
        HostModel host(nonlinear_system());
        HostFunctions functions(host);
        Overrides o;
        // An empty array takes the place of the period for a = 0, 2 and 3, so a plug-in that used
        // it anyway could not get the expected matrix from it.
        if (a != 1) o.inputs[layout(cyclemat).period_value] = [] { return standin::empty(); };
        const Outcome outcome = run(cyclemat, Call(pr, cyclemat, o));
        EXPECT_TRUE(matches(outcome, reference(pr, cyclemat, host)));
        EXPECT_TRUE(clean(outcome));
        if (outcome.matrix) {
            // With n = 2, N = 3 and m = 2, G is (3·2 + 1)·2 = 14, so a = 0, 1, 2, 3 give 14, 16,
            // 16 and 17 columns. One and two active parameters agree in width although their last
            // columns differ in meaning.
            EXPECT_EQ(outcome.matrix->columns, static_cast<std::size_t>(a == 1 ? pr.G() + 2 : pr.G() + a));
        }
    }
}

TEST(Cyclemat, ZeroPeriodGivesBareDerivativeBlocksAndAnEmptyParameterColumn) {
    COLLJAC_REQUIRE_BUILT(cyclemat);
    // Both signs of zero are tried, because products with them differ in sign bit though not in
    // value.
    for (double T : {0.0, -0.0}) {
        Problem pr = make_problem({2, 2, 2, 1, 4}, 3);
        pr.period_value = T;
        HostModel host(nonlinear_system());
        EXPECT_TRUE(runs_like_reference(pr, cyclemat, host));
        HostFunctions functions(host);
        const Outcome o = run(cyclemat, Call(pr, cyclemat));
        ASSERT_TRUE(o.matrix);
        const std::size_t G = pr.G();
        // Column G + 1 is the last one, and its entries lie between p[G + 1] and p[G + 2]. Equal
        // offsets mean that it stores nothing at all, not even explicit zeros.
        EXPECT_EQ(o.matrix->p[G + 2], o.matrix->p[G + 1]) << "parameter values are signed zeros and are skipped";
    }
}

// Inputs that look odd but are valid.
TEST(Cyclemat, AcceptsValidVariationsOfTheInputs) {
    COLLJAC_REQUIRE_BUILT(cyclemat);
    const Problem base = make_problem({2, 3, 2, 1, 4}, 8);
    HostModel host(nonlinear_system());
    // Computed once from the unmodified problem. The blocks that only store the same inputs
    // differently must reproduce it, while those that change the problem's values get a reference
    // of their own.
    const Compressed expected = reference(base, cyclemat, host);
    {
        SCOPED_TRACE("state_values longer than G");
        Problem longer = base;
        longer.state.insert(longer.state.end(), {9.0, -9.0, 1e300});
        EXPECT_TRUE(runs_like_reference(longer, cyclemat, host));
    }
    {
        SCOPED_TRACE("dim stored as 2.9");
        HostFunctions functions(host);
        Overrides o;
        // The fraction is dropped: 2.9 counts as the base's n = 2, where rounding would give 3.
        o.fields[field::dim.number] = [] { return standin::scalar(2.9); };
        const Outcome outcome = run(cyclemat, Call(base, cyclemat, o));
        EXPECT_TRUE(matches(outcome, expected));
        EXPECT_TRUE(clean(outcome));
    }
    {
        SCOPED_TRACE("counts stored as non-integers and row vectors");
        HostFunctions functions(host);
        Overrides o;
        // Only the first element counts, cut to 3; the 100 beside it must be ignored. Likewise 2.2
        // below becomes 2, so both still describe the base mesh.
        o.fields[field::mesh_intervals.number] = [] { return standin::matrix(1, 2, {3.7, 100.0}); };
        o.fields[field::colloc_points.number] = [] { return standin::scalar(2.2); };
        const Outcome outcome = run(cyclemat, Call(base, cyclemat, o));
        EXPECT_TRUE(matches(outcome, expected));
        EXPECT_TRUE(clean(outcome));
    }
    {
        SCOPED_TRACE("host results longer than needed");
        HostFunctions functions(host);
        // The extra elements must not reach the matrix, as the expected one was computed without
        // any padding.
        functions.pad_results(3);
        const Outcome outcome = run(cyclemat, Call(base, cyclemat));
        EXPECT_TRUE(matches(outcome, expected));
        EXPECT_TRUE(clean(outcome));
    }
    {
        SCOPED_TRACE("zero, negative, NaN and infinite interval widths");
        Problem odd = base;
        // One width for each of the three intervals. The plug-in is expected to carry such values
        // through the arithmetic as the reference does, not to reject them.
        odd.widths = {0.0, -0.25, std::nan("")};
        EXPECT_TRUE(runs_like_reference(odd, cyclemat, host));
        odd.widths = {std::numeric_limits<double>::infinity(), 0.5, -0.0};
        EXPECT_TRUE(runs_like_reference(odd, cyclemat, host));
    }
    {
        SCOPED_TRACE("negative and truncated active parameter numbers");
        Problem odd = base;
        odd.active_params = {-2.7};
        EXPECT_TRUE(runs_like_reference(odd, cyclemat, host));
        odd.active_params = {3.9, 2.0};
        EXPECT_TRUE(runs_like_reference(odd, cyclemat, host));
    }
    {
        SCOPED_TRACE("no parameter values");
        Problem odd = base;
        odd.params.clear();
        EXPECT_TRUE(runs_like_reference(odd, cyclemat, host));
    }
}

// Calls are independent: the same inputs give the same matrix again, and a
// different problem in between changes nothing.
TEST(Cyclemat, CallsLeaveNoStateBehind) {
    COLLJAC_REQUIRE_BUILT(cyclemat);
    const Problem small = make_problem({1, 2, 1, 1, 4}, 1);
    const Problem large = make_problem({3, 5, 4, 2, 4}, 2);
    HostModel host(nonlinear_system());
    // Within a round the small problem follows the large one, where leftovers of a bigger call
    // would show. The second round adds the opposite step, large after small, and repeats both
    // problems.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(runs_like_reference(large, cyclemat, host));
        EXPECT_TRUE(runs_like_reference(small, cyclemat, host));
    }
}

}  // namespace
}  // namespace colljac_test
