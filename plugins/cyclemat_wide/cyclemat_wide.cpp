// cyclemat_wide: the Jacobian of the cycle system in the state, the period
// and every active parameter at once, (G + 1) × (G + 1 + a).
#include "core/problem.h"

namespace colljac {

const char* const plugin::name = "cyclemat_wide";

host::RawArray* plugin::build(const Inputs& inputs) {
    const Problem problem(inputs, InputPositions{}, 11, {true, true});

    Variant variant;
    variant.field_at_points = true;
    variant.derivative = ParameterDerivative::active;
    variant.phase = Phase::reference;
    variant.phase_reference = problem.doubles(25, "ref_derivative", problem.mesh().G);
    variant.phase_weights = problem.phase_weights();
    variant.period_column = true;
    variant.parameter_columns = problem.active_count();
    return problem.assemble(variant, problem.period_value());
}

}  // namespace colljac
