// Batched host calls (option `batch`): one call of each host function for
// all the points of a batch must give, bit for bit, the matrix of the
// per-point calls, with the host calls in the same point order; with one
// batch the capacity is exactly the stored entries. Bad options are refused.
#include "support/host.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace colljac_test {
namespace {

// The options structure, e.g. {{"batch", true}, {"batch_bytes", 4096}}.
Maker options(bool batch, double bytes = 0) {
    return [batch, bytes] {
        std::vector<std::string> names = {"batch"};
        if (bytes > 0) names.push_back("batch_bytes");
        standin::ArrayPtr s = standin::named_structure(names);
        standin::set_field(s.get(), 0, standin::logical_scalar(batch));
        if (bytes > 0) standin::set_field(s.get(), 1, standin::scalar(bytes));
        return s;
    };
}

Overrides with_options(Kind kind, const Maker& made) {
    Overrides o;
    o.input_count = input_count(kind) + 1;
    o.inputs[input_count(kind)] = made;
    return o;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// One point per column of the state argument, in the order the per-point
// calls visit them; every other argument as in the per-point calls.
::testing::AssertionResult same_points(const std::vector<RecordedCall>& per_point,
                                       const std::vector<RecordedCall>& batched) {
    for (const char* function : {"feval", "cjac", "cjacp", "cjacbr"}) {
        std::vector<double> one, all;
        std::vector<const RecordedCall*> first;
        for (const RecordedCall& c : per_point)
            if (c.function == function) one.insert(one.end(), c.args[2].values.begin(), c.args[2].values.end());
        for (const RecordedCall& c : batched)
            if (c.function == function) {
                all.insert(all.end(), c.args[2].values.begin(), c.args[2].values.end());
                first.push_back(&c);
            }
        if (!same_bits(one, all)) return ::testing::AssertionFailure() << function << ": other points";
        for (const RecordedCall* c : first)
            for (const RecordedCall& p : per_point)
                if (p.function == function) {
                    if (c->args.size() != p.args.size())
                        return ::testing::AssertionFailure() << function << ": other argument count";
                    for (std::size_t k = 0; k < p.args.size(); ++k)
                        if (k != 2 && (c->args[k].opaque != p.args[k].opaque ||
                                       !same_bits(c->args[k].values, p.args[k].values)))
                            return ::testing::AssertionFailure() << function << ": argument " << k << " differs";
                    break;
                }
    }
    return ::testing::AssertionSuccess();
}

struct Size {
    int n, N, m, a;
    double bytes;  // batch_bytes; 0: the default (one batch)
};

TEST(Batch, MatchesPerPointCallsBitForBit) {
    const Size sizes[] = {
        {2, 3, 2, 1, 0}, {1, 4, 3, 1, 0}, {3, 2, 4, 2, 0}, {2, 0, 2, 1, 0},
        {2, 5, 2, 1, 200},  // about one interval per batch
        {3, 7, 3, 2, 2000},  // several intervals per batch, the last one short
        {4, 3, 1, 0, 0},
    };
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (const Size& s : sizes) {
            if (kind == Kind::branchmat && s.a != 1) continue;
            SCOPED_TRACE(name(kind) + " n=" + std::to_string(s.n) + " N=" + std::to_string(s.N) +
                         " m=" + std::to_string(s.m) + " a=" + std::to_string(s.a) +
                         " bytes=" + std::to_string(s.bytes));
            const Problem pr = make_problem({s.n, s.N, s.m, s.a, 4}, 17 * s.n + s.N + 5 * s.m);
            HostModel model(nonlinear_system());
            // A zero and a NaN in the host's results reach both forms at the same point.
            model.inject("cjac", 1, 0, 0.0);
            model.inject("cjac", 2, 1, std::nan(""));
            HostFunctions functions(model);
            const Outcome per_point = run(kind, Call(pr, kind, with_options(kind, options(false))));
            const std::vector<RecordedCall> per_point_calls = functions.calls();
            functions.reset();
            const Outcome batched = run(kind, Call(pr, kind, with_options(kind, options(true, s.bytes))));
            ASSERT_TRUE(per_point.ok) << per_point.error_message;
            ASSERT_TRUE(batched.ok) << batched.error_message;
            EXPECT_TRUE(clean(batched));
            const standin::Sparse& one = *per_point.matrix;
            const standin::Sparse& all = *batched.matrix;
            EXPECT_EQ(standin::check_canonical(all), "");
            EXPECT_EQ(one.rows, all.rows);
            EXPECT_EQ(one.columns, all.columns);
            EXPECT_EQ(one.p, all.p);
            EXPECT_EQ(one.i, all.i);
            EXPECT_TRUE(same_bits(one.x, all.x));
            EXPECT_TRUE(same_points(per_point_calls, functions.calls()));
            // One batch: every value is known before the output is made.
            if (s.bytes == 0) {
                EXPECT_EQ(all.capacity, all.p.back());
            } else {
                EXPECT_GE(all.capacity, all.p.back());
            }
            // Batched: one call of each function per batch, not one per point;
            // a small bound splits the walk into several batches.
            const int jacobians = functions.count("cjac");
            const int points = (kind == Kind::torusmat ? 2 : 1) * s.N * s.m;
            if (s.bytes == 0) {
                EXPECT_EQ(jacobians, s.N > 0 ? 1 : 0);
            } else {
                EXPECT_GT(jacobians, 1);
                EXPECT_LE(jacobians, points / s.m);
            }
        }
    }
}

// The per-point form is the default: without options, with a structure
// that says batch = false, and with an input there that is no structure.
TEST(Batch, OffUnlessAsked) {
    const Problem pr = make_problem({2, 3, 2, 1, 4}, 3);
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        SCOPED_TRACE(name(kind));
        HostModel model(nonlinear_system());
        HostFunctions functions(model);
        const Outcome plain = run(kind, Call(pr, kind));
        const std::size_t per_point_calls = functions.calls().size();
        for (const Maker& extra : {options(false), Maker([] { return standin::scalar(1.0); })}) {
            functions.reset();
            const Outcome same = run(kind, Call(pr, kind, with_options(kind, extra)));
            ASSERT_TRUE(same.ok) << same.error_message;
            EXPECT_EQ(functions.calls().size(), per_point_calls);
            EXPECT_EQ(plain.matrix->capacity, same.matrix->capacity);
            EXPECT_TRUE(same_bits(plain.matrix->x, same.matrix->x));
        }
    }
}

