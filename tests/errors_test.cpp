// Bad inputs: every one raises a host error "<plugin>:<reason>" whose
// message names the culprit, leaves nothing behind, and does not disturb the
// next call. One table of cases, applied to every plug-in (every row of the
// plug-in table, the multipliers' too) that reads the input concerned.
#include "support/host.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>

namespace colljac_test {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

using KindSet = std::vector<Kind>;
// The name "every" is used by most entries of the table below, so a plug-in that all_kinds()
// returns picks up those cases without further edits. The two narrower sets are derived by the
// same kind of query rather than listed by hand.
const KindSet every = all_kinds();
const KindSet with_feval = kinds_calling("feval");
const KindSet with_stride = kinds_reading(field::border_stride);

// The problem every case starts from: small, with shared columns, a = 1.
Problem base_problem() { return make_problem({2, 2, 2, 1, 3}, 5); }

struct Case {
    // Becomes part of the test's name and of its printed parameter. It need not be unique, because
    // case_name() appends the index.
    std::string label;
    KindSet kinds;
    // Runs once per applied case on fresh objects, after they are built and before the Call is
    // made from them. It may damage the problem itself, replace single arguments through the
    // overrides, or arrange a bad host result.
    std::function<void(Kind, Problem&, Overrides&, HostFunctions&)> mutate;
    std::string reason;
    // Looked for as a substring of the error message. The check is skipped when this is empty.
    std::string mentions;  // the message names this ("" for no name)
};

// A Maker is a recipe rather than an array: the value is captured by copy and a host array is
// built each time the recipe is invoked, so the table of cases holds no host arrays itself.
Maker scalar_maker(double v) {
    return [v] { return standin::scalar(v); };
}
Maker column_maker(std::vector<double> v) {
    return [v] { return standin::column(v); };
}

// The host arrays that are not real dense doubles.
std::vector<std::pair<std::string, Maker>> wrong_classes() {
    // The numeric entries are real 1-by-1 arrays, so for a one-value field such as dim nothing but
    // the class is wrong. For state_values, which needs more than one value, expecting
    // "wrongClass" also fixes the order: the class is reported before the length.
    return {
        {"char", [] { return standin::char_array("1"); }},
        {"logical", [] { return standin::logical_scalar(true); }},
        {"int32", [] { return standin::int32_matrix(1, 1, {1}); }},
        {"cell", [] { return standin::cell_array(1); }},
        {"struct", [] { return standin::structure(1); }},
        {"complex", [] { return standin::complex_matrix(1, 1, {1.0}, {1.0}); }},
        {"sparse", [] { return standin::sparse_matrix(1, 1, {0, 1}, {0}, {1.0}); }},
    };
}

// A record field and the plug-ins that read it in the base problem (a = 1),
// from the plug-in table; `short_kinds` those that read it as a vector of a
// length fixed by the sizes, which one value fewer must fail.
struct FieldUse {
    colljac::RecordField field;
    KindSet kinds;
    KindSet short_kinds;
};

// Values `kind` reads from a field it reads as doubles of a fixed length.
std::size_t read_length(const Problem& p, Kind kind, colljac::RecordField f) {
    // The item is dereferenced unchecked, so `kind` must have `f` in its row. Callers keep to this
    // by passing only kinds from short_kinds, which field_uses() fills from those same rows.
    const colljac_tools::Item* item = colljac_tools::field_item(kind, f);
    return static_cast<std::size_t>(colljac_tools::extent(item->length, p.dims()).first);
}

// Turns the plug-in table round: from the items of each plug-in to the plug-ins of each field.
// Fields appear in the order they are first met.
std::vector<FieldUse> field_uses() {
    const Problem base = base_problem();
    std::vector<FieldUse> uses;
    for (Kind kind : all_kinds()) {
        for (const colljac_tools::Item& item : plugin_row(kind).items) {
            // Items not read at a = 1 are left out, because spoiling a field the base problem
            // never has read would raise no error and the case would fail.
            if (item.source != colljac_tools::Source::field || !colljac_tools::read_for(item, base.a())) continue;
            auto use = std::find_if(uses.begin(), uses.end(),
                                    [&](const FieldUse& u) { return u.field.number == item.number; });
            // The iterator has to be taken from insert(): adding an element can reallocate the
            // vector, which would leave the old end iterator dangling.
            if (use == uses.end()) use = uses.insert(uses.end(), FieldUse{{item.number, item.name}, {}, {}});
            use->kinds.push_back(kind);
            // Length::any has no minimum to fall short of, and a Length::one item with one value
            // fewer would be empty, which is a case of its own. So neither gets a "one value
            // short" case.
            const bool fixed_length = item.form == colljac_tools::Form::doubles &&
                                      item.length != colljac_tools::Length::any &&
                                      item.length != colljac_tools::Length::one;
            if (fixed_length) use->short_kinds.push_back(kind);
        }
    }
    return uses;
}

std::vector<Case> cases() {
    std::vector<Case> c;
    // Wraps mutators that have no use for the host functions into the four-argument form that Case
    // stores. Only the bad-result cases at the end need the fourth argument, and they push their
    // Case directly.
    auto add = [&](std::string label, KindSet kinds, std::function<void(Kind, Problem&, Overrides&)> mutate,
                   std::string reason, std::string mentions) {
        c.push_back({std::move(label), std::move(kinds),
                     [mutate](Kind k, Problem& p, Overrides& o, HostFunctions&) { mutate(k, p, o); },
                     std::move(reason), std::move(mentions)});
    };

    // The call itself.
    add("one input too few", every, [](Kind k, Problem&, Overrides& o) { o.input_count = input_count(k) - 1; },
        "nargin", "");
    add("no inputs", every, [](Kind, Problem&, Overrides& o) { o.input_count = 0; }, "nargin", "");
    // The limit is looked up per plug-in when the case runs, so a row that allows 2 outputs is
    // asked for 3.
    add("one output more than the row returns", every,
        [](Kind k, Problem&, Overrides& o) { o.outputs = plugin_row(k).row->output_limit + 1; }, "nargout", "");

    // The record.
    add("record is a number", every, [](Kind, Problem&, Overrides& o) { o.record = scalar_maker(1.0); }, "notStruct",
        "ProblemRecord");
    // This array is a structure and has all its fields, but there is no element to read them from.
    // The expected reason is the same as for something that is no structure at all.
    add("record has no element", every,
        [](Kind, Problem&, Overrides& o) { o.record = [] { return standin::structure_array(0, field::record_field_count); }; },
        "notStruct", "ProblemRecord");
    // Here the record is cut down as a whole, so the message is expected to name the record,
    // whereas the "unset" cases below expect the name of the single field.
    add("record has too few fields", every, [](Kind, Problem&, Overrides& o) { o.record_fields = 12; },
        "missingField", "ProblemRecord");

    // The FieldUse objects live only as long as this loop, while the mutators run much later.
    // Number, name and field are therefore copied out and captured by value.
    for (const FieldUse& f : field_uses()) {
        const int number = f.field.number;
        const std::string name = f.field.name;
        // An empty Maker stands for "not set", as opposed to a Maker that builds an empty array.
        add(name + " unset", f.kinds, [number](Kind, Problem&, Overrides& o) { o.fields[number] = Maker(); },
            "missingField", name);
        add(name + " is a char array", f.kinds,
            [number](Kind, Problem&, Overrides& o) { o.fields[number] = [] { return standin::char_array("12"); }; },
            "wrongClass", name);
        if (!f.short_kinds.empty()) {
            const colljac::RecordField which = f.field;
            add(name + " one value short", f.short_kinds,
                [number, which](Kind k, Problem& p, Overrides& o) {
                    // The length is worked out when the case runs, from that plug-in's own item:
                    // if it reads 3 values it gets 2. They are ordinary doubles, so the length is
                    // the only thing wrong. The subtraction is unsigned and relies on a length of
                    // at least one.
                    o.fields[number] = column_maker(std::vector<double>(read_length(p, k, which) - 1, 0.5));
                },
                "tooShort", name);
        }
    }
    for (const auto& [label, maker] : wrong_classes()) {
        // A structured binding cannot be captured by a lambda in C++17, hence the plain copy. The
        // loops over active and branch parameters do the same.
        const Maker make = maker;
        add("interval_widths " + label, every,
            [make](Kind, Problem&, Overrides& o) { o.fields[field::interval_widths.number] = make; }, "wrongClass",
            "interval_widths");
        add("state_values " + label, every,
            [make](Kind k, Problem&, Overrides& o) { o.inputs[layout(k).state_values] = make; }, "wrongClass",
            "state_values");
        // The reason is "wrongClass" although dim is a count: "badCount" is kept for real doubles
        // whose value, or lack of one, is unusable.
        add("dim " + label, every, [make](Kind, Problem&, Overrides& o) { o.fields[field::dim.number] = make; },
            "wrongClass", "dim");
    }

    // Inputs by position.
    add("state_values one value short", every,
        [](Kind, Problem& p, Overrides&) { p.state.resize(p.G() - 1); }, "tooShort", "state_values");
    add("period_value empty", every,
        [](Kind k, Problem&, Overrides& o) { o.inputs[layout(k).period_value] = [] { return standin::empty(); }; },
        "tooShort", "period_value");
    add("period_value a char array", every,
        [](Kind k, Problem&, Overrides& o) {
            o.inputs[layout(k).period_value] = [] { return standin::char_array("2"); };
        },
        "wrongClass", "period_value");
    add("param_values a char array", with_feval,
        [](Kind k, Problem&, Overrides& o) {
            o.inputs[layout(k).param_values] = [] { return standin::char_array("abc"); };
        },
        "wrongClass", "param_values");
    add("torus_coefficient empty", {Kind::torusmat},
        [](Kind k, Problem&, Overrides& o) {
            o.inputs[layout(k).torus_coefficient] = [] { return standin::empty(); };
        },
        "tooShort", "torus_coefficient");
    add("torus_coefficient logical", {Kind::torusmat},
        [](Kind k, Problem&, Overrides& o) {
            o.inputs[layout(k).torus_coefficient] = [] { return standin::logical_scalar(true); };
        },
        "wrongClass", "torus_coefficient");
    // A missing positional input is expected to count as a wrong number of arguments, unlike an
    // unset record field, which gives "missingField".
    add("state_values missing", every,
        [](Kind k, Problem&, Overrides& o) { o.inputs[layout(k).state_values] = Maker(); }, "nargin", "state_values");

    // Counts.
    struct CountCase {
        colljac::RecordField field;
        KindSet kinds;
        std::vector<double> value;
        const char* what;
    };
    // Counts must be usable as positive 32-bit integers where zero makes no sense. 2147483648 is
    // 2^31, one above the largest such integer, and 0.5 would become 0 once truncated. An empty
    // count is expected to give "badCount" too, not "tooShort".
    for (const CountCase& cc : std::vector<CountCase>{
             {field::dim, every, {}, "empty"},
             {field::dim, every, {nan_value}, "NaN"},
             {field::dim, every, {inf}, "Inf"},
             {field::dim, every, {-inf}, "-Inf"},
             {field::dim, every, {-1.0}, "negative"},
             {field::dim, every, {0.0}, "zero"},
             {field::dim, every, {0.5}, "truncated to zero"},
             {field::dim, every, {2147483648.0}, "beyond 2^31-1"},
             {field::mesh_intervals, every, {-1.0}, "negative"},
             {field::mesh_intervals, every, {nan_value}, "NaN"},
             {field::mesh_intervals, every, {}, "empty"},
             {field::colloc_points, every, {0.0}, "zero"},
             {field::colloc_points, every, {inf}, "Inf"},
             {field::time_points, every, {3e9}, "beyond 2^31-1"},
             {field::time_points, every, {-5.0}, "negative"},
             {field::coord_count, every, {-inf}, "-Inf"},
             {field::coord_count, every, {1e20}, "beyond 2^31-1"},
             {field::border_stride, with_stride, {-1.0}, "negative"},
             {field::border_stride, with_stride, {nan_value}, "NaN"},
             {field::border_stride, with_stride, {}, "empty"},
         }) {
        const int number = cc.field.number;
        const std::vector<double> value = cc.value;
        add(std::string(cc.field.name) + " " + cc.what, cc.kinds,
            [number, value](Kind, Problem&, Overrides& o) { o.fields[number] = column_maker(value); }, "badCount",
            cc.field.name);
    }

    // Active parameter numbers.
    for (const auto& [what, values] : std::vector<std::pair<std::string, std::vector<double>>>{
             {"NaN", {nan_value}}, {"Inf", {inf}}, {"-Inf", {-inf}}, {"beyond 2^31-1", {2147483648.0}},
             {"below -2^31", {-2147483649.0}}}) {
        // The finite values lie just outside the 32-bit range on either side: 2^31 is one too
        // large and -2^31 - 1 is one too small. A negative number within the range is not among
        // the rejected ones here.
        const std::vector<double> v = values;
        add("active_params " + what, every, [v](Kind, Problem& p, Overrides&) { p.active_params = v; },
            "badActiveParams", "active_params");
    }

    // Sizes that do not agree.
    add("time_points not N*m+1", every,
        [](Kind, Problem& p, Overrides& o) { o.fields[field::time_points.number] = scalar_maker(p.P() + 1); },
        "sizeMismatch", "time_points");
    // Off by one but still a valid count, so it gets past the "badCount" checks and only the
    // comparison of sizes can catch it. With N = 2, m = 2 and n = 2, P is 5 and G is 10, and the
    // record claims 9.
    add("coord_count not P*n", every,
        [](Kind, Problem& p, Overrides& o) { o.fields[field::coord_count.number] = scalar_maker(p.G() - 1); },
        "sizeMismatch", "coord_count");
    add("basis_values transposed", every,
        [](Kind, Problem& p, Overrides& o) {
            // Transposing keeps the number of values, so a length check alone would accept it.
            // With m = 2, six values arrive as 2-by-3 instead of 3-by-2, and only the shape tells.
            const std::vector<double> v = p.basis_values;
            const std::size_t m = p.m;
            o.fields[field::basis_values.number] = [v, m] { return standin::matrix(m, m + 1, v); };
        },
        "badShape", "basis_values");
    std::vector<Kind> dense_basis;
    for (Kind kind : every)
        if (!plugin_row(kind).row->sparse_basis_derivatives) dense_basis.push_back(kind);
    add("basis_derivatives sparse where only dense is taken", dense_basis,
        [](Kind, Problem& p, Overrides& o) {
            // The shape is the right one, so that sparseness is the only thing wrong.
            const std::size_t rows = p.m * p.n, columns = (p.m + 1) * p.n;
            o.fields[field::basis_derivatives.number] = [rows, columns] {
                // Compressed column starts, one more than there are columns. With 0 first and 1 in
                // all the others, the single nonzero sits in the first column, at row 0. For 6
                // columns this is 0,1,1,1,1,1,1.
                std::vector<std::int64_t> starts(columns + 1, 1);
                starts[0] = 0;
                return standin::sparse_matrix(rows, columns, starts, {0}, {1.0});
            };
        },
        "wrongClass", "basis_derivatives");
    add("basis_derivatives complex", every,
        [](Kind, Problem&, Overrides& o) {
            o.fields[field::basis_derivatives.number] = [] { return standin::complex_matrix(1, 1, {1.0}, {1.0}); };
        },
        "wrongClass", "basis_derivatives");
    add("basis_derivatives transposed", every,
        [](Kind, Problem& p, Overrides& o) {
            const std::vector<double> v = p.basis_derivatives;
            const std::size_t rows = p.m * p.n, columns = (p.m + 1) * p.n;
            o.fields[field::basis_derivatives.number] = [v, rows, columns] { return standin::matrix(columns, rows, v); };
        },
        "badShape", "basis_derivatives");

    // Strided bordering columns: N*stride + n values must be there.
    add("flip_border_column shorter than the stride needs", {Kind::flipmat},
        [](Kind, Problem& p, Overrides&) { p.flip_border_column.resize(p.N * p.stride() + p.n - 1); }, "badStride",
        "flip_border_column");
    // Exactly one value fewer than the rule asks for: with N = 2, a stride of 4 and n = 2, ten
    // values are needed and nine are given.
    add("branch_border_column shorter than the stride needs", {Kind::branchmat},
        [](Kind, Problem& p, Overrides&) { p.branch_border_column.resize(p.N * p.stride() + p.n - 1); }, "badStride",
        "branch_border_column");
    add("flip_border_column shorter than a short stride's last interval reads", {Kind::flipmat},
        [](Kind, Problem& p, Overrides&) {
            // Two lower bounds apply, and here the second is the larger. With N = m = n = 2,
            // N*stride + n is 4, but the last interval starts at 1 and reads 4 values, so 5 are
            // needed. The column is cut to 4, which satisfies the first bound and fails the
            // second.
            p.border_stride = 1;  // the last interval reads up to (N-1) + m*n - 1
            p.flip_border_column.resize((p.N - 1) + p.m * p.n - 1);
        },
        "badStride", "flip_border_column");
    add("branch_border_column shorter than a short stride's last interval reads", {Kind::branchmat},
        [](Kind, Problem& p, Overrides&) {
            // With stride 0 the first bound shrinks to n, while an interval still reads m*n
            // values. For m = n = 2 the column is left with 3 values: enough for the first bound
            // of 2, one short of the 4 that are read.
            p.border_stride = 0;  // every interval reads values 0 ... m*n - 1
            p.branch_border_column.resize(p.m * p.n - 1);
        },
        "badStride", "branch_border_column");
    // One million is a valid count, so the reason is "badStride" rather than "badCount". The
    // columns keep their length, and the message is expected to name the stride instead of a
    // column.
    add("border_stride too large", with_stride, [](Kind, Problem& p, Overrides&) { p.border_stride = 1e6; },
        "badStride", "border_stride");

    // Branch parameters of branchmat_full.
    for (const auto& [what, values] : std::vector<std::pair<std::string, std::vector<double>>>{
             {"two", {1.0, 2.0}}, {"none", {}}, {"NaN", {nan_value}}, {"Inf", {inf}}, {"beyond 2^31-1", {3e9}}}) {
        const std::vector<double> v = values;
        add("branch_params " + what, {Kind::branchmat_full},
            [v](Kind, Problem& p, Overrides&) { p.branch_params = v; }, "branchParams", "branch_params");
    }

    // Host results that are not what the plug-in takes, at the first call of
    // each function the plug-in makes.
    for (const char* host_function : {"feval", "cjac", "cjacp", "cjacbr"}) {
        for (BadResult bad : {BadResult::short_result, BadResult::sparse_tall}) {
            const std::string function = host_function;
            c.push_back({function + (bad == BadResult::sparse_tall ? " result sparse" : " result short"),
                         kinds_calling(function),
                         [function, bad](Kind k, Problem& p, Overrides&, HostFunctions& h) {
                             // Calls are numbered from 0 across all host functions together, so
                             // the first call of this function has to be looked up in the expected
                             // sequence. If that were feval, feval, cjac, the bad cjac result
                             // would go to call 2. kinds_calling() keeps out plug-ins for which
                             // the search would find nothing.
                             const std::vector<ExpectedCall> calls = expected_calls(p, k);
                             for (std::size_t n = 0; n < calls.size(); ++n)
                                 if (calls[n].function == function) {
                                     h.bad_result_at(static_cast<int>(n), bad);
                                     return;
                                 }
                         },
                         "badResult", function});
        }
    }
    return c;
}

struct Applied {
    // A copy of the case, because the vector returned by cases() is gone once applied_cases()
    // returns.
    Case c;
    Kind kind;
};

std::vector<Applied> applied_cases() {
    std::vector<Applied> all;
    for (const Case& c : cases())
        for (Kind kind : c.kinds) all.push_back({c, kind});
    return all;
}

// GoogleTest finds this by argument-dependent lookup and uses it in failure output, where it would
// otherwise dump the bytes of the object.
void PrintTo(const Applied& a, std::ostream* out) { *out << name(a.kind) << ": " << a.c.label; }

class BadInput : public ::testing::TestWithParam<Applied> {};

TEST_P(BadInput, RaisesItsReasonAndLeavesNothingBehind) {
    const Applied& a = GetParam();
    COLLJAC_REQUIRE_BUILT(a.kind);
    // Declared outside the block because the correct call at the end uses the same host as the
    // failing one. That is how a disturbance left behind would show.
    HostModel host(nonlinear_system());
    {
        Problem p = base_problem();
        Overrides o;
        // This object is not passed to run(), yet what the mutator sets on it affects the call, so
        // it has to be created first and stay alive until the call is over.
        HostFunctions functions(host);
        // The mutation must come before the Call is built, since the Call is made from the changed
        // problem and overrides.
        a.c.mutate(a.kind, p, o, functions);
        const Outcome outcome = run(a.kind, Call(p, a.kind, o));
        EXPECT_FALSE(outcome.ok) << "the call succeeded";
        EXPECT_EQ(outcome.error_id, name(a.kind) + ":" + a.c.reason) << outcome.error_message;
        if (!a.c.mentions.empty()) {
            EXPECT_NE(outcome.error_message.find(a.c.mentions), std::string::npos)
                << "message does not name " << a.c.mentions << ": " << outcome.error_message;
        }
        EXPECT_TRUE(clean(outcome));
    }
    // The next call is right.
    EXPECT_TRUE(runs_right(base_problem(), a.kind, host));
}

std::string case_name(const ::testing::TestParamInfo<Applied>& info) {
    std::string s = name(info.param.kind) + "_" + info.param.c.label;
    // GoogleTest accepts only letters, digits and underscores in these names. The cast is needed
    // because isalnum() is undefined for negative char values. "dim -Inf" becomes "dim__Inf".
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    // Different labels can become equal once their punctuation is replaced. The index keeps the
    // names unique, which GoogleTest requires.
    return s + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(applied_cases()), case_name);

// Every record field the row does not read unset and every input it does
// not read a character array: the call is as right as with all of them, so
// the plug-in table lists everything a plug-in reads.
class UnreadInputs : public ::testing::TestWithParam<Kind> {};

TEST_P(UnreadInputs, MayBeAnything) {
    const Kind kind = GetParam();
    COLLJAC_REQUIRE_BUILT(kind);
    // Whether an item is read can depend on a, so both values are tried and the set of unread
    // items is worked out anew for each.
    for (const int a : {1, 2}) {
        SCOPED_TRACE("a = " + std::to_string(a));
        const Problem p = make_problem({2, 3, 2, a, 3}, 7);
        Overrides o;
        for (int number = 0; number < field::record_field_count; ++number) {
            bool read = false;
            for (const colljac_tools::Item& item : plugin_row(kind).items)
                read = read || (item.source == colljac_tools::Source::field && item.number == number &&
                                colljac_tools::read_for(item, p.a()));
            if (!read) o.fields[number] = Maker();
        }
        for (int position = 0; position < input_count(kind); ++position) {
            // The record itself counts as read from the start. Otherwise it would be replaced as
            // well, and the fields left in it would never reach the plug-in.
            bool read = position == record_position(kind);
            for (const colljac_tools::Item& item : plugin_row(kind).items)
                read = read || (item.source == colljac_tools::Source::input && item.number == position &&
                                colljac_tools::read_for(item, p.a()));
            // Text where doubles are expected raises "wrongClass" in the cases above, so a plug-in
            // that looks at an input missing from its row should fail here instead of passing
            // unnoticed.
            if (!read) o.inputs[position] = [] { return standin::char_array("unread"); };
        }
        HostModel host(nonlinear_system());
        HostFunctions functions(host);
        const Outcome outcome = run(kind, Call(p, kind, o));
        ASSERT_TRUE(outcome.ok) << outcome.error_id << ": " << outcome.error_message;
        EXPECT_TRUE(clean(outcome));
        // For the other plug-ins there is no matrix to compare, so the test rests on the call
        // succeeding and leaving nothing behind.
        if (returns_matrix(kind)) {
            EXPECT_TRUE(matches(outcome, reference(p, kind, host)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, UnreadInputs, ::testing::ValuesIn(all_kinds()),
                         [](const auto& info) { return name(info.param); });

// A call that asks for every output the row returns.
Overrides every_output(Kind kind) {
    Overrides o;
    o.outputs = plugin_row(kind).row->output_limit;
    return o;
}

// A host function that fails, at each of the calls of a small problem in
// turn (every output asked for): its own error reaches the caller unchanged, the plug-in frees nothing
// the host reclaims (a fault of the stand-in), nothing is left once it has,
// and the next call is right.
class HostFailure : public ::testing::TestWithParam<Kind> {};

TEST_P(HostFailure, AtEveryCallPassesTheHostsErrorThrough) {
    const Kind kind = GetParam();
    COLLJAC_REQUIRE_BUILT(kind);
    const Problem p = make_problem({1, 2, 1, 1, 2}, 8);
    const std::size_t calls = expected_calls(p, kind).size();
    // Without this, an empty list of expected calls would let the loop below pass without testing
    // anything.
    ASSERT_GT(calls, 0u);
    HostModel host(nonlinear_system());
    for (std::size_t k = 0; k < calls; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        {
            // Made anew for each k, so the calls are numbered from 0 again and the failure set for
            // one round does not carry over to the next.
            HostFunctions functions(host);
            functions.fail_at(static_cast<int>(k));
            // The fault count runs on across calls, so only the difference over this call says
            // anything.
            const std::size_t faults = standin::fault_count();
            const Outcome outcome = run(kind, Call(p, kind, every_output(kind)));
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error_id, host_failure_id) << outcome.error_message;
            // k counts from 0 and the failing call is recorded too: when call 2 fails, exactly 3
            // calls must have been made.
            EXPECT_EQ(functions.calls().size(), k + 1) << "the plug-in went on after the failure";
            EXPECT_EQ(standin::fault_count(), faults) << "freed what the host reclaims";
            EXPECT_EQ(outcome.arrays_after, outcome.arrays_before);
            EXPECT_EQ(outcome.blocks_after, outcome.blocks_before);
        }
        // Outside the inner block, so the host functions set to fail are already gone.
        EXPECT_TRUE(runs_right(p, kind, host));
    }
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, HostFailure, ::testing::ValuesIn(all_kinds()),
                         [](const auto& info) { return name(info.param); });

// Every allocation a call with all its outputs makes (arrays, scratch, the
// host functions' results) failing in turn: an out-of-memory error, nothing
// freed that the host reclaims, nothing left once it has, and the next call
// is right (the same outputs as before the failures).
class OutOfMemory : public ::testing::TestWithParam<Kind> {};

TEST_P(OutOfMemory, AtEveryAllocationLeavesNothingBehind) {
    const Kind kind = GetParam();
    COLLJAC_REQUIRE_BUILT(kind);
    const Problem p = make_problem({1, 2, 1, 1, 2}, 8);
    HostModel host(nonlinear_system());
    std::size_t allocations = 0;
    std::vector<standin::ArrayPtr> expected;
    {
        HostFunctions functions(host);
        const Call call(p, kind, every_output(kind));
        // 0 means that no allocation fails, as the failing ones are numbered from 1. The Call is
        // built before this line, here and in the loop, so that building the arguments is not what
        // gets hit.
        standin::fail_allocation_at(0);
        ASSERT_TRUE(run(kind, call).ok);
        // Read straight after the run, before outputs_of() can add allocations of its own. This
        // number is the upper end of the loop below.
        allocations = standin::allocation_count();
        expected = outputs_of(kind, call);
    }
    ASSERT_GT(allocations, 0u);
    for (std::size_t k = 1; k <= allocations; ++k) {
        SCOPED_TRACE("failing allocation " + std::to_string(k));
        {
            HostFunctions functions(host);
            const Call call(p, kind, every_output(kind));
            standin::fail_allocation_at(k);
            const std::size_t faults = standin::fault_count();
            const Outcome outcome = run(kind, call);
            // Switched off before anything else is done, so that a failure still pending cannot
            // hit the checks or the correct call that follows.
            standin::fail_allocation_at(0);
            EXPECT_FALSE(outcome.ok);
            EXPECT_TRUE(outcome.error_id == name(kind) + ":outOfMemory" || outcome.error_id == "standin:outOfMemory")
                << outcome.error_id << ": " << outcome.error_message;
            EXPECT_EQ(standin::fault_count(), faults) << "freed what the host reclaims";
            EXPECT_EQ(outcome.arrays_after, outcome.arrays_before);
            EXPECT_EQ(outcome.blocks_after, outcome.blocks_before);
        }
        // Passing the outputs saved before the first failure makes this call be compared with them
        // too.
        EXPECT_TRUE(runs_right(p, kind, host, &expected));
    }
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, OutOfMemory, ::testing::ValuesIn(all_kinds()),
                         [](const auto& info) { return name(info.param); });

}  // namespace
}  // namespace colljac_test
