/*
 * Turns the inputs of one call into checked data that the column builders and the matrix assembly
 * can use. The constructor works in a fixed order: input count, record, mesh, active parameters,
 * function arguments, options. Later calls use the stored mesh and record and check just the extra
 * fields they ask for. The object keeps references to the inputs and the table row, and pointers
 * into the host's arrays, so these must outlive it.
 */
#include "gateway/problem.h"

namespace colljac {

namespace {

// Lets the input count be checked inside the initializer list, before record_ reads an input by
// position.
const Inputs& checked(const Inputs& inputs, int required) {
    require_inputs(inputs, required);
    return inputs;
}

}  // namespace

Problem::Problem(const Inputs& inputs, const table::PluginRow& row)
    : inputs_(checked(inputs, row.required_inputs)), row_(row), record_(inputs, row.record_position) {
    using table::Input;
    mesh_ = read_mesh(record_, input(Input::state_values, "state_values"));
    // A row that cannot take sparse derivatives stops here, before anything uses the dense
    // pointer, which read_mesh leaves null for sparse input.
    if (!row.sparse_basis_derivatives && mesh_.derivatives_sparse())
        fail("wrongClass", "%s must be a real dense double array here; it is sparse", field::basis_derivatives.name);
    active_ = read_parameter_numbers(record_.field(field::active_params), field::active_params.name,
                                     "badActiveParams");
    calls_.system_ref = input(Input::system_ref, "system_ref");
    calls_.param_list = input(Input::param_list, "param_list");
    calls_.jacobian_ref = input(Input::jacobian_ref, "jacobian_ref");
    if (table::reads(row, Input::param_values)) {  // "feval" at some point
        calls_.param_values = input(Input::param_values, "param_values");
        // A minimum of 0 checks presence and class but not length; an empty array passes and adds
        // no parameter arguments to "feval".
        read_doubles(calls_.param_values, "param_values", 0);
    }
    if (table::reads(row, Input::param_jacobian_ref))  // "cjacp" or "cjacbr"
        calls_.param_jacobian_ref = input(Input::param_jacobian_ref, "param_jacobian_ref");
    // calls_ borrows the storage of active_, so this must follow the read above, and active_ must
    // not be replaced afterwards.
    calls_.active = active_.data();
    calls_.active_count = active_.size();
    options_ = read_options(inputs, row.options_position);
}

double Problem::period() const {
    // Under the cycle rule, two active parameters take the period from the record; one active
    // parameter, or a row without the rule, takes it from the input.
    if (table::period_by_cycle_rule(row_) && active_count() != 1) return stored_period();
    return period_value();
}

const double* Problem::phase_weights() const {
    return record_.doubles(field::phase_weights, mesh_.columns_per_interval());
}

double Problem::period_value() const {
    return read_first(input(table::Input::period_value, "period_value"), "period_value");
}

double Problem::stored_period() const {
    return read_first(record_.field(field::stored_period), field::stored_period.name);
}

FixedColumn Problem::strided_column(RecordField field) const {
    const char* const name = field.name;
    FixedColumn column;
    column.kind = FixedColumn::Kind::strided;
    column.stride = record_.count(field::border_stride, 0);
    const host::Array values = record_.field(field);
    column.values = read_doubles(values, name, 0);
    // Interval i reads values i·stride … i·stride + m·n − 1; the boundary
    // rows read N·stride … N·stride + n − 1. A short stride makes the
    // intervals the farthest reach.
    std::int64_t needed = checked_add(checked_multiply(mesh_.N, column.stride), mesh_.n);
    // With N = 2, stride 1, m·n = 4 and n = 2, the boundary rows need 2·1 + 2 = 4 values but the
    // last interval needs 1·1 + 4 = 5, so 5 is required. With N = 0 there is no last interval to
    // compare.
    if (mesh_.N > 0) {
        const std::int64_t last_interval = checked_add(
            checked_multiply(mesh_.N - 1, column.stride), mesh_.rows_per_interval());
        if (last_interval > needed) needed = last_interval;
    }
    if (static_cast<std::uint64_t>(values.count()) < static_cast<std::uint64_t>(needed))
        fail("badStride",
             "%s holds %zu values; with border_stride %lld, %lld intervals and dim %lld it must hold %lld",
             name, values.count(), static_cast<long long>(column.stride),
             static_cast<long long>(mesh_.N), static_cast<long long>(mesh_.n),
             static_cast<long long>(needed));
    return column;
}

FixedColumn Problem::dense_column(RecordField field, std::int64_t count) const {
    FixedColumn column;
    column.kind = FixedColumn::Kind::dense;
    column.values = record_.doubles(field, count);
    column.count = count;
    return column;
}

MatrixDescription cycle_system(const Problem& problem) {
    MatrixDescription description;
    description.field_at_points = true;
    description.derivative = ParameterDerivative::active;
    description.phase = Phase::reference;
    description.phase_reference = problem.doubles(field::ref_derivative, problem.mesh().G);
    description.phase_weights = problem.phase_weights();
    return description;
}

}  // namespace colljac
