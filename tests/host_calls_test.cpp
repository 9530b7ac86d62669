// The host functions each plug-in calls: which, how often, in what order,
// and with exactly which arguments.
#include "support/host.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cstring>

namespace colljac_test {
namespace {

// Compares bit patterns, with no tolerance: 0.0 and -0.0 count as different, while two NaNs with
// the same bits count as equal. The empty test comes first because data() of an empty vector may
// be null, which memcmp must not be given.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Every recorded call against the expected list, argument by argument: an
// opaque value by its name, a number array by its values and its shape (a
// column, rows = values).
::testing::AssertionResult calls_as_expected(const std::vector<RecordedCall>& got,
                                             const std::vector<ExpectedCall>& expected) {
    // Walks the calls both lists have before comparing their lengths, so a run that goes wrong at
    // call 2 and then stops early is reported at call 2 and not merely as a wrong count.
    const std::size_t common = std::min(got.size(), expected.size());
    for (std::size_t k = 0; k < common; ++k) {
        const RecordedCall& g = got[k];
        const ExpectedCall& e = expected[k];
        // Captures k, g and e by reference, so each failure message starts with the position and
        // both function names of the call being checked.
        auto fail = [&]() {
            return ::testing::AssertionFailure() << "call " << k << " (" << g.function << ", expected " << e.function
                                                 << "): ";
        };
        if (g.function != e.function) return fail() << "wrong function";
        if (g.nlhs != 1) return fail() << "asks for " << g.nlhs << " outputs";
        if (g.args.size() != e.args.size())
            return fail() << g.args.size() << " arguments, expected " << e.args.size();
        for (std::size_t a = 0; a < e.args.size(); ++a) {
            const RecordedArg& ga = g.args[a];
            const ExpectedArg& ea = e.args[a];
            // Null is ruled out first, for opaque and numeric arguments alike.
            if (ga.is_null) return fail() << "argument " << a << " is null";
            // An opaque argument is settled by its name alone; the continue keeps it away from the
            // numeric checks below.
            if (ea.opaque) {
                if (ga.opaque != ea.name)
                    return fail() << "argument " << a << " is '" << ga.opaque << "', expected " << ea.name;
                continue;
            }
            if (!ga.is_double) return fail() << "argument " << a << " is not a real double array";
            // The shape must match even when there are no values: an empty list is expected as 0 x
            // 1, so a 0 x 0 array fails.
            if (ga.columns != 1 || ga.rows != ea.values.size())
                return fail() << "argument " << a << " is " << ga.rows << " x " << ga.columns << ", expected "
                              << ea.values.size() << " x 1";
            if (!same_bits(ga.values, ea.values)) {
                ::testing::AssertionResult r = fail();
                r << "argument " << a << " values differ:";
                // Lists the pairs as received/expected.
                for (std::size_t v = 0; v < ga.values.size(); ++v) r << " " << ga.values[v] << "/" << ea.values[v];
                return r;
            }
        }
    }
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << got.size() << " host calls, expected " << expected.size();
    return ::testing::AssertionSuccess();
}

struct CallCase {
    Kind kind;
    Shape shape;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of CallCase.
void PrintTo(const CallCase& c, std::ostream* out) {
    *out << name(c.kind) << " n=" << c.shape.n << " N=" << c.shape.N << " m=" << c.shape.m << " a=" << c.shape.a
         << " K=" << c.shape.K;
}

class HostCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(HostCalls, OrderCountAndArgumentsAreExact) {
    const CallCase c = GetParam();
    COLLJAC_REQUIRE_BUILT(c.kind);
    Problem pr = make_problem(c.shape, 17);
    // The two fractions together pin down truncation toward zero: rounding would turn 3.9 into 4,
    // and flooring would turn -2.5 into -3. The size guards are needed because some shapes have a
    // = 0 or 1.
    if (!pr.active_params.empty()) pr.active_params[0] = 3.9;  // handed over as 3
    if (pr.active_params.size() > 1) pr.active_params[1] = -2.5;  // and -2
    pr.branch_params = {4.7};
    HostModel host(nonlinear_system());
    HostFunctions functions(host);
    const Outcome o = run(c.kind, Call(pr, c.kind));
    ASSERT_TRUE(o.ok) << o.error_id << ": " << o.error_message;
    // The expected list is built from the same altered problem, fractions included, so both sides
    // start from the same inputs.
    EXPECT_TRUE(calls_as_expected(functions.calls(), expected_calls(pr, c.kind)));
    EXPECT_TRUE(clean(o));
}

std::vector<CallCase> call_cases() {
    std::vector<CallCase> cases;
    // The shapes vary every dimension, including no parameter values (K = 0) and no active
    // parameter (a = 0).
    for (Kind kind : matrix_kinds())
        for (Shape shape : {Shape{2, 3, 2, 1, 4}, Shape{3, 2, 3, 2, 0}, Shape{1, 1, 2, 0, 1}}) {
            // The shape is a copy made for this pass of the loop, so forcing one active parameter
            // for branchmat leaves the other plug-ins' shapes alone.
            if (kind == Kind::branchmat) shape.a = 1;
            cases.push_back({kind, shape});
        }
    return cases;
}

// GoogleTest needs a unique name for each case, made of letters, digits and underscores. The
// plug-in name plus the dimensions gives that, as the three shapes already differ in n.
INSTANTIATE_TEST_SUITE_P(AllPlugins, HostCalls, ::testing::ValuesIn(call_cases()), [](const auto& info) {
    const Shape& s = info.param.shape;
    return name(info.param.kind) + "_n" + std::to_string(s.n) + "_N" + std::to_string(s.N) + "_m" +
           std::to_string(s.m) + "_a" + std::to_string(s.a) + "_K" + std::to_string(s.K);
});

// The counts that tell the plug-ins apart, stated plainly.
TEST(HostCallCounts, PerPlugin) {
    const Shape shape{2, 3, 2, 0, 4};
    // N * m, here 3 * 2 = 6.
    const int points = 3 * 2;
    struct Counts {
        Kind kind;
        int feval, cjac, cjacp, cjacbr;
    };
    // The counts are written out rather than taken from expected_calls, so an error there cannot
    // hide one here. For foldmat, "feval" runs N * (m + 1) = 9 times and then once for each of the
    // 6 points, 15 in all; torusmat calls "cjac" twice per point, 12 times.
    for (const Counts& e : {Counts{Kind::cyclemat, points, points, points, 0},
                            Counts{Kind::cyclemat_wide, points, points, points, 0},
                            Counts{Kind::foldmat, 3 * 3 + points, points, 0, 0},
                            Counts{Kind::flipmat, 0, points, 0, 0}, Counts{Kind::torusmat, 0, 2 * points, 0, 0},
                            Counts{Kind::branchmat, 0, points, 0, 0},
                            Counts{Kind::branchmat_full, points, points, 0, points}}) {
        COLLJAC_REQUIRE_BUILT(e.kind);
        SCOPED_TRACE(name(e.kind));
        Problem pr = make_problem(shape, 3);
        // The shared shape has a = 0, so branchmat is given its one active parameter here.
        if (e.kind == Kind::branchmat) pr.active_params = {1.0};
        HostModel host(nonlinear_system());
        HostFunctions functions(host);
        const Outcome o = run(e.kind, Call(pr, e.kind));
        ASSERT_TRUE(o.ok) << o.error_id << ": " << o.error_message;
        EXPECT_EQ(functions.count("feval"), e.feval);
        EXPECT_EQ(functions.count("cjac"), e.cjac);
        EXPECT_EQ(functions.count("cjacp"), e.cjacp);
        EXPECT_EQ(functions.count("cjacbr"), e.cjacbr);
        // The plug-in table, which the error tests and the tools go by,
        // names exactly the functions called.
        for (const char* function : {"feval", "cjac", "cjacp", "cjacbr"})
            EXPECT_EQ(functions.count(function) > 0, calls(e.kind, function)) << function;
    }
}

// Many parameter values: the "feval" list is sized from K.
TEST(HostCallCounts, FevalTakesEveryParameterValue) {
    // Each of these has a nonzero "feval" count in the table above.
    for (Kind kind : {Kind::cyclemat, Kind::foldmat, Kind::branchmat_full}) {
        COLLJAC_REQUIRE_BUILT(kind);
        SCOPED_TRACE(name(kind));
        Problem pr = make_problem({1, 1, 1, 1, 4}, 3);
        pr.params.resize(1200);
        // The first four values stay as make_problem set them. Each added one equals its own
        // index, 4 to 1199, so a dropped or shifted parameter shows up as a differing argument.
        for (std::size_t k = 4; k < pr.params.size(); ++k) pr.params[k] = static_cast<double>(k);
        HostModel host(nonlinear_system());
        HostFunctions functions(host);
        const Outcome o = run(kind, Call(pr, kind));
        ASSERT_TRUE(o.ok) << o.error_id << ": " << o.error_message;
        EXPECT_TRUE(calls_as_expected(functions.calls(), expected_calls(pr, kind)));
        EXPECT_TRUE(clean(o));
    }
}

}  // namespace
}  // namespace colljac_test
