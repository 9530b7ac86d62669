/*
 * Turns a Problem into the host arrays a plug-in call receives. Inputs and record fields follow
 * the same scheme: a map from number to Maker is filled with defaults, the Overrides replace
 * entries in it, and arrays are made from what remains. Overrides must therefore be applied after
 * the defaults and before the making. The Call keeps the finished arrays, and inputs() lends out
 * plain pointers to them.
 */
#include "support/inputs.h"

#include "reference/reference.h"

#include <algorithm>

namespace colljac_test {

Layout layout(Kind kind) {
    auto at = [kind](const char* input) { return input_position(kind, input); };
    // The values fill Layout by position, so this order has to match the order of its members.
    return {at("state_values"), at("param_values"), at("period_value"), at("torus_coefficient"),
            record_position(kind), at("param_list"), at("jacobian_ref"), at("param_jacobian_ref")};
}

namespace {

// The record: every field any plug-in reads, whichever plug-in is called,
// so that reading a field of another plug-in's layout would show.
standin::ArrayPtr record(const Problem& pr, const Overrides& o) {
    // A replacement record ends the work here, so no default field is built.
    if (o.record) return o.record();
    std::map<int, Maker> fields;
    auto put = [&](colljac::RecordField f, std::vector<double> values) {
        // The Maker holds its own copy of the values, since it runs after this helper has
        // returned.
        fields[f.number] = [values] { return standin::column(values); };
    };
    auto put_scalar = [&](colljac::RecordField f, double value) {
        fields[f.number] = [value] { return standin::scalar(value); };
    };
    put_scalar(field::dim, pr.n);
    put(field::active_params, pr.active_params);
    put_scalar(field::mesh_intervals, pr.N);
    put_scalar(field::colloc_points, pr.m);
    put_scalar(field::time_points, pr.P());
    put_scalar(field::coord_count, pr.G());
    put(field::interval_widths, pr.widths);
    put(field::ref_derivative, pr.ref_derivative);
    {
        const std::vector<double> v = pr.basis_values;
        const std::size_t m = pr.m;
        fields[field::basis_values.number] = [v, m] { return standin::matrix(m + 1, m, v); };
    }
    put_scalar(field::stored_period, pr.stored_period);
    put_scalar(field::border_stride, pr.border_stride);
    {
        const std::vector<double> v = pr.basis_derivatives;
        // With n = 2 and m = 4 this is an 8 x 10 matrix, matching the column-major layout of
        // basis_derivatives.
        const std::size_t rows = pr.m * pr.n, columns = (pr.m + 1) * pr.n;
        fields[field::basis_derivatives.number] = [v, rows, columns] { return standin::matrix(rows, columns, v); };
    }
    put(field::phase_weights, pr.phase_weights);
    put(field::flip_border_column, pr.flip_border_column);
    put(field::flip_border_ref, pr.flip_border_ref);
    put(field::branch_border_column, pr.branch_border_column);
    put(field::branch_border_row, pr.branch_border_row);
    put(field::branch_border_row2, pr.branch_border_row2);
    put(field::fold_border_row, pr.fold_border_row);
    put(field::fold_border_column, pr.fold_border_column);
    put(field::torus_border_column, pr.torus_border_column);
    put(field::torus_border_column2, pr.torus_border_column2);
    put(field::torus_border_row, pr.torus_border_row);
    put(field::torus_border_row2, pr.torus_border_row2);
    put(field::branch_params, pr.branch_params);
    // A field no plug-in reads holds a character array: a misread shows.
    constexpr int unread_field = 22;
    fields[unread_field] = [] { return standin::char_array("unused"); };
    // An empty Maker also replaces the default, and the loop below then leaves that field unset.
    for (const auto& [number, maker] : o.fields) fields[number] = maker;

    standin::ArrayPtr s = standin::structure(o.record_fields);
    // A reduced field count drops the higher numbers: with record_fields = 10, fields 0 to 9 can
    // be set and the rest are passed over.
    for (const auto& [number, maker] : fields)
        if (number < o.record_fields && maker) standin::set_field(s.get(), number, maker());
    return s;
}

}  // namespace

Call::Call(const Problem& pr, Kind kind, const Overrides& o) : outputs_(o.outputs) {
    const Layout l = layout(kind);
    const int count = o.input_count.value_or(input_count(kind));
    // Positions no plug-in of this kind reads hold a character array.
    std::map<int, Maker> inputs;
    int positions = 0;
    // Covers the longest input list of any kind, so raising input_count for a shorter one supplies
    // character arrays in the added positions. Beyond this range the inputs are null.
    for (Kind k : all_kinds()) positions = std::max(positions, input_count(k));
    for (int position = 0; position < positions; ++position)
        inputs[position] = [] { return standin::char_array("unused"); };
    inputs[0] = [] { return standin::opaque(system_ref_name); };
    {
        const std::vector<double> state = pr.state;
        inputs[l.state_values] = [state] { return standin::column(state); };
    }
    // A kind without this input has position -1, which must not become a key of the map.
    if (l.param_values >= 0) {
        const std::vector<double> params = pr.params;
        inputs[l.param_values] = [params] { return standin::column(params); };
    }
    {
        const double T = pr.period_value;
        inputs[l.period_value] = [T] { return standin::scalar(T); };
    }
    if (l.torus_coefficient >= 0) {
        const double kappa = pr.torus_coefficient;
        inputs[l.torus_coefficient] = [kappa] { return standin::scalar(kappa); };
    }
    {
        const std::vector<double> params = pr.params;
        // The parameter list carries the same values as param_values, which some kinds do not
        // take.
        inputs[l.param_list] = [params] { return standin::column(params); };
    }
    inputs[l.jacobian_ref] = [] { return standin::opaque(jacobian_ref_name); };
    if (l.param_jacobian_ref >= 0) inputs[l.param_jacobian_ref] = [] { return standin::opaque(param_jacobian_ref_name); };
    // Comes after the defaults so that a case has the last word on a position, including an empty
    // Maker to force a null.
    for (const auto& [position, maker] : o.inputs) inputs[position] = maker;

    for (int position = 0; position < count; ++position) {
        // An override of the record's position wins over o.record and o.fields, because record()
        // is then not called.
        if (position == l.record && !o.inputs.count(position)) {
            arrays_.push_back(record(pr, o));
            continue;
        }
        auto found = inputs.find(position);
        if (found == inputs.end() || !found->second) {
            // The null keeps its slot, so the inputs after it stay at their positions.
            arrays_.push_back(nullptr);
            continue;
        }
        arrays_.push_back(found->second());
    }
}

// The pointers are borrowed from arrays_, so the Call has to outlive their use. Null inputs come
// out as null pointers.
std::vector<const mxArray*> Call::inputs() const {
    std::vector<const mxArray*> v;
    for (const auto& a : arrays_) v.push_back(a.get());
    return v;
}

}  // namespace colljac_test
