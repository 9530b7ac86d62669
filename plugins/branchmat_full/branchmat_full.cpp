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
    const InputPositions at;
    require_inputs(inputs, 11);
    const Record record(inputs, at.record);
    Problem problem = read_problem(inputs, at, record, {true, true});
    const Mesh& mesh = problem.mesh;
    const host::Scratch<double> branch =
        read_parameter_numbers(record.field(86, "branch_params"), "branch_params", "branchParams");
    if (branch.size() != 1)
        fail("branchParams", "branch_params must hold exactly one branch parameter; it holds %lld",
             static_cast<long long>(branch.size()));
    problem.calls.branch = branch.data();
    problem.calls.branch_count = branch.size();

    Variant variant;
    variant.field_at_points = true;
    variant.derivative = ParameterDerivative::branch;
    variant.phase = Phase::reference;
    variant.phase_reference = record.doubles(25, "ref_derivative", mesh.G);
    variant.phase_weights = read_phase_weights(record, mesh);
    variant.rows[variant.row_count++] = {record.doubles(58, "branch_border_row", mesh.G + 2), true};
    variant.rows[variant.row_count++] = {record.doubles(59, "branch_border_row2", mesh.G + 2), true};
    variant.period_column = true;
    variant.parameter_columns = 1;
    variant.fixed[variant.fixed_count++] =
        read_dense_column(record, 57, "branch_border_column", mesh.G + 1);
    return assemble(mesh, variant, problem.calls, read_period_value(inputs, at));
}

}  // namespace colljac
