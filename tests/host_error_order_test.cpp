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

#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
        for (Kind kind : matrix_kinds()) cases.push_back({kind, order});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, HostErrorOrder, ::testing::ValuesIn(order_cases()),
                         [](const auto& info) { return name(info.param.kind) + "_" + order_name(info.param.order); });

// A host function that runs the same plug-in file, which returns normally,
// and then raises: the nested call must not clear the outer call's "inside
// the host" mark, or the outer call frees, in MATLAB's order, what the host
// has just reclaimed. Every plug-in nested in itself at each of its "cjac"
// calls, per point, with a sparse basis and batched; after the inner call
// the function fails, is interrupted, or runs out of memory.
enum class After { error, interrupt, out_of_memory };

struct NestedTarget {
    std::string name;  // the plug-in file
    Kind inputs_of;    // the row whose inputs it reads
};

std::vector<NestedTarget> nested_targets() {
    std::vector<NestedTarget> targets;
    for (Kind kind : all_kinds()) targets.push_back({name(kind), kind});
    return targets;
}

enum class NestedForm { per_point, sparse_basis, batched };

Overrides nested_overrides(const Problem& p, Kind kind, NestedForm form) {
    Overrides o;
    if (form == NestedForm::batched) {
        o.input_count = input_count(kind) + 1;
        o.inputs[input_count(kind)] = [] {
            standin::ArrayPtr s = standin::named_structure({"batch"});
            standin::set_field(s.get(), 0, standin::logical_scalar(true));
            return s;
        };
    }
    if (form == NestedForm::sparse_basis) {
        const std::vector<double> D = p.basis_derivatives;
        const auto rows = static_cast<std::size_t>(p.m * p.n);
        const auto columns = static_cast<std::size_t>((p.m + 1) * p.n);
        o.fields[field::basis_derivatives.number] = [D, rows, columns] {
            std::vector<std::int64_t> starts = {0}, at;
            std::vector<double> values;
            for (std::size_t c = 0; c < columns; ++c) {
                for (std::size_t r = 0; r < rows; ++r)
                    if (D[c * rows + r] != 0.0) {
                        at.push_back(static_cast<std::int64_t>(r));
                        values.push_back(D[c * rows + r]);
                    }
                starts.push_back(static_cast<std::int64_t>(values.size()));
            }
            return standin::sparse_matrix(rows, columns, starts, at, values);
        };
    }
    return o;
}

// Raises, from inside the running host function, the host's own error.
void raise_after(After after) {
    switch (after) {
        case After::error:
            mexErrMsgIdAndTxt(host_failure_id, "failed after a nested call");
        case After::interrupt: {
            standin::interrupt_at_host_call(1);
            mxArray* none[1] = {nullptr};
            mexCallMATLABWithObject(0, none, 0, nullptr, "drawnow");
            break;
        }
        case After::out_of_memory:
            standin::fail_allocation_at(1);
            mxCreateDoubleMatrix_730(1, 1, mxREAL);
            break;
    }
}

TEST(NestedSameFile, HostErrorAfterANestedCallFreesNothingTwice) {
    const struct {
        After after;
        const char* id;
    } afters[] = {{After::error, host_failure_id},
                  {After::interrupt, "standin:interrupt"},
                  {After::out_of_memory, "standin:outOfMemory"}};
    const Problem p = order_problem();
    for (standin::ErrorOrder order : {standin::ErrorOrder::matlab, standin::ErrorOrder::octave}) {
        standin::set_error_order(order);
        for (const NestedTarget& target : nested_targets()) {
            const std::string path = std::string(COLLJAC_MEX_DIR) + "/" + target.name + ".mexa64";
            ASSERT_TRUE(std::ifstream(path).good()) << "no " << path;
            const standin::Plugin file(path);
            for (NestedForm form : {NestedForm::per_point, NestedForm::sparse_basis, NestedForm::batched}) {
                // A row that refuses a sparse basis does so before any host call.
                if (form == NestedForm::sparse_basis && !plugin_row(target.inputs_of).row->sparse_basis_derivatives)
                    continue;
                const Call call(p, target.inputs_of, nested_overrides(p, target.inputs_of, form));
                HostModel host(nonlinear_system());
                HostFunctions functions(host);
                const standin::CallResult plain = file.call(call.inputs(), 1);
                ASSERT_TRUE(plain.ok) << target.name << ": " << plain.error_message;
                std::vector<int> jacobian_calls;
                for (std::size_t k = 0; k < functions.calls().size(); ++k)
                    if (functions.calls()[k].function == "cjac") jacobian_calls.push_back(static_cast<int>(k));
                ASSERT_FALSE(jacobian_calls.empty());
                for (int at : jacobian_calls)
                    for (const auto& a : afters) {
                        SCOPED_TRACE(target.name + " " + order_name(order) + " form " +
                                     std::to_string(static_cast<int>(form)) + ", nested at call " +
                                     std::to_string(at) + ", then " + a.id);
                        functions.reset();
                        bool inner_ok = false;
                        functions.before_call(at, [&] {
                            {
                                const standin::CallResult inner = file.call(call.inputs(), 1);
                                inner_ok = inner.ok && inner.faults == 0 && inner.arrays_reclaimed == 0 &&
                                           inner.blocks_reclaimed == 0;
                            }
                            raise_after(a.after);
                        });
                        const std::size_t arrays = standin::live_arrays();
                        const std::size_t blocks = standin::live_blocks();
                        const std::size_t faults = standin::fault_count();
                        {
                            const standin::CallResult outer = file.call(call.inputs(), 1);
                            standin::fail_allocation_at(0);
                            standin::interrupt_at_host_call(0);
                            EXPECT_TRUE(inner_ok);
                            EXPECT_FALSE(outer.ok);
                            EXPECT_EQ(outer.error_id, a.id) << outer.error_message;
                            EXPECT_EQ(outer.faults, 0u) << outer.first_fault;
                            for (const standin::ArrayPtr& out : outer.outputs) EXPECT_EQ(out, nullptr);
                        }
                        EXPECT_EQ(standin::fault_count(), faults) << "freed or read what the host reclaimed";
                        EXPECT_EQ(standin::live_arrays(), arrays);
                        EXPECT_EQ(standin::live_blocks(), blocks);
                    }
                // And the file runs cleanly afterwards.
                functions.reset();
                const standin::CallResult again = file.call(call.inputs(), 1);
                EXPECT_TRUE(again.ok) << again.error_message;
                EXPECT_EQ(again.arrays_reclaimed + again.blocks_reclaimed, 0u);
            }
        }
    }
    standin::set_error_order(standin::ErrorOrder::matlab);
}

}  // namespace
}  // namespace colljac_test
