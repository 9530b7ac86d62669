// foldmat: the bordered matrix for folds of cycles, (G + 2) × (G + 2):
//
//   [ B_i / boundary   −f     fold_border_column ]
//   [ ∫ f(x)·x row      0             .          ]
//   [ fold_border_row (state and period)   0     ]
//
// The phase row weights the vector field at the stored mesh points.
#include "core/problem.h"

namespace colljac {

const char* const plugin::name = "foldmat";

host::RawArray* plugin::build(const Inputs& inputs) {
    const InputPositions at;
    require_inputs(inputs, 9);
    const Record record(inputs, at.record);
    const Problem problem = read_problem(inputs, at, record, {true, false});
    const Mesh& mesh = problem.mesh;

    Variant variant;
    variant.field_at_points = true;
    variant.phase = Phase::field_at_mesh;
    variant.phase_weights = read_phase_weights(record, mesh);
    variant.rows[variant.row_count++] = {record.doubles(60, "fold_border_row", mesh.G + 1), true};
    variant.period_column = true;
    variant.fixed[variant.fixed_count++] =
        read_dense_column(record, 61, "fold_border_column", mesh.G + 1);
    return assemble(mesh, variant, problem.calls, read_period_value(inputs, at));
}

}  // namespace colljac
