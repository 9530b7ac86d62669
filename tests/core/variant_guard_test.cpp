// A variant that the core cannot build is refused before anything is read
// or written: an "internal" error, never an out-of-bounds read.
#include "core/assembly.h"
#include "core/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using colljac::Boundary;
using colljac::FixedColumn;
using colljac::FunctionsOffered;
using colljac::ParameterDerivative;
using colljac::Phase;
using colljac::RowReach;
using colljac::MatrixDescription;

// Checks the guard check_description from both sides, with reason_of turning a thrown error into
// its reason string. The refusing test rebuilds flip_variant for each row of a table, applies that
// row's change and expects "internal". The accepting test passes three complete descriptions and
// expects no error, the unchanged flip_variant among them, so a refusal in the table comes from
// the row's change and not from its starting point. The pointers the descriptions hold refer to
// these four numbers, which outlive every test.
const double values[4] = {1.0, 2.0, 3.0, 4.0};

// The reason of the error `action` throws, or "" when it throws none.
std::string reason_of(const std::function<void()>& action) {
    // Only the core's own error type is caught. Another exception leaves this function and fails
    // the test, so it cannot pass for an acceptance.
    try {
        action();
    } catch (const colljac::Error& error) {
        return error.reason;
    }
    return "";
}

FixedColumn dense_column() {
    FixedColumn column;
    column.values = values;
    // The count matches the length of the shared array; kind keeps its default.
    column.count = 4;
    return column;
}

// flipmat's variant: what every case below starts from.
MatrixDescription flip_variant() {
    MatrixDescription v;
    v.boundary = Boundary::antiperiodic;
    v.phase = Phase::reference;
    v.phase_reference = values;
    v.phase_weights = values;
    FixedColumn strided;
    strided.kind = FixedColumn::Kind::strided;
    strided.values = values;
    strided.stride = 2;
    // This column already takes one place, which matters to a case that adds more. No bordering
    // row is added here.
    v.add_fixed_column(strided);
    return v;
}

struct Case {
    const char* what;
    std::function<void(MatrixDescription&, FunctionsOffered&)> change;  // from flipmat's variant, no field
};

TEST(VariantGuard, RefusesWhatTheCoreCannotBuild) {
    const Case cases[] = {
        {"a period column without the field at the points", [](MatrixDescription& v, FunctionsOffered&) { v.period_column = true; }},
        {"parameter columns without their derivatives", [](MatrixDescription& v, FunctionsOffered&) { v.parameter_columns = 1; }},
        {"more parameter columns than derivatives",
         [](MatrixDescription& v, FunctionsOffered& offered) {
             // The derivative kind is set so that the count alone is at issue: 2 columns are asked
             // for and 1 derivative is offered.
             v.derivative = ParameterDerivative::active;
             offered.active_count = 1;
             v.parameter_columns = 2;
         }},
        {"trailing columns over two copies of the mesh",
         [](MatrixDescription& v, FunctionsOffered& offered) {
             // The torus boundary and the dropped phase row rule out the two refusals tested next,
             // and 1 column against 1 offered derivative rules out the count. What remains is the
             // trailing column beside two copies.
             v.boundary = Boundary::torus;
             v.phase = Phase::none;
             v.copies = 2;
             v.derivative = ParameterDerivative::active;
             offered.active_count = 1;
             v.parameter_columns = 1;
         }},
        {"a phase row over two copies of the mesh",
         [](MatrixDescription& v, FunctionsOffered&) {
             // The phase stays at the reference phase set by flip_variant, now with a boundary
             // that does allow two copies.
             v.boundary = Boundary::torus;
             v.copies = 2;
         }},
        {"two copies without the torus boundary", [](MatrixDescription& v, FunctionsOffered&) { v.copies = 2; }},
        {"three copies", [](MatrixDescription& v, FunctionsOffered&) { v.copies = 3; }},
        {"a reference phase without its reference", [](MatrixDescription& v, FunctionsOffered&) { v.phase_reference = nullptr; }},
        {"a phase row without weights", [](MatrixDescription& v, FunctionsOffered&) { v.phase_weights = nullptr; }},
        {"a bordering row without values",
         [](MatrixDescription& v, FunctionsOffered&) { v.add_row(nullptr, RowReach::state_columns); }},
        {"the field without the parameter values", [](MatrixDescription& v, FunctionsOffered&) { v.field_at_points = true; }},
        {"a fourth bordering row",
         [](MatrixDescription& v, FunctionsOffered&) {
             // The starting variant has no bordering row, so the fourth pass of the loop is the
             // one that exceeds the limit.
             for (int b = 0; b < 4; ++b) v.add_row(values, RowReach::state_columns);
         }},
        {"a third fixed column",
         [](MatrixDescription& v, FunctionsOffered&) {
             // Together with the strided column of flip_variant, these two make three.
             v.add_fixed_column(dense_column());
             v.add_fixed_column(dense_column());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reason_of([&] {
                      // Both objects are built inside the lambda, so one row's change cannot leak
                      // into the next.
                      MatrixDescription v = flip_variant();
                      FunctionsOffered offered;
                      c.change(v, offered);
                      colljac::check_description(v, offered);
                  }),
                  "internal");
    }
}

TEST(VariantGuard, AcceptsTheVariantsOfThePlugins) {
    FunctionsOffered offered;
    offered.active_count = 2;
    EXPECT_EQ(reason_of([&] { colljac::check_description(flip_variant(), offered); }), "");

    MatrixDescription torus;
    torus.boundary = Boundary::torus;
    torus.copies = 2;
    // Two rows and two fixed columns over two copies: one more fixed column, or two more rows,
    // would reach a count refused above.
    torus.add_row(values, RowReach::state_columns);
    torus.add_row(values, RowReach::state_columns);
    torus.add_fixed_column(dense_column());
    torus.add_fixed_column(dense_column());
    EXPECT_EQ(reason_of([&] { colljac::check_description(torus, offered); }), "");

    MatrixDescription wide;  // no field: the period column is refused, the parameter columns are not
    wide.derivative = ParameterDerivative::active;
    // Exactly as many columns as derivatives offered, the largest number that the count rule lets
    // through.
    wide.parameter_columns = 2;
    EXPECT_EQ(reason_of([&] { colljac::check_description(wide, offered); }), "");
}

}  // namespace
