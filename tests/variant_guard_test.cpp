// A variant that the core cannot build is refused before anything is read
// or written: an "internal" error, never an out-of-bounds read.
#include "core/assembly.h"
#include "host/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using colljac::Boundary;
using colljac::FixedColumn;
using colljac::HostCalls;
using colljac::ParameterDerivative;
using colljac::Phase;
using colljac::RowReach;
using colljac::Variant;

// Stands in for every vector a variant points to. It lives at namespace scope so that the pointers
// stay valid after the helpers below return.
const double values[4] = {1.0, 2.0, 3.0, 4.0};

// The reason of the error `action` throws, or "" when it throws none.
std::string reason_of(const std::function<void()>& action) {
    // Only colljac::Error is turned into a reason; another exception type passes through and fails
    // the test instead of counting as a refusal.
    try {
        action();
    } catch (const colljac::Error& error) {
        return error.reason;
    }
    return "";
}

// The kind keeps its default here; count matches the four entries of values.
FixedColumn dense_column() {
    FixedColumn column;
    column.values = values;
    column.count = 4;
    return column;
}

// flipmat's variant: what every case below starts from.
Variant flip_variant() {
    // Has to be acceptable as it stands, otherwise a refusal below would say nothing about the
    // change made to it; the second test checks that. It already holds one fixed column and a
    // phase row with both of its vectors, which the cases build on.
    Variant v;
    v.boundary = Boundary::antiperiodic;
    v.phase = Phase::reference;
    v.phase_reference = values;
    v.phase_weights = values;
    FixedColumn strided;
    strided.kind = FixedColumn::Kind::strided;
    strided.values = values;
    strided.stride = 2;
    v.add_fixed_column(strided);
    return v;
}

// One departure from the flip variant. The host calls are passed too, because some departures only
// show in how the variant and the active count relate.
struct Case {
    const char* what;
    std::function<void(Variant&, HostCalls&)> change;
};

TEST(VariantGuard, RefusesWhatTheCoreCannotBuild) {
    const Case cases[] = {
        {"a period column without the field at the points", [](Variant& v, HostCalls&) { v.period_column = true; }},
        {"parameter columns without their derivatives", [](Variant& v, HostCalls&) { v.parameter_columns = 1; }},
        {"more parameter columns than derivatives",
         [](Variant& v, HostCalls& calls) {
             // Derivatives are supplied here, so what remains to refuse is the count: two columns
             // against one active parameter.
             v.derivative = ParameterDerivative::active;
             calls.active_count = 1;
             v.parameter_columns = 2;
         }},
        {"trailing columns over two copies of the mesh",
         [](Variant& v, HostCalls& calls) {
             // The torus boundary goes with two copies, the phase row is dropped and the one
             // parameter column has its derivative, which leaves the trailing column itself as the
             // reason.
             v.boundary = Boundary::torus;
             v.phase = Phase::none;
             v.copies = 2;
             v.derivative = ParameterDerivative::active;
             calls.active_count = 1;
             v.parameter_columns = 1;
         }},
        {"a phase row over two copies of the mesh",
         [](Variant& v, HostCalls&) {
             // The phase is left as the flip variant set it, so the phase row is what clashes with
             // the copies.
             v.boundary = Boundary::torus;
             v.copies = 2;
         }},
        {"two copies without the torus boundary", [](Variant& v, HostCalls&) { v.copies = 2; }},
        {"three copies", [](Variant& v, HostCalls&) { v.copies = 3; }},
        {"a reference phase without its reference", [](Variant& v, HostCalls&) { v.phase_reference = nullptr; }},
        {"a phase row without weights", [](Variant& v, HostCalls&) { v.phase_weights = nullptr; }},
        {"a bordering row without values",
         [](Variant& v, HostCalls&) { v.add_row(nullptr, RowReach::state_columns); }},
        {"the field without the parameter values", [](Variant& v, HostCalls&) { v.field_at_points = true; }},
        {"a fourth bordering row",
         [](Variant& v, HostCalls&) {
             for (int b = 0; b < 4; ++b) v.add_row(values, RowReach::state_columns);
         }},
        {"a third fixed column",
         [](Variant& v, HostCalls&) {
             // The flip variant brings one column already, so these two make three.
             v.add_fixed_column(dense_column());
             v.add_fixed_column(dense_column());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh variant and fresh host calls, so no change leaks into the next.
        // The change runs inside the guarded action as well: a refusal counts whether it is thrown
        // while the variant is being filled or by check_variant.
        EXPECT_EQ(reason_of([&] {
                      Variant v = flip_variant();
                      HostCalls calls;
                      c.change(v, calls);
                      colljac::check_variant(v, calls);
                  }),
                  "internal");
    }
}

TEST(VariantGuard, AcceptsTheVariantsOfThePlugins) {
    HostCalls calls;
    // Shared by the three variants below; the last one needs it, as its two parameter columns must
    // not exceed the active count.
    calls.active_count = 2;
    EXPECT_EQ(reason_of([&] { colljac::check_variant(flip_variant(), calls); }), "");

    // Built from a default variant, with two bordering rows and two fixed columns: the accepted
    // counterpart to the refused cases with two copies.
    Variant torus;
    torus.boundary = Boundary::torus;
    torus.copies = 2;
    torus.add_row(values, RowReach::state_columns);
    torus.add_row(values, RowReach::state_columns);
    torus.add_fixed_column(dense_column());
    torus.add_fixed_column(dense_column());
    EXPECT_EQ(reason_of([&] { colljac::check_variant(torus, calls); }), "");

    Variant wide;  // no field: the period column is refused, the parameter columns are not
    wide.derivative = ParameterDerivative::active;
    wide.parameter_columns = 2;
    EXPECT_EQ(reason_of([&] { colljac::check_variant(wide, calls); }), "");
}

}  // namespace
