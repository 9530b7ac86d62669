// cyclemult: shapes, degenerate meshes and values, its host calls
// (interrupts, short and sparse results, batching). Its bad inputs, failing
// host functions and failing allocations are cases of the shared tables
// (errors_test.cpp), as for every row of the plug-in table.
#include "cyclemult_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace colljac_test {
namespace {

// ---- shapes, degenerate meshes and values ------------------------------------

TEST(CyclemultShapes, OneOutputOrTwoAndNotThree) {
    REQUIRE_CYCLEMULT();
    HostModel model(std::make_unique<Linear>(Eigen::MatrixXd::Identity(2, 2)));
    const Problem p = uniform_problem(2, 3, 2, 1.0);
    for (int nlhs : {0, 1, 2}) {
        const Result r = multipliers_of(p, model, nlhs);
        ASSERT_TRUE(r.call.ok) << "nlhs=" << nlhs << ": " << r.call.error_id;
        // With no output requested the host keeps the answer itself.
        EXPECT_EQ(r.multipliers.size(), nlhs == 0 ? 0u : 2u) << r.output_problem;
        EXPECT_EQ(r.monodromy.size(), nlhs == 2 ? 4 : 0);
        EXPECT_EQ(r.call.arrays_reclaimed + r.call.blocks_reclaimed, 0u);
        EXPECT_EQ(r.arrays_after, r.arrays_before);
        EXPECT_EQ(r.blocks_after, r.blocks_before);
    }
    HostFunctions functions(model);
    const Result three = run_cyclemult(Call(p, inputs_of), 3);
    EXPECT_EQ(three.call.error_id, "cyclemult:nargout");
    EXPECT_EQ(functions.calls().size(), 0u);
}

// N = 0 leaves no interval: the identity, every multiplier 1, no host call.
// A NaN in a Jacobian, or a zero width, makes every multiplier NaN.
TEST(CyclemultShapes, EmptyMeshAndNonFiniteValues) {
    REQUIRE_CYCLEMULT();
    {
        HostModel model(std::make_unique<Linear>(Eigen::MatrixXd::Identity(3, 3)));
        HostFunctions functions(model);
        const Result r = run_cyclemult(Call(uniform_problem(3, 0, 2, 1.0), inputs_of), 2);
        ASSERT_TRUE(r.call.ok) << r.call.error_id;
        EXPECT_EQ(functions.calls().size(), 0u);
        EXPECT_EQ(r.multipliers, Multipliers(3, Complex(1.0, 0.0)));
        EXPECT_EQ(r.monodromy, Eigen::MatrixXd::Identity(3, 3));
    }
    for (bool zero_width : {false, true}) {
        HostModel model(std::make_unique<Linear>(-Eigen::MatrixXd::Identity(2, 2)));
        Problem p = uniform_problem(2, 4, 2, 1.0);
        if (zero_width) p.widths[1] = 0.0; else model.inject("cjac", 5, 1, std::nan(""));
        const Result r = multipliers_of(p, model);
        ASSERT_TRUE(r.call.ok) << r.call.error_id;
        ASSERT_EQ(r.multipliers.size(), 2u);
        for (const Complex& mu : r.multipliers) EXPECT_TRUE(std::isnan(mu.real()) && std::isnan(mu.imag()));
    }
}

// ---- host calls ----------------------------------------------------------------

// "cjac" at every collocation point, interval by interval, point by point,
// with the same arguments as flipmat's calls, and nothing else.
TEST(CyclemultHost, CallsCjacAsFlipmatDoes) {
    REQUIRE_CYCLEMULT();
    COLLJAC_REQUIRE_BUILT(Kind::flipmat);
    const Problem p = make_problem({3, 4, 3, 2, 4}, 11);
    HostModel model(nonlinear_system());
    std::vector<RecordedCall> ours, theirs;
    {
        HostFunctions functions(model);
        ASSERT_TRUE(run_cyclemult(Call(p, inputs_of), 1).call.ok);
        ours = functions.calls();
    }
    {
        HostFunctions functions(model);
        ASSERT_TRUE(run(Kind::flipmat, Call(p, Kind::flipmat)).ok);
        theirs = functions.calls();
    }
    ASSERT_EQ(ours.size(), static_cast<std::size_t>(p.N * p.m));
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t t = 0; t < ours.size(); ++t) {
        SCOPED_TRACE("call " + std::to_string(t));
        EXPECT_EQ(ours[t].function, "cjac");
        EXPECT_EQ(ours[t].function, theirs[t].function);
        ASSERT_EQ(ours[t].args.size(), theirs[t].args.size());
        for (std::size_t a = 0; a < ours[t].args.size(); ++a) {
            EXPECT_EQ(ours[t].args[a].opaque, theirs[t].args[a].opaque) << "argument " << a;
            EXPECT_EQ(ours[t].args[a].values, theirs[t].args[a].values) << "argument " << a;
        }
    }
}

