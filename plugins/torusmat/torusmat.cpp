// torusmat: the bordered matrix for tori, (G + R + 2) × (G + R + 2), over
// the mesh laid out twice. Its boundary rows v(0) − 2κ·v(T) + v(2T) = 0
// admit a solution when the monodromy matrix has a multiplier with
// λ² − 2κλ + 1 = 0. Two bordering rows and two bordering columns close it.
#include "gateway/problem.h"

namespace colljac {

const char* const plugin::name = table::torusmat.name;

host::RawArray* plugin::build(const Inputs& inputs) {
    const Problem problem(inputs, table::torusmat);
    const std::int64_t unknowns = problem.mesh().G + problem.mesh().R;

    MatrixDescription variant;
    variant.boundary = Boundary::torus;
    variant.kappa = read_first(problem.input(table::Input::torus_coefficient, "torus_coefficient"),
                               "torus_coefficient");
    variant.copies = 2;
    variant.add_row(problem.doubles(field::torus_border_row, unknowns), RowReach::state_columns);
    variant.add_row(problem.doubles(field::torus_border_row2, unknowns), RowReach::state_columns);
    variant.add_fixed_column(problem.dense_column(field::torus_border_column, unknowns));
    variant.add_fixed_column(problem.dense_column(field::torus_border_column2, unknowns));
    return problem.assemble(variant, problem.period());
}

}  // namespace colljac
