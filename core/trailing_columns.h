// The columns after the state columns, in this order: the period column
// (−f at the collocation points), the parameter columns (−T·∂f/∂p), then
// the fixed bordering columns (strided or dense) the plug-in supplies.
//
// Invariant: the collocation rows of the period and parameter columns are
// gathered interval by interval during the walk, each value computed once,
// and written with their ±0 values dropped; the bordering rows that reach
// into these columns follow them. Fixed columns are written from the
// plug-in's values: strided collocation rows drop ±0, every other entry is
// stored.
#pragma once

#include "core/assembly.h"
#include "core/column_writer.h"
#include "core/layout.h"
#include "core/memory.h"
#include "core/point_schedules.h"
#include "core/mesh.h"

#include <cstdint>

namespace colljac {

class TrailingColumns {
public:
    TrailingColumns(const Mesh& mesh, const MatrixDescription& description, const Layout& layout, const BorderRow* rows,
                    double period);

    // Columns after the state columns.
    static std::int64_t count(const MatrixDescription& description);
    // Entries they can write.
    static std::int64_t entries(const Mesh& mesh, const MatrixDescription& description, const Layout& layout,
                                const BorderRow* rows);

    // Interval i's rows of the period and parameter columns.
    void gather(std::int64_t i, const IntervalPoints& points);

    // How many of the computed values gathered so far, and of the strided
    // columns' collocation rows, are ±0.
    std::int64_t dropped_zeros() const;

    // Every trailing column, after the state columns.
    void emit(ColumnWriter& out) const;

private:
    void emit_walked_column(ColumnWriter& out, const double* values, std::int64_t column) const;
    void emit_fixed_column(ColumnWriter& out, const FixedColumn& fixed) const;

    const Mesh& mesh_;
    const MatrixDescription& description_;
    const Layout& layout_;
    const BorderRow* rows_;
    double T_;
    Scratch<double> period_values_;     // R
    Scratch<double> parameter_values_;  // R per parameter column
};

}  // namespace colljac
