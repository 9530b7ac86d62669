// branchmat_full: the bordered branch-point matrix in the state, the period
// and one branch parameter, (G + 3) × (G + 3):
//
//   [ B_i / boundary / phase   −f   −T·∂f/∂p_b   branch_border_column ]
//   [ branch_border_row (state, period, branch)            .          ]
//   [ branch_border_row2 (state, period, branch)           .          ]
#include "gateway/problem.h"

namespace colljac {

const char* const plugin::name = table::branchmat_full.name;

host::RawArray* plugin::build(const Inputs& inputs) {
    Problem problem(inputs, table::branchmat_full);
    const std::int64_t G = problem.mesh().G;
    const host::Scratch<double> branch = read_parameter_numbers(
        problem.record().field(field::branch_params), field::branch_params.name, "branchParams");
    if (branch.size() != 1)
        fail("branchParams", "branch_params must hold exactly one branch parameter; it holds %lld",
             static_cast<long long>(branch.size()));
    problem.set_branch(branch);

    MatrixDescription variant = cycle_system(problem);
    variant.derivative = ParameterDerivative::branch;  // "cjacbr" in place of "cjacp"
    variant.add_row(problem.doubles(field::branch_border_row, G + 2), RowReach::into_trailing_columns);
    variant.add_row(problem.doubles(field::branch_border_row2, G + 2), RowReach::into_trailing_columns);
    variant.period_column = true;
    variant.parameter_columns = 1;
    variant.add_fixed_column(problem.dense_column(field::branch_border_column, G + 1));
    return problem.assemble(variant, problem.period());
}

}  // namespace colljac
