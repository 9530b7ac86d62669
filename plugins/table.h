// The plug-ins, one row each: the name, the inputs read by position (each
// with its form and length), where the ProblemRecord and the options
// structure sit, the record fields read beyond the mesh, the host functions
// called and the outputs. The plug-in files take their reading of the call
// from their row (core/problem.h); the test tools (tests/support/plugins.*),
// the soak test, the fuzz targets and the benchmarks take their knowledge of
// every plug-in from the same rows. Nothing here depends on the host.
#pragma once

#include "core/record_fields.h"

#include <cstdint>

namespace colljac::table {

// A constant list of rows' entries, from an array of static storage.
template <typename T>
struct List {
    const T* items = nullptr;
    int size = 0;
    constexpr List() = default;
    template <int count>
    constexpr List(const T (&array)[count]) : items(array), size(count) {}
    constexpr const T* begin() const { return items; }
    constexpr const T* end() const { return items + size; }
};

// The inputs a plug-in may read by position (the ProblemRecord and the
// options have their own columns).
enum class Input {
    system_ref,          // passed to the host functions untouched
    state_values,        // the G mesh-point values of the state
    param_values,        // the parameter values, each its own argument of "feval"
    period_value,        // T
    torus_coefficient,   // κ of the torus boundary rows
    param_list,          // passed to the host functions untouched
    jacobian_ref,        // the "cjac" function
    param_jacobian_ref,  // the "cjacp" or "cjacbr" function
};

// How a value is read.
enum class Form {
    any,         // any host value: only its presence matters
    count,       // first value truncated toward zero, at least `minimum`, within 32 bits
    doubles,     // real dense doubles, at least `length` values
    matrix,      // real dense doubles (or real sparse where the row allows), exactly rows x columns
    strided,     // real dense doubles, as far as the stride reaches: N·border_stride + n
                 // values, or (N − 1)·border_stride + m·n if that is more
    parameters,  // real dense doubles, every entry within 32 bits after truncation
};

// How long a `doubles` value must be, or the shape of a `matrix` value, in
// the sizes of the mesh: n, N, m, G = (N·m + 1)·n, R = N·m·n.
enum class Length { none, one, any, N, G, G1, G2, GR, phase, basis_values, basis_derivatives };

// When the value is read: always, or only for a = 1 / a ≠ 1 active parameters.
enum class When { always, single_active, other_active };

struct InputRead {
    Input input;
    int position;  // 0-based
    const char* name;
    Form form;
    Length length = Length::none;
    When when = When::always;
};

struct FieldRead {
    RecordField field;
    Form form;
    Length length = Length::none;
    When when = When::always;
    std::int64_t minimum = 0;  // counts
    const char* reason = "";   // parameters: the reason of a bad entry
    bool single = false;       // parameters: exactly one entry required
};

// What a call returns.
enum class Output {
    sparse_matrix,  // the one output: a real sparse matrix
    multipliers,    // a complex n × 1 column, and optionally the real n × n monodromy matrix
};

// The rows and columns of a sparse matrix output, in the sizes of the mesh
// and a, the number of active parameters.
struct Shape {
    bool mesh_twice = false;  // the unknowns are G + R (the mesh laid out twice), else G
    int extra_rows = 0;
    int extra_columns = 0;
    // a further columns, one per active parameter; with `cycle_rule`, a = 1
    // takes two columns (the period and the parameter) and a ≠ 1 takes a.
    bool active_columns = false;
    bool cycle_rule = false;
};

struct PluginRow {
    const char* name;
    int required_inputs;   // fewer is "nargin"
    int record_position;   // the ProblemRecord input, 0-based
    int options_position;  // the optional options structure, 0-based
    List<InputRead> inputs;
    List<FieldRead> fields;  // read beyond the mesh fields, which every row reads
    bool sparse_basis_derivatives;  // basis_derivatives may be real sparse
    List<const char*> host_functions;
    Output output;
    int output_limit;  // the most outputs a call may request
    Shape shape;       // of the sparse matrix output
};

// The mesh and the collocation basis, which every plug-in reads (in this
// order, after its record).
inline constexpr FieldRead mesh_fields[] = {
    {field::dim, Form::count, Length::none, When::always, 1},
    {field::active_params, Form::parameters, Length::any, When::always, 0, "badActiveParams"},
    {field::mesh_intervals, Form::count, Length::none, When::always, 0},
    {field::colloc_points, Form::count, Length::none, When::always, 1},
    {field::time_points, Form::count, Length::none, When::always, 1},
    {field::coord_count, Form::count, Length::none, When::always, 1},
    {field::interval_widths, Form::doubles, Length::N},
    {field::basis_values, Form::matrix, Length::basis_values},
    {field::basis_derivatives, Form::matrix, Length::basis_derivatives},
};

namespace rows {

// ---- inputs ------------------------------------------------------------------

// The cycle system's inputs: the period always, or by the cycle rule.
inline constexpr InputRead cycle_inputs[] = {
    {Input::system_ref, 0, "system_ref", Form::any},
    {Input::state_values, 1, "state_values", Form::doubles, Length::G},
    {Input::param_values, 2, "param_values", Form::doubles, Length::any},
    {Input::period_value, 3, "period_value", Form::doubles, Length::one},
    {Input::param_list, 7, "param_list", Form::any},
    {Input::jacobian_ref, 8, "jacobian_ref", Form::any},
    {Input::param_jacobian_ref, 10, "param_jacobian_ref", Form::any},
};
inline constexpr InputRead cycle_rule_inputs[] = {
    {Input::system_ref, 0, "system_ref", Form::any},
    {Input::state_values, 1, "state_values", Form::doubles, Length::G},
    {Input::param_values, 2, "param_values", Form::doubles, Length::any},
    {Input::period_value, 3, "period_value", Form::doubles, Length::one, When::single_active},
    {Input::param_list, 7, "param_list", Form::any},
    {Input::jacobian_ref, 8, "jacobian_ref", Form::any},
    {Input::param_jacobian_ref, 10, "param_jacobian_ref", Form::any},
};
inline constexpr InputRead fold_inputs[] = {
    {Input::system_ref, 0, "system_ref", Form::any},
    {Input::state_values, 1, "state_values", Form::doubles, Length::G},
    {Input::param_values, 2, "param_values", Form::doubles, Length::any},
    {Input::period_value, 3, "period_value", Form::doubles, Length::one},
    {Input::param_list, 7, "param_list", Form::any},
    {Input::jacobian_ref, 8, "jacobian_ref", Form::any},
};
// Only "cjac" at the collocation points.
inline constexpr InputRead jacobian_inputs[] = {
    {Input::system_ref, 0, "system_ref", Form::any},
    {Input::state_values, 1, "state_values", Form::doubles, Length::G},
    {Input::period_value, 3, "period_value", Form::doubles, Length::one},
    {Input::param_list, 7, "param_list", Form::any},
    {Input::jacobian_ref, 8, "jacobian_ref", Form::any},
};
inline constexpr InputRead jacobian_cycle_rule_inputs[] = {
    {Input::system_ref, 0, "system_ref", Form::any},
    {Input::state_values, 1, "state_values", Form::doubles, Length::G},
    {Input::period_value, 3, "period_value", Form::doubles, Length::one, When::single_active},
    {Input::param_list, 7, "param_list", Form::any},
    {Input::jacobian_ref, 8, "jacobian_ref", Form::any},
};
inline constexpr InputRead torus_inputs[] = {
    {Input::system_ref, 0, "system_ref", Form::any},
    {Input::state_values, 1, "state_values", Form::doubles, Length::G},
    {Input::period_value, 3, "period_value", Form::doubles, Length::one},
    {Input::torus_coefficient, 4, "torus_coefficient", Form::doubles, Length::one},
    {Input::param_list, 8, "param_list", Form::any},
    {Input::jacobian_ref, 9, "jacobian_ref", Form::any},
};

// ---- record fields beyond the mesh ---------------------------------------------

inline constexpr FieldRead cyclemat_fields[] = {
    {field::ref_derivative, Form::doubles, Length::G},
    {field::stored_period, Form::doubles, Length::one, When::other_active},
    {field::phase_weights, Form::doubles, Length::phase},
};
inline constexpr FieldRead cyclemat_wide_fields[] = {
    {field::ref_derivative, Form::doubles, Length::G},
    {field::phase_weights, Form::doubles, Length::phase},
};
inline constexpr FieldRead foldmat_fields[] = {
    {field::phase_weights, Form::doubles, Length::phase},
    {field::fold_border_row, Form::doubles, Length::G1},
    {field::fold_border_column, Form::doubles, Length::G1},
};
inline constexpr FieldRead flipmat_fields[] = {
    {field::phase_weights, Form::doubles, Length::phase},
    {field::border_stride, Form::count, Length::none, When::always, 0},
    {field::flip_border_column, Form::strided},
    {field::flip_border_ref, Form::doubles, Length::G},
};
inline constexpr FieldRead torusmat_fields[] = {
    {field::torus_border_column, Form::doubles, Length::GR},
    {field::torus_border_column2, Form::doubles, Length::GR},
    {field::torus_border_row, Form::doubles, Length::GR},
    {field::torus_border_row2, Form::doubles, Length::GR},
};
inline constexpr FieldRead branchmat_fields[] = {
    {field::stored_period, Form::doubles, Length::one, When::other_active},
    {field::border_stride, Form::count, Length::none, When::always, 0},
    {field::branch_border_column, Form::strided},
    {field::branch_border_row, Form::doubles, Length::G},
};
inline constexpr FieldRead branchmat_full_fields[] = {
    {field::ref_derivative, Form::doubles, Length::G},
    {field::phase_weights, Form::doubles, Length::phase},
    {field::branch_border_column, Form::doubles, Length::G1},
    {field::branch_border_row, Form::doubles, Length::G2},
    {field::branch_border_row2, Form::doubles, Length::G2},
    {field::branch_params, Form::parameters, Length::any, When::always, 0, "branchParams", true},
};

// ---- host functions --------------------------------------------------------------

inline constexpr const char* cycle_functions[] = {"feval", "cjac", "cjacp"};
inline constexpr const char* fold_functions[] = {"feval", "cjac"};
inline constexpr const char* jacobian_functions[] = {"cjac"};
inline constexpr const char* branch_functions[] = {"feval", "cjac", "cjacbr"};

}  // namespace rows

// The rows, in the order of the plug-ins' kinds in the test tools.
inline constexpr PluginRow cyclemat{
    "cyclemat", 11, 6, 11, rows::cycle_rule_inputs, rows::cyclemat_fields, true, rows::cycle_functions,
    Output::sparse_matrix, 1, {false, 1, 0, true, true}};
inline constexpr PluginRow cyclemat_wide{
    "cyclemat_wide", 11, 6, 11, rows::cycle_inputs, rows::cyclemat_wide_fields, true, rows::cycle_functions,
    Output::sparse_matrix, 1, {false, 1, 1, true, false}};
inline constexpr PluginRow foldmat{
    "foldmat", 9, 6, 9, rows::fold_inputs, rows::foldmat_fields, true, rows::fold_functions,
    Output::sparse_matrix, 1, {false, 2, 2}};
inline constexpr PluginRow flipmat{
    "flipmat", 9, 6, 9, rows::jacobian_inputs, rows::flipmat_fields, true, rows::jacobian_functions,
    Output::sparse_matrix, 1, {false, 1, 1}};
inline constexpr PluginRow torusmat{
    "torusmat", 10, 7, 10, rows::torus_inputs, rows::torusmat_fields, true, rows::jacobian_functions,
    Output::sparse_matrix, 1, {true, 2, 2}};
inline constexpr PluginRow branchmat{
    "branchmat", 9, 6, 9, rows::jacobian_cycle_rule_inputs, rows::branchmat_fields, true,
    rows::jacobian_functions, Output::sparse_matrix, 1, {false, 1, 1}};
inline constexpr PluginRow branchmat_full{
    "branchmat_full", 11, 6, 11, rows::cycle_inputs, rows::branchmat_full_fields, true, rows::branch_functions,
    Output::sparse_matrix, 1, {false, 3, 3}};
// The Floquet multipliers from the collocation blocks of the variational
// equation: "cjac" only, flipmat's inputs, no field beyond the mesh, and
// basis_derivatives dense.
inline constexpr PluginRow cyclemult{
    "cyclemult", 9, 6, 9, rows::jacobian_inputs, List<FieldRead>{}, false, rows::jacobian_functions,
    Output::multipliers, 2, {}};

inline constexpr const PluginRow* all_rows[] = {&cyclemat, &cyclemat_wide, &foldmat,   &flipmat,
                                                &torusmat, &branchmat,     &branchmat_full, &cyclemult};

// The position of `input` in the row's call, or -1 when the row does not read it.
constexpr int position_of(const PluginRow& row, Input input) {
    for (const InputRead& read : row.inputs)
        if (read.input == input) return read.position;
    return -1;
}

constexpr bool reads(const PluginRow& row, Input input) { return position_of(row, input) >= 0; }

// The row's read of `f` beyond the mesh fields, or null.
constexpr const FieldRead* own_field(const PluginRow& row, RecordField f) {
    for (const FieldRead& read : row.fields)
        if (read.field.number == f.number) return &read;
    return nullptr;
}

// The least value of the mesh count `f` (a count of mesh_fields).
constexpr std::int64_t least_mesh_count(RecordField f) {
    for (const FieldRead& read : mesh_fields)
        if (read.field.number == f.number && read.form == Form::count) return read.minimum;
    return -1;
}

// The cycle rule for the period: period_value for one active parameter,
// stored_period otherwise.
constexpr bool period_by_cycle_rule(const PluginRow& row) {
    const FieldRead* stored = own_field(row, field::stored_period);
    return stored != nullptr && stored->when == When::other_active;
}

}  // namespace colljac::table
