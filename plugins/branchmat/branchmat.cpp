// branchmat: the bordered matrix at branch points of cycles, (G + 1) ×
// (G + 1): the collocation blocks with periodic boundary rows, the
// ready-made row branch_border_row and a strided column from
// branch_border_column. Any number of active parameters gives the same
// shape; the period follows the cycle rule (period_value when a = 1).
#include "gateway/problem.h"

namespace colljac {

const char* const plugin::name = table::branchmat.name;

host::RawArray* plugin::build(const Inputs& inputs) {
    const Problem problem(inputs, table::branchmat);

    MatrixDescription variant;
    variant.add_row(problem.doubles(field::branch_border_row, problem.mesh().G), RowReach::state_columns);
    variant.add_fixed_column(problem.strided_column(field::branch_border_column));
    return problem.assemble(variant, problem.period());
}

}  // namespace colljac
