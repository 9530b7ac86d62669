// A host error in the middle of a call, in both orders a host can take at
// its own error: MATLAB reclaims everything the call made and then unwinds
// the plug-in, Octave unwinds first and reclaims after. Either way the
// plug-in must free nothing the host reclaims (a late free or read is a
// fault of the stand-in), the host's own error must come out unchanged, and
// nothing may be left once the host has reclaimed. The plug-in's own errors,
// raised at the same points, still free everything before they are raised.
#include "support/host.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace colljac_test {
namespace {

struct OrderCase {
    Kind kind;
    standin::ErrorOrder order;
};

std::string order_name(standin::ErrorOrder order) {
    return order == standin::ErrorOrder::matlab ? "matlab" : "octave";
}

void PrintTo(const OrderCase& c, std::ostream* out) { *out << name(c.kind) << " " << order_name(c.order); }

// Shared columns (m = 2), two coordinates, a parameter and two parameter
// values: every kind of scratch and host array is held at some call.
Problem order_problem() { return make_problem({2, 2, 2, 1, 2}, 11); }

class HostErrorOrder : public ::testing::TestWithParam<OrderCase> {
protected:
    void SetUp() override { standin::set_error_order(GetParam().order); }
    void TearDown() override {
        standin::fail_allocation_at(0);
        standin::interrupt_at_host_call(0);
        standin::set_error_order(standin::ErrorOrder::matlab);
    }

    // Runs the call that `arm` sets up to fail and judges it: the error
    // `id`, no fault, no output, the live counts back where they were.
    // Then the same problem must run cleanly: the next call frees again.
    void expect_host_error(const std::function<void(HostFunctions&)>& arm, const std::string& id,
                           const std::function<void(const HostFunctions&)>& after = {}) {
        const Kind kind = GetParam().kind;
        const Problem p = order_problem();
        HostModel host(nonlinear_system());
        {
            HostFunctions functions(host);
            const Call call(p, kind);
            const std::size_t faults = standin::fault_count();
            arm(functions);
            const Outcome o = run(kind, call);
            standin::fail_allocation_at(0);
            standin::interrupt_at_host_call(0);
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.error_id, id) << o.error_message;
            EXPECT_EQ(standin::fault_count(), faults) << "the plug-in freed or read what the host reclaimed";
            EXPECT_EQ(o.outputs, 0u);
            EXPECT_EQ(o.arrays_after, o.arrays_before) << "arrays left once the host reclaimed";
            EXPECT_EQ(o.blocks_after, o.blocks_before) << "blocks left once the host reclaimed";
            if (after) after(functions);
        }
        EXPECT_TRUE(runs_like_reference(p, kind, host));
    }

    std::size_t host_calls() const { return expected_calls(order_problem(), GetParam().kind).size(); }

    std::size_t allocations() const {
        const Kind kind = GetParam().kind;
        const Problem p = order_problem();
        HostModel host(nonlinear_system());
        HostFunctions functions(host);
        const Call call(p, kind);
        standin::fail_allocation_at(0);
        EXPECT_TRUE(run(kind, call).ok);
        return standin::allocation_count();
    }
};

TEST_P(HostErrorOrder, HostFunctionFailingAtEveryCall) {
    COLLJAC_REQUIRE_BUILT(GetParam().kind);
    const std::size_t calls = host_calls();
    ASSERT_GT(calls, 0u);
    for (std::size_t k = 0; k < calls; ++k) {
        SCOPED_TRACE("failing host call " + std::to_string(k));
        expect_host_error([k](HostFunctions& f) { f.fail_at(static_cast<int>(k)); }, host_failure_id,
                          [k](const HostFunctions& f) { EXPECT_EQ(f.calls().size(), k + 1); });
    }
}

TEST_P(HostErrorOrder, InterruptAtEveryHostCall) {
    COLLJAC_REQUIRE_BUILT(GetParam().kind);
    const std::size_t calls = host_calls();
    for (std::size_t k = 1; k <= calls; ++k) {
        SCOPED_TRACE("interrupted host call " + std::to_string(k));
        expect_host_error([k](HostFunctions&) { standin::interrupt_at_host_call(k); }, "standin:interrupt",
                          [k](const HostFunctions& f) { EXPECT_EQ(f.calls().size(), k - 1); });
    }
}

TEST_P(HostErrorOrder, AllocationFailingAtEveryAllocation) {
    COLLJAC_REQUIRE_BUILT(GetParam().kind);
    const std::size_t count = allocations();
    ASSERT_GT(count, 0u);
    for (std::size_t k = 1; k <= count; ++k) {
        SCOPED_TRACE("failing allocation " + std::to_string(k));
        expect_host_error([k](HostFunctions&) { standin::fail_allocation_at(k); }, "standin:outOfMemory");
    }
}

// The plug-in's own error at the same points (a host result one value
// short): everything is freed before the error is raised, so the host has
// nothing to reclaim, in either order.
TEST_P(HostErrorOrder, OwnErrorAtEveryCallFreesEverythingFirst) {
    const Kind kind = GetParam().kind;
    COLLJAC_REQUIRE_BUILT(kind);
    const Problem p = order_problem();
    HostModel host(nonlinear_system());
    const std::size_t calls = host_calls();
    for (std::size_t k = 0; k < calls; ++k) {
        SCOPED_TRACE("bad result at host call " + std::to_string(k));
        HostFunctions functions(host);
        functions.bad_result_at(static_cast<int>(k), BadResult::short_result);
        const std::size_t faults = standin::fault_count();
        const Outcome o = run(kind, Call(p, kind));
        EXPECT_EQ(o.error_id, name(kind) + ":badResult") << o.error_message;
        EXPECT_EQ(standin::fault_count(), faults);
        EXPECT_TRUE(clean(o));
    }
}

std::vector<OrderCase> order_cases() {
    std::vector<OrderCase> cases;
    for (standin::ErrorOrder order : {standin::ErrorOrder::matlab, standin::ErrorOrder::octave})
        for (Kind kind : all_kinds()) cases.push_back({kind, order});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, HostErrorOrder, ::testing::ValuesIn(order_cases()),
                         [](const auto& info) { return name(info.param.kind) + "_" + order_name(info.param.order); });

}  // namespace
}  // namespace colljac_test