TEST(Batch, BadOptionsAreRefusedByName) {
    struct Case {
        const char* what;
        Maker made;
        const char* named;
    };
    const auto structure = [](const char* field, Maker value) {
        return Maker([field, value] {
            standin::ArrayPtr s = standin::named_structure({field});
            standin::set_field(s.get(), 0, value());
            return s;
        });
    };
    const Case cases[] = {
        {"an unknown field", structure("bach", [] { return standin::logical_scalar(true); }), "bach"},
        {"batch as text", structure("batch", [] { return standin::char_array("yes"); }), "batch"},
        {"batch as 2", structure("batch", [] { return standin::scalar(2.0); }), "batch"},
        {"batch empty", structure("batch", [] { return standin::empty(); }), "batch"},
        {"batch_bytes zero", structure("batch_bytes", [] { return standin::scalar(0.0); }), "batch_bytes"},
        {"batch_bytes NaN", structure("batch_bytes", [] { return standin::scalar(std::nan("")); }), "batch_bytes"},
        {"batch_bytes as a pair", structure("batch_bytes", [] { return standin::column({8.0, 8.0}); }), "batch_bytes"},
    };
    const Problem pr = make_problem({2, 2, 2, 1, 4}, 5);
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (const Case& c : cases) {
            SCOPED_TRACE(name(kind) + ": " + c.what);
            HostModel model(nonlinear_system());
            HostFunctions functions(model);
            const Outcome outcome = run(kind, Call(pr, kind, with_options(kind, c.made)));
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error_id, name(kind) + ":badOption");
            EXPECT_NE(outcome.error_message.find(c.named), std::string::npos) << outcome.error_message;
            EXPECT_TRUE(functions.calls().empty());
            EXPECT_TRUE(clean(outcome));
        }
    }
}

