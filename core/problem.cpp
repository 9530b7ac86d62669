/*
 * Gathers what the assembly needs from the positional inputs and the record. read_problem comes
 * first, as its mesh sets the lengths that the phase weights and the strided columns are checked
 * against. The remaining readers are called for the values a particular system uses.
 */
#include "core/problem.h"

namespace colljac {

// Optional host values are read only when `uses` asks for them; otherwise their fields in `calls`
// keep their defaults.
Problem read_problem(const Inputs& inputs, const InputPositions& at, const Record& record,
                     Uses uses) {
    Problem problem;
    problem.mesh = read_mesh(record, read_value(inputs, at.state_values, "state_values"));
    problem.active = read_parameter_numbers(record.field(11, "active_params"), "active_params",
                                            "badActiveParams");
    HostCalls& calls = problem.calls;
    calls.system_ref = read_value(inputs, at.system_ref, "system_ref");
    calls.param_list = read_value(inputs, at.param_list, "param_list");
    calls.jacobian_ref = read_value(inputs, at.jacobian_ref, "jacobian_ref");
    if (uses.param_values) {
        calls.param_values = read_value(inputs, at.param_values, "param_values");
        // The pointer is not kept: the call serves to check the value, which is passed on as the
        // host array itself.
        read_doubles(calls.param_values, "param_values", 0);
    }
    if (uses.param_jacobian_ref)
        calls.param_jacobian_ref = read_value(inputs, at.param_jacobian_ref, "param_jacobian_ref");
    // Borrowed from problem.active, so it is valid only as long as that storage lives.
    calls.active = problem.active.data();
    calls.active_count = problem.active.size();
    return problem;
}

const double* read_phase_weights(const Record& record, const Mesh& mesh) {
    return record.doubles(41, "phase_weights", mesh.columns_per_interval());
}

double read_period_value(const Inputs& inputs, const InputPositions& at) {
    return read_first(read_value(inputs, at.period_value, "period_value"), "period_value");
}

double read_stored_period(const Record& record) {
    return read_first(record.field(31, "stored_period"), "stored_period");
}

}  // namespace colljac

namespace colljac {

FixedColumn read_strided_column(const Record& record, int number, const char* name,
                                const Mesh& mesh) {
    FixedColumn column;
    column.kind = FixedColumn::Kind::strided;
    column.stride = record.count(34, "border_stride", 0);
    const host::Array values = record.field(number, name);
    column.values = read_doubles(values, name, 0);
    // Interval i reads values i·stride … i·stride + m·n − 1; the boundary
    // rows read N·stride … N·stride + n − 1. A short stride makes the
    // intervals the farthest reach.
    std::int64_t needed = checked_add(checked_multiply(mesh.N, column.stride), mesh.n);
    // With N = 3, n = 2, m·n = 4 and stride 6, the boundary rows reach farthest, 3·6 + 2 = 20
    // against 16; with stride 1 the last interval does, 2 + 4 = 6 against 5. Without intervals
    // only the n boundary values are needed.
    if (mesh.N > 0) {
        const std::int64_t last_interval = checked_add(
            checked_multiply(mesh.N - 1, column.stride), mesh.rows_per_interval());
        if (last_interval > needed) needed = last_interval;
    }
    // The checked arithmetic above keeps an overflow from wrapping to a small `needed` that would
    // pass here.
    if (static_cast<std::uint64_t>(values.count()) < static_cast<std::uint64_t>(needed))
        fail("badStride",
             "%s holds %zu values; with border_stride %lld, %lld intervals and dim %lld it must hold %lld",
             name, values.count(), static_cast<long long>(column.stride),
             static_cast<long long>(mesh.N), static_cast<long long>(mesh.n),
             static_cast<long long>(needed));
    return column;
}

// Sets count and leaves stride at its default, the reverse of the strided form, so `kind` must be
// consulted before either is used.
FixedColumn read_dense_column(const Record& record, int number, const char* name,
                              std::int64_t count) {
    FixedColumn column;
    column.kind = FixedColumn::Kind::dense;
    column.values = record.doubles(number, name, count);
    column.count = count;
    return column;
}

}  // namespace colljac
