// flipmat: the bordered matrix for period doubling, (G + 1) × (G + 1): the
// collocation blocks with anti-periodic boundary rows x(first) + x(last),
// a bordering row integrating flip_border_ref against the state, and a
// strided bordering column from flip_border_column.
#include "gateway/problem.h"

namespace colljac {

const char* const plugin::name = table::flipmat.name;

host::RawArray* plugin::build(const Inputs& inputs) {
    const Problem problem(inputs, table::flipmat);

    MatrixDescription variant;
    variant.boundary = Boundary::antiperiodic;
    variant.phase = Phase::reference;
    variant.phase_reference = problem.doubles(field::flip_border_ref, problem.mesh().G);
    variant.phase_weights = problem.phase_weights();
    variant.add_fixed_column(problem.strided_column(field::flip_border_column));
    return problem.assemble(variant, problem.period());
}

}  // namespace colljac
