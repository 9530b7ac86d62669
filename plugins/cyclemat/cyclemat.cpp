// cyclemat: the Jacobian of the cycle system (collocation equations,
// periodic boundary rows, integral phase row) in the state and
//   a = 1: the period and the one active parameter, (G + 1) × (G + 2);
//   a ≠ 1: the a active parameters at a fixed period, (G + 1) × (G + a).
#include "gateway/problem.h"

namespace colljac {

const char* const plugin::name = table::cyclemat.name;

host::RawArray* plugin::build(const Inputs& inputs) {
    const Problem problem(inputs, table::cyclemat);
    const std::int64_t a = problem.active_count();

    MatrixDescription variant = cycle_system(problem);
    variant.period_column = a == 1;
    variant.parameter_columns = a;
    return problem.assemble(variant, problem.period());
}

}  // namespace colljac
