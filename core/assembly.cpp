#include "core/assembly.h"

#include "core/column_writer.h"
#include "core/interval_block.h"
#include "core/layout.h"
#include "core/memory.h"
#include "core/phase_row.h"
#include "core/point_schedules.h"
#include "core/state_columns.h"
#include "core/trailing_columns.h"

#include <algorithm>

namespace colljac {

void MatrixDescription::add_row(const double* values, RowReach reach) {
    if (row_count_ == max_rows) fail("internal", "a matrix takes at most %d bordering rows", max_rows);
    rows_[row_count_++] = BorderRow{values, reach};
}

void MatrixDescription::add_fixed_column(const FixedColumn& column) {
    if (fixed_count_ == max_fixed_columns)
        fail("internal", "a matrix takes at most %d fixed bordering columns", max_fixed_columns);
    fixed_[fixed_count_++] = column;
}

namespace {

// Parameter derivatives each collocation point asks the functions for.
std::int64_t derivative_count(const MatrixDescription& v, const FunctionsOffered& offered) {
    switch (v.derivative) {
        case ParameterDerivative::active: return offered.active_count;
        case ParameterDerivative::branch: return offered.branch_count;
        case ParameterDerivative::none: break;
    }
    return 0;
}

}  // namespace

void check_description(const MatrixDescription& v, const FunctionsOffered& offered) {
    const auto reject = [](const char* why) { fail("internal", "the core cannot build this matrix: %s", why); };
    if (v.copies != 1 && v.copies != 2) reject("the mesh is laid out once or twice");
    if ((v.boundary == Boundary::torus) != (v.copies == 2))
        reject("the torus boundary rows and two copies of the mesh go together");
    const bool walked_columns = v.period_column || v.parameter_columns > 0;
    if (walked_columns && v.copies != 1) reject("period and parameter columns need one copy of the mesh");
    if (v.period_column && !v.field_at_points) reject("a period column needs the field at the points");
    const std::int64_t derivatives = derivative_count(v, offered);
    if (v.parameter_columns < 0 || v.parameter_columns > derivatives)
        reject("parameter columns need as many parameter derivatives at the points");
    if ((v.field_at_points || v.phase == Phase::field_at_mesh) && !offered.field)
        reject("the field needs the parameter values");
    if (v.phase != Phase::none && v.copies != 1) reject("a phase row needs one copy of the mesh");
    if (v.phase != Phase::none && !v.phase_weights) reject("a phase row needs its weights");
    if (v.phase == Phase::reference && !v.phase_reference) reject("a reference phase row needs its reference");
    for (int b = 0; b < v.row_count(); ++b)
        if (!v.row(b).values) reject("a bordering row has no values");
    for (int f = 0; f < v.fixed_count(); ++f) {
        const FixedColumn& fixed = v.fixed(f);
        if (!fixed.values || fixed.count < 0 || fixed.stride < 0) reject("a fixed column has no values");
    }
}

namespace {

Layout layout_of(const Mesh& mesh, const MatrixDescription& v) {
    Layout s;
    s.walked_rows = checked_multiply(v.copies, mesh.R);
    s.state_columns = checked_add(s.walked_rows, mesh.n);
    s.border_row0 = s.state_columns;
    s.border_rows = (v.phase != Phase::none ? 1 : 0) + v.row_count();
    s.rows = checked_add(s.state_columns, s.border_rows);
    s.columns = checked_add(s.state_columns, TrailingColumns::count(v));
    return s;
}

// Checked builds: every column closed, within the capacity, and all of it
// used when the count was exact.
void check_emitted(const ColumnWriter& out, const Layout& layout, std::int64_t capacity, bool exact) {
#if defined(COLLJAC_CHECKED)
    if (out.columns_closed() != layout.columns || out.count() > capacity || (exact && out.count() != capacity))
        fail("internal", "%lld of %lld columns closed with %lld entries for a capacity of %lld",
             static_cast<long long>(out.columns_closed()), static_cast<long long>(layout.columns),
             static_cast<long long>(out.count()), static_cast<long long>(capacity));
#else
    (void)out, (void)layout, (void)capacity, (void)exact;
#endif
}

// The walk over the mesh (or both copies of it): the function values of each
// interval (its own calls, or its share of a batch), its state columns, and
// its rows of the period and parameter columns.
void walk(const Mesh& mesh, const MatrixDescription& v, const Layout& layout, const BorderRow* rows, PointBatch* batch,
          std::int64_t per_batch, IntervalPoints& points, IntervalBlock& block, TrailingColumns& trailing,
          ColumnWriter& out) {
    StateColumns state(mesh, v, layout, rows, block, out);
    const std::int64_t intervals = v.copies * mesh.N;
    for (std::int64_t I = 0; I < intervals; ++I) {
        const std::int64_t i = I % mesh.N;
        if (batch) {
            if (!batch->holds(I)) batch->evaluate(I, std::min(per_batch, intervals - I));
            points.take(*batch, I);
        } else {
            points.evaluate(i);
        }
        block.start(i);
        state.emit_interval(I, I + 1 < intervals);
        if (v.copies == 1) trailing.gather(I, points);
    }
}

// How many computed values of the whole matrix are ±0 (and so not stored),
// from a batch that holds every walked interval (a dense D: a sparse one
// takes assemble_stored).
std::int64_t dropped_zeros(const Mesh& mesh, const MatrixDescription& v, const PointBatch& batch, IntervalPoints& points,
                           IntervalBlock& block, TrailingColumns& trailing) {
    const std::int64_t rows = mesh.rows_per_interval();
    std::int64_t zeros = 0;
    const std::int64_t intervals = v.copies * mesh.N;
    for (std::int64_t I = 0; I < intervals; ++I) {
        const std::int64_t i = I % mesh.N;
        points.take(batch, I);
        block.start(i);
        for (std::int64_t j = 0; j <= mesh.m; ++j)
            for (std::int64_t k = 0; k < mesh.n; ++k) zeros += rows - block.kept_count(j, k);
        if (v.copies == 1) trailing.gather(I, points);
    }
    return zeros + trailing.dropped_zeros();
}

// With a sparse D: every call of the functions first, then the exact count of the
// stored entries, then the output and the walk; work and scratch follow
// the stored entries of D, of the functions' results and of the output.
void assemble_stored(const Mesh& mesh, const MatrixDescription& v, const Layout& layout, const BorderRow* rows,
                     const HeldPoints& held, IntervalPoints& points, IntervalBlock& block,
                     TrailingColumns& trailing, OutputMaker& output) {
    const std::int64_t intervals = v.copies * mesh.N;
    std::int64_t block_entries = 0;
    for (std::int64_t I = 0; I < intervals; ++I) {
        block.start(I % mesh.N);
        points.take(held, I, block.dense_jacobians());
        for (std::int64_t j = 0; j <= mesh.m; ++j)
            for (std::int64_t k = 0; k < mesh.n; ++k) block_entries += block.kept_count(j, k);
        if (v.copies == 1) trailing.gather(I, points);
    }
    const std::int64_t capacity =
        checked_add(checked_add(StateColumns::fixed_entries(mesh, v, layout), block_entries),
                    TrailingColumns::entries(mesh, v, layout, rows) - trailing.dropped_zeros());
    ColumnWriter out(output.create(layout.rows, layout.columns, capacity));
    StateColumns state(mesh, v, layout, rows, block, out);
    for (std::int64_t I = 0; I < intervals; ++I) {
        block.start(I % mesh.N);
        points.take(held, I, block.dense_jacobians());
        state.emit_interval(I, I + 1 < intervals);
    }
    trailing.emit(out);
    check_emitted(out, layout, capacity, true);
}

}  // namespace

void assemble(const Mesh& mesh, const MatrixDescription& description, SystemFunctions& functions, double period,
              const CallOptions& options, OutputMaker& output) {
    const FunctionsOffered offered = functions.offered();
    check_description(description, offered);
    const Layout layout = layout_of(mesh, description);

    // The phase row is the first bordering row; the plug-in's rows follow.
    BorderRow rows[1 + MatrixDescription::max_rows];
    int row_count = 0;
    Scratch<double> phase(description.phase != Phase::none ? mesh.G : 0);
    if (description.phase != Phase::none) rows[row_count++] = BorderRow{phase.data(), RowReach::state_columns};
    for (int b = 0; b < description.row_count(); ++b) rows[row_count++] = description.row(b);
    // With a sparse D the dense count of candidates is never made: it
    // grows with n².
    const bool stored = mesh.derivatives_sparse() && mesh.N > 0;
    const std::int64_t candidates =
        stored ? 0
               : checked_add(StateColumns::entries(mesh, description, layout),
                             TrailingColumns::entries(mesh, description, layout, rows));

    // Per point, the output is made before the first call, with room for
    // every candidate. Batched, it is made after the first batch: when
    // that batch holds every point, every value is known and the capacity
    // is the exact number of stored entries. With a sparse D it is made
    // after every call, with the exact count.
    OutputArrays arrays;
    if (!options.batch && !stored) arrays = output.create(layout.rows, layout.columns, candidates);

    if (description.phase == Phase::reference)
        accumulate_reference_phase(mesh, description.phase_reference, description.phase_weights, phase.data());
    else if (description.phase == Phase::field_at_mesh && options.batch)
        accumulate_field_phase_batched(mesh, description.phase_weights, functions, phase.data(),
                                       intervals_within(options.batch_bytes, mesh_point_interval_bytes(mesh)));
    else if (description.phase == Phase::field_at_mesh)
        accumulate_field_phase(mesh, description.phase_weights, functions, phase.data());

    IntervalPoints points(mesh, functions, description.field_at_points);
    IntervalBlock block(mesh, points, period);
    TrailingColumns trailing(mesh, description, layout, rows, period);
    PointBatch batch(mesh, functions, description.field_at_points);
    const std::int64_t intervals = description.copies * mesh.N;
    const std::int64_t per_batch =
        options.batch ? intervals_within(options.batch_bytes,
                                         walked_interval_bytes(mesh, description.field_at_points,
                                                               derivative_count(description, offered)))
                      : 0;
    if (stored) {
        const HeldPoints held(mesh, functions, description.field_at_points, intervals, per_batch);
        assemble_stored(mesh, description, layout, rows, held, points, block, trailing, output);
        return;
    }
    std::int64_t capacity = candidates;
    bool exact = false;
    if (options.batch) {
        if (intervals <= per_batch) {
            if (intervals > 0) batch.evaluate(0, intervals);
            capacity = candidates - (intervals > 0 ? dropped_zeros(mesh, description, batch, points, block, trailing)
                                                   : trailing.dropped_zeros());
            exact = true;
        }
        arrays = output.create(layout.rows, layout.columns, capacity);
    }
    ColumnWriter out(arrays);
    if (mesh.N > 0)
        walk(mesh, description, layout, rows, options.batch ? &batch : nullptr, per_batch, points, block, trailing, out);
    else
        StateColumns::emit_empty(layout, out);
    trailing.emit(out);
    check_emitted(out, layout, capacity, exact);
}

}  // namespace colljac
