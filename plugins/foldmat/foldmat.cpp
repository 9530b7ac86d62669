// foldmat: the bordered matrix for folds of cycles, (G + 2) × (G + 2):
//
//   [ B_i / boundary   −f     fold_border_column ]
//   [ ∫ f(x)·x row      .     fold_border_column ]
//   [ fold_border_row (state and period)   .     ]
//
// The phase row weights the vector field at the stored mesh points.
#include "gateway/problem.h"

namespace colljac {

const char* const plugin::name = table::foldmat.name;

host::RawArray* plugin::build(const Inputs& inputs) {
    const Problem problem(inputs, table::foldmat);
    const std::int64_t G = problem.mesh().G;

    MatrixDescription variant;
    variant.field_at_points = true;
    variant.phase = Phase::field_at_mesh;
    variant.phase_weights = problem.phase_weights();
    variant.add_row(problem.doubles(field::fold_border_row, G + 1), RowReach::into_trailing_columns);
    variant.period_column = true;
    variant.add_fixed_column(problem.dense_column(field::fold_border_column, G + 1));
    return problem.assemble(variant, problem.period());
}

}  // namespace colljac
