// The state columns: for each mesh point and coordinate, the interval block
// rows of the one or two intervals that own it, its boundary entry and its
// bordering-row entries, emitted once complete.
//
// Invariant: columns close in ascending order, each exactly once. The last
// mesh point of an interval is shared with the next interval (of the same
// walk, or of the second copy of the mesh): its block rows wait in the carry
// block until the next interval's rows follow them, so every column's rows
// ascend. Boundary rows follow the walked collocation rows; bordering rows
// follow the boundary rows.
#pragma once

#include "core/assembly.h"
#include "core/column_writer.h"
#include "core/interval_block.h"
#include "core/layout.h"
#include "core/mesh.h"

#include <cstdint>

namespace colljac {

class StateColumns {
public:
    // `rows`: the bordering rows in order, the phase row first if any.
    StateColumns(const Mesh& mesh, const MatrixDescription& description, const Layout& layout, const BorderRow* rows,
                 const IntervalBlock& block, ColumnWriter& out);

    // Entries the state columns can write: every candidate block entry, the
    // boundary entries and the bordering rows; none without intervals.
    static std::int64_t entries(const Mesh& mesh, const MatrixDescription& description, const Layout& layout);
    // The fixed entries alone: boundary entries and bordering rows.
    static std::int64_t fixed_entries(const Mesh& mesh, const MatrixDescription& description, const Layout& layout);

    // Walked interval I; `holds_back` keeps its last mesh point's columns
    // for interval I + 1 (the carry: their kept values, in local rows).
    void emit_interval(std::int64_t I, bool holds_back);

    // Without intervals: every state column, empty.
    static void emit_empty(const Layout& layout, ColumnWriter& out);

private:
    void emit_boundary(std::int64_t g);

    const Mesh& mesh_;
    const MatrixDescription& description_;
    const Layout& layout_;
    const BorderRow* rows_;
    const IntervalBlock& block_;
    ColumnWriter& out_;
    std::int64_t n_;
    std::int64_t rows_per_interval_;  // m·n
    bool carrying_ = false;
    // The carry: column k's kept values at carry_start_[k] …
    // carry_start_[k + 1] − 1, local rows alongside (implicit where every
    // row is kept).
    Scratch<std::int64_t> carry_start_;
    Scratch<double> carry_values_;
    Scratch<Index> carry_rows_;
};

}  // namespace colljac
