// branchmat_full: the bordered branch-point matrix in the state, the period
// and one branch parameter, (G + 3) × (G + 3):
//
//   [ B_i / boundary / phase   −f   −T·∂f/∂p_b   branch_border_column ]
//   [ branch_border_row (state, period, branch)            .          ]
//   [ branch_border_row2 (state, period, branch)           .          ]
#include "core/problem.h"

namespace colljac {

const char* const plugin::name = "branchmat_full";

host::RawArray* plugin::build(const Inputs& inputs) {
    Problem problem(inputs, InputPositions{}, 11, {true, true});
    const std::int64_t G = problem.mesh().G;
    const host::Scratch<double> branch = read_parameter_numbers(
        problem.record().field(86, "branch_params"), "branch_params", "branchParams");
    if (branch.size() != 1)
        fail("branchParams", "branch_params must hold exactly one branch parameter; it holds %lld",
             static_cast<long long>(branch.size()));
    problem.set_branch(branch);

    Variant variant = cycle_system(problem);
    variant.derivative = ParameterDerivative::branch;  // "cjacbr" in place of "cjacp"
    variant.rows[variant.row_count++] = {problem.doubles(58, "branch_border_row", G + 2), true};
    variant.rows[variant.row_count++] = {problem.doubles(59, "branch_border_row2", G + 2), true};
    variant.period_column = true;
    variant.parameter_columns = 1;
    variant.fixed[variant.fixed_count++] = problem.dense_column(57, "branch_border_column", G + 1);
    return problem.assemble(variant, problem.period_value());
}

}  // namespace colljac
