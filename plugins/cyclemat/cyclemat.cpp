// cyclemat: the Jacobian of the cycle system (collocation equations,
// periodic boundary rows, integral phase row) in the state and
//   a = 1: the period and the one active parameter, (G + 1) × (G + 2);
//   a ≠ 1: the a active parameters at a fixed period, (G + 1) × (G + a).
#include "core/problem.h"

namespace colljac {

const char* const plugin::name = "cyclemat";

host::RawArray* plugin::build(const Inputs& inputs) {
    const InputPositions at;
    require_inputs(inputs, 11);
    const Record record(inputs, at.record);
    const Problem problem = read_problem(inputs, at, record, {true, true});
    const std::int64_t a = problem.calls.active_count;

    Variant variant;
    variant.field_at_points = true;
    variant.derivative = ParameterDerivative::active;
    variant.phase = Phase::reference;
    variant.phase_reference = record.doubles(25, "ref_derivative", problem.mesh.G);
    variant.phase_weights = read_phase_weights(record, problem.mesh);
    variant.period_column = a == 1;
    variant.parameter_columns = a;
    const double period = a == 1 ? read_period_value(inputs, at) : read_stored_period(record);
    return assemble(problem.mesh, variant, problem.calls, period);
}

}  // namespace colljac
