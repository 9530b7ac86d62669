// flipmat: the bordered matrix for period doubling, (G + 1) × (G + 1): the
// collocation blocks with anti-periodic boundary rows x(first) + x(last),
// a bordering row integrating flip_border_ref against the state, and a
// strided bordering column from flip_border_column.
#include "core/problem.h"

namespace colljac {

const char* const plugin::name = "flipmat";

host::RawArray* plugin::build(const Inputs& inputs) {
    const InputPositions at;
    require_inputs(inputs, 9);
    const Record record(inputs, at.record);
    const Problem problem = read_problem(inputs, at, record, {false, false});
    const Mesh& mesh = problem.mesh;

    Variant variant;
    variant.boundary = Boundary::antiperiodic;
    variant.phase = Phase::reference;
    variant.phase_reference = record.doubles(43, "flip_border_ref", mesh.G);
    variant.phase_weights = read_phase_weights(record, mesh);
    variant.fixed[variant.fixed_count++] =
        read_strided_column(record, 42, "flip_border_column", mesh);
    return assemble(mesh, variant, problem.calls, read_period_value(inputs, at));
}

}  // namespace colljac
