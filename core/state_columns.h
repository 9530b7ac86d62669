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
#include "core/mesh.h"

#include <cstdint>

namespace colljac {

// Rows and columns of the assembled matrix, all 64-bit.
struct Layout {
    std::int64_t walked_rows = 0;    // collocation rows of all copies: copies·R
    std::int64_t state_columns = 0;  // copies·R + n
    std::int64_t border_row0 = 0;    // first row after the boundary rows
    int border_rows = 0;             // phase row and bordering rows
    std::int64_t rows = 0;
    std::int64_t columns = 0;
};

class StateColumns {
public:
    // `rows`: the bordering rows in order, the phase row first if any.
    StateColumns(const Mesh& mesh, const Variant& variant, const Layout& layout, const BorderRow* rows,
                 const IntervalBlock& block, ColumnWriter& out);

    // Entries the state columns can write: every candidate block entry, the
    // boundary entries and the bordering rows; none without intervals.
    static std::int64_t entries(const Mesh& mesh, const Variant& variant, const Layout& layout);
    // The boundary entries and the bordering rows alone.
    static std::int64_t structural_entries(const Mesh& mesh, const Variant& variant, const Layout& layout);


    // Walked interval I; `holds_back` keeps its last mesh point's columns
    // for interval I + 1. The block's form (IntervalBlock::stored) may
    // change from one interval to the next; the carry keeps the form it
    // was made in.
    void emit_interval(std::int64_t I, bool holds_back);

    // Without intervals: every state column, empty.
    static void emit_empty(const Layout& layout, ColumnWriter& out);

private:
    void emit_boundary(std::int64_t g);
    void emit_carried(std::int64_t k, std::int64_t row0);

    const Mesh& mesh_;
    const Variant& variant_;
    const Layout& layout_;
    const BorderRow* rows_;
    const IntervalBlock& block_;
    ColumnWriter& out_;
    std::int64_t n_;
    std::int64_t rows_per_interval_;  // m·n
    bool carrying_ = false;
    bool carry_stored_ = false;
    host::Scratch<double> carry_;  // held-back columns of the shared mesh point
    host::Scratch<double> column_;  // one block column, where the output has no room to spare
    // Or only their stored values (a stored block): column k's at
    // carry_start_[k] … carry_start_[k + 1] − 1, local rows alongside.
    host::Scratch<std::int64_t> carry_start_;
    host::Scratch<double> carry_values_;
    host::Scratch<host::Index> carry_rows_;
};

}  // namespace colljac
