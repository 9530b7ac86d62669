// branchmat: the bordered matrix at branch points of cycles, (G + 1) ×
// (G + 1): the collocation blocks with periodic boundary rows, the
// ready-made row branch_border_row and a strided column from
// branch_border_column. Any number of active parameters gives the same
// shape; the period follows the cycle rule (period_value when a = 1).
#include "core/problem.h"

namespace colljac {

const char* const plugin::name = "branchmat";

host::RawArray* plugin::build(const Inputs& inputs) {
    const InputPositions at;
    require_inputs(inputs, 9);
    const Record record(inputs, at.record);
    const Problem problem = read_problem(inputs, at, record, {false, false});
    const Mesh& mesh = problem.mesh;

    Variant variant;
    variant.rows[variant.row_count++] = {record.doubles(58, "branch_border_row", mesh.G), false};
    variant.fixed[variant.fixed_count++] =
        read_strided_column(record, 57, "branch_border_column", mesh);
    const double period = problem.calls.active_count == 1 ? read_period_value(inputs, at)
                                                          : read_stored_period(record);
    return assemble(mesh, variant, problem.calls, period);
}

}  // namespace colljac