// Ctrl+C while the multipliers are computed, with no host call left: the
// build that polls Octave's pending-signal state ends the call with the
// host's interrupt at every poll (each interval condensed or eliminated,
// each QZ iteration, each interval of every sweep and of the monodromy
// product), per point and batched, in both orders: nothing freed that the
// host reclaims, nothing left, no host call after it, the same bits after;
// polling changes no bit.
// The shipped file, whose poll does nothing, finishes the call.
TEST(CyclemultHost, InterruptPendingDuringTheComputationAtEveryPoll) {
    REQUIRE_CYCLEMULT();
    const standin::Plugin polling(COLLJAC_CYCLEMULT_POLLING);
    const Problem p = make_problem({4, 5, 3, 1, 4}, 3);
    HostModel model(nonlinear_system());
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "per point");
        Overrides o;
        if (batched) {
            o.input_count = 10;
            o.inputs[9] = [] {
                standin::ArrayPtr options = standin::named_structure({"batch", "batch_bytes"});
                standin::set_field(options.get(), 0, standin::logical_scalar(true));
                standin::set_field(options.get(), 1, standin::scalar(500.0));
                return options;
            };
        }
        const Call call(p, inputs_of, o);
        const std::vector<const mxArray*> inputs = call.inputs();
        Multipliers expected;
        std::size_t polls = 0, host_calls = 0;
        {
            HostFunctions functions(model);
            standin::interrupt_at_poll(std::numeric_limits<std::size_t>::max());
            const standin::CallResult shipped = cyclemult().call(inputs, 2);
            EXPECT_EQ(standin::poll_count(), 0u) << "the shipped file polled";
            host_calls = functions.calls().size();
            const standin::CallResult r = polling.call(inputs, 2);
            polls = standin::poll_count();
            standin::interrupt_at_poll(0);
            ASSERT_TRUE(shipped.ok && r.ok) << shipped.error_id << " " << r.error_id;
            ASSERT_EQ(functions.calls().size(), 2 * host_calls);
            expected = run_cyclemult(call, 1).multipliers;
            ASSERT_TRUE(standin::same_array(shipped.outputs[0].get(), r.outputs[0].get())) << "the poll changed a bit";
            ASSERT_TRUE(standin::same_array(shipped.outputs[1].get(), r.outputs[1].get()));
        }
        // Condensing, eliminating, the transfers, one sweep, the product: 5·N
        // polls at least, and QZ's iterations.
        ASSERT_GT(polls, static_cast<std::size_t>(5 * p.N));
        for (standin::ErrorOrder order : {standin::ErrorOrder::matlab, standin::ErrorOrder::octave}) {
            standin::set_error_order(order);
            for (std::size_t k = 1; k <= polls; ++k) {
                SCOPED_TRACE("interrupted poll " + std::to_string(k));
                HostFunctions functions(model);
                const std::size_t faults = standin::fault_count();
                const std::size_t arrays = standin::live_arrays(), blocks = standin::live_blocks();
                standin::interrupt_at_poll(k);
                standin::CallResult r = polling.call(inputs, 2);
                standin::interrupt_at_poll(0);
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.error_id, "standin:interrupt") << r.error_message;
                // Batched, intervals are condensed between host calls; the
                // last polls come after the last one.
                EXPECT_LE(functions.calls().size(), host_calls);
                if (k == polls) {
                    EXPECT_EQ(functions.calls().size(), host_calls);
                }
                EXPECT_EQ(standin::fault_count(), faults) << "freed what the host reclaims";
                r.outputs.clear();
                EXPECT_EQ(standin::live_arrays(), arrays);
                EXPECT_EQ(standin::live_blocks(), blocks);
                if (HasFailure()) break;
            }
        }
        standin::set_error_order(standin::ErrorOrder::matlab);
        HostFunctions functions(model);
        EXPECT_EQ(run_cyclemult(call, 1).multipliers, expected) << "the same bits after the interrupts";
    }
}

