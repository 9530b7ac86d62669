// cyclemat_wide: the Jacobian of the cycle system in the state, the period
// and every active parameter at once, (G + 1) × (G + 1 + a).
#include "gateway/problem.h"

namespace colljac {

const char* const plugin::name = table::cyclemat_wide.name;

host::RawArray* plugin::build(const Inputs& inputs) {
    const Problem problem(inputs, table::cyclemat_wide);

    MatrixDescription variant = cycle_system(problem);
    variant.period_column = true;
    variant.parameter_columns = problem.active_count();
    return problem.assemble(variant, problem.period());
}

}  // namespace colljac
