// cyclemat_wide: the Jacobian of the cycle system in the state, the period
// and every active parameter at once, (G + 1) × (G + 1 + a).
#include "core/problem.h"

namespace colljac {

const char* const plugin::name = "cyclemat_wide";

host::RawArray* plugin::build(const Inputs& inputs) {
    const InputPositions at;
    require_inputs(inputs, 11);
    const Record record(inputs, at.record);
    const Problem problem = read_problem(inputs, at, record, {true, true});

    Variant variant;
    variant.field_at_points = true;
    variant.derivative = ParameterDerivative::active;
    variant.phase = Phase::reference;
    variant.phase_reference = record.doubles(25, "ref_derivative", problem.mesh.G);
    variant.phase_weights = read_phase_weights(record, problem.mesh);
    variant.period_column = true;
    variant.parameter_columns = problem.calls.active_count;
    return assemble(problem.mesh, variant, problem.calls, read_period_value(inputs, at));
}

}  // namespace colljac