// A batch result that is too short, or of the wrong class, is a bad result.
TEST(Batch, ShortBatchResultsAreBadResults) {
    const Problem pr = make_problem({2, 3, 2, 1, 4}, 9);
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (BadResult bad : {BadResult::short_result, BadResult::sparse_tall}) {
            SCOPED_TRACE(name(kind));
            HostModel model(nonlinear_system());
            HostFunctions functions(model);
            functions.bad_result_at(0, bad);
            const Outcome outcome = run(kind, Call(pr, kind, with_options(kind, options(true))));
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error_id, name(kind) + ":badResult");
            EXPECT_TRUE(clean(outcome));
        }
    }
}

// A batched result holds the values of its M points as n × M (n × n·M,
// n × a·M): the right count in another shape (the points' values
// transposed, one column too many, all in one column) is a bad result that
// names both shapes, for every function of the batch; per point the same
// shapes are taken by their values.
TEST(Batch, MisshapenBatchResultsAreBadResults) {
    struct Case {
        BadResult bad;
        const char* what;
    };
    const Case cases[] = {
        {BadResult::transposed, "transposed"},
        {BadResult::extra_column, "one column more"},
        {BadResult::one_column, "one column"},
    };
    const Problem pr = make_problem({2, 3, 2, 2, 4}, 13);
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        HostModel model(nonlinear_system());
        HostFunctions functions(model);
        const Outcome plain = run(kind, Call(pr, kind, with_options(kind, options(true))));
        ASSERT_TRUE(plain.ok) << plain.error_message;
        const std::vector<RecordedCall> batch_calls = functions.calls();
        for (std::size_t k = 0; k < batch_calls.size(); ++k)
            for (const Case& c : cases) {
                const RecordedCall& call = batch_calls[k];
                const std::size_t n = call.args[2].rows;
                const std::size_t points = call.args[2].columns;
                SCOPED_TRACE(name(kind) + ": " + call.function + " (call " + std::to_string(k) + ", " +
                             std::to_string(points) + " points) " + c.what);
                functions.reset();
                functions.bad_result_at(static_cast<int>(k), c.bad);
                const Outcome outcome = run(kind, Call(pr, kind, with_options(kind, options(true))));
                EXPECT_FALSE(outcome.ok);
                EXPECT_EQ(outcome.error_id, name(kind) + ":badResult") << outcome.error_message;
                EXPECT_NE(outcome.error_message.find(call.function), std::string::npos) << outcome.error_message;
                // The shape it must have: n rows, a column per value of each point.
                const std::size_t per_point =
                    call.function == "cjac" ? n : call.function == "cjacp" ? static_cast<std::size_t>(pr.a()) : 1;
                const std::string expected = std::to_string(n) + " x " + std::to_string(per_point * points);
                EXPECT_NE(outcome.error_message.find(expected), std::string::npos) << outcome.error_message;
                EXPECT_TRUE(clean(outcome));

                // Per point, a result is read by its first values, in any shape.
                if (c.bad == BadResult::transposed) continue;
                functions.reset();
                functions.bad_result_at(static_cast<int>(k), c.bad);
                const Outcome per_point_outcome = run(kind, Call(pr, kind));
                EXPECT_TRUE(per_point_outcome.ok) << per_point_outcome.error_message;
                EXPECT_TRUE(clean(per_point_outcome));
            }
    }
}

// cyclemult's batched "cjac" (flipmat's inputs) is held to the same shape.
TEST(Batch, MisshapenBatchJacobiansForTheMultipliers) {
    const standin::Plugin cyclemult(std::string(COLLJAC_MEX_DIR) + "/cyclemult.mexa64");
    const Problem pr = make_problem({2, 3, 2, 1, 4}, 13);
    for (BadResult bad : {BadResult::transposed, BadResult::extra_column, BadResult::one_column}) {
        SCOPED_TRACE(static_cast<int>(bad));
        HostModel model(nonlinear_system());
        HostFunctions functions(model);
        functions.bad_result_at(0, bad);
        const Call call(pr, Kind::flipmat, with_options(Kind::flipmat, options(true)));
        const standin::CallResult result = cyclemult.call(call.inputs(), 1);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error_id, "cyclemult:badResult") << result.error_message;
        EXPECT_NE(result.error_message.find("2 x 12"), std::string::npos) << result.error_message;
        EXPECT_EQ(result.arrays_reclaimed + result.blocks_reclaimed, 0u);
    }
}

}  // namespace
}  // namespace colljac_test