// A host result with too few values is refused; one that is real sparse
// n × n is read as the dense one, to the same bits.
TEST(CyclemultHost, ShortResultIsRefusedAndSparseOneIsRead) {
    REQUIRE_CYCLEMULT();
    const Problem p = make_problem({2, 2, 2, 1, 4}, 3);
    HostModel model(nonlinear_system());
    const Result dense = multipliers_of(p, model, 2);
    ASSERT_TRUE(dense.call.ok);
    for (int at : {0, 3}) {
        HostFunctions functions(model);
        functions.bad_result_at(at, BadResult::short_result);
        const Result r = run_cyclemult(Call(p, inputs_of), 1);
        EXPECT_EQ(r.call.error_id, "cyclemult:badResult") << r.call.error_message;
        EXPECT_EQ(r.call.arrays_reclaimed + r.call.blocks_reclaimed, 0u);
        EXPECT_EQ(r.arrays_after, r.arrays_before);
    }
    HostFunctions functions(model);
    functions.bad_result_at(2, BadResult::sparse);
    const Result sparse = run_cyclemult(Call(p, inputs_of), 2);
    ASSERT_TRUE(sparse.call.ok) << sparse.call.error_id << ": " << sparse.call.error_message;
    EXPECT_EQ(sparse.multipliers, dense.multipliers);
    EXPECT_EQ(sparse.monodromy, dense.monodromy);
}

// The options structure after the ninth input: batched calls (one "cjac"
// per batch of intervals) give the same bits as one call per point.
TEST(CyclemultHost, BatchedCallsGiveTheSameBits) {
    REQUIRE_CYCLEMULT();
    const Problem p = make_problem({3, 7, 3, 1, 4}, 13);
    HostModel model(nonlinear_system());
    const Result per_point = multipliers_of(p, model, 2);
    ASSERT_TRUE(per_point.call.ok);
    for (double bytes : {0.0, 500.0}) {
        SCOPED_TRACE("batch_bytes " + std::to_string(bytes));
        Overrides o;
        o.input_count = 10;
        o.inputs[9] = [bytes] {
            std::vector<std::string> names{"batch"};
            if (bytes > 0) names.push_back("batch_bytes");
            standin::ArrayPtr options = standin::named_structure(names);
            standin::set_field(options.get(), 0, standin::logical_scalar(true));
            if (bytes > 0) standin::set_field(options.get(), 1, standin::scalar(bytes));
            return options;
        };
        HostFunctions functions(model);
        const Result batched = run_cyclemult(Call(p, inputs_of, o), 2);
        ASSERT_TRUE(batched.call.ok) << batched.call.error_id << ": " << batched.call.error_message;
        EXPECT_EQ(batched.multipliers, per_point.multipliers);
        EXPECT_EQ(batched.monodromy, per_point.monodromy);
        EXPECT_EQ(functions.count("cjac") == 1, bytes == 0.0) << functions.count("cjac") << " calls";
        EXPECT_LT(functions.count("cjac"), p.N * p.m);
        EXPECT_EQ(batched.arrays_after, batched.arrays_before);
        EXPECT_EQ(batched.blocks_after, batched.blocks_before);
    }
}

}  // namespace
}  // namespace colljac_test
