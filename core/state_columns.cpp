/*
 * Writes the state columns of the matrix in ascending order, one per mesh point and coordinate, as
 * the caller walks the intervals. Each column takes its rows in ascending order: rows carried from
 * the previous interval, rows of the current one, a boundary entry if it has one, then an entry
 * for every bordering row. Intervals must come in ascending order, because a carry left by one
 * call is consumed by the first columns of the next. The static counts give the room these columns
 * can need before any is written.
 */
#include "core/state_columns.h"

namespace colljac {

StateColumns::StateColumns(const Mesh& mesh, const MatrixDescription& description, const Layout& layout,
                           const BorderRow* rows, const IntervalBlock& block, ColumnWriter& out)
    : mesh_(mesh), description_(description), layout_(layout), rows_(rows), block_(block), out_(out),
      n_(mesh.n), rows_per_interval_(mesh.rows_per_interval()) {}

std::int64_t StateColumns::entries(const Mesh& mesh, const MatrixDescription& description, const Layout& layout) {
    if (mesh.N == 0) return 0;
    const std::int64_t count = checked_multiply(checked_multiply(description.copies, mesh.N), IntervalBlock::entries(mesh));
    return checked_add(count, fixed_entries(mesh, description, layout));
}

std::int64_t StateColumns::fixed_entries(const Mesh& mesh, const MatrixDescription& description, const Layout& layout) {
    if (mesh.N == 0) return 0;
    const std::int64_t count = checked_multiply(mesh.n, description.boundary == Boundary::torus ? 3 : 2);
    return checked_add(count, checked_multiply(layout.border_rows, layout.state_columns));
}

void StateColumns::emit_interval(std::int64_t I, bool holds_back) {
    const std::int64_t mn = rows_per_interval_;
    const std::int64_t row0 = I * mn;
    // With m = 4, holding back emits points 0 to 3 and leaves point 4 to open the next interval as
    // its point 0; otherwise all 5 close here.
    const std::int64_t own_points = holds_back ? mesh_.m : mesh_.m + 1;
    for (std::int64_t j = 0; j < own_points; ++j) {
        for (std::int64_t k = 0; k < n_; ++k) {
            const std::int64_t g = row0 + j * n_ + k;
            if (carrying_ && j == 0) {
                const std::int64_t first = carry_start_[k];
                const std::int64_t count = carry_start_[k + 1] - first;
                // A full column is contiguous, so its row list is never read; a partial one needs
                // its local rows shifted by row0 - mn.
                if (count == mn)  // every row kept, the rows implicit
                    append_all(out_, row0 - mn, carry_values_.data() + first, mn);
                else
                    append_offset(out_, row0 - mn, carry_values_.data() + first, carry_rows_.data() + first, count);
            }
            const ColumnWriter::Run run = out_.open_run();
            out_.commit(run, block_.write_column(j, k, row0, run.values, run.rows, run.room));
            emit_boundary(g);
            for (int b = 0; b < layout_.border_rows; ++b)
                out_.append(layout_.border_row0 + b, rows_[b].values[g]);
            out_.close_column();
        }
    }
    carrying_ = holds_back;
    if (!holds_back) return;
    // The shared mesh point's columns wait with their kept values only,
    // in local rows.
    const std::int64_t room = block_.most_entries(mesh_.m);
    // The old carry was already written out at j == 0, so it can be replaced without copying.
    if (carry_values_.size() < room) {
        carry_values_ = Scratch<double>(room);
        carry_rows_ = Scratch<Index>(room);
    }
    if (carry_start_.size() == 0) carry_start_ = Scratch<std::int64_t>(n_ + 1);
    std::int64_t e = 0;
    for (std::int64_t k = 0; k < n_; ++k) {
        carry_start_[k] = e;
        e += block_.carry_column(mesh_.m, k, carry_values_.data() + e, carry_rows_.data() + e, room - e);
    }
    carry_start_[n_] = e;
}

// With n = 2 and 12 walked rows, columns 0 and 1 put 1 in rows 12 and 13, and columns 12 and 13
// use those same rows, their own column numbers.
void StateColumns::emit_boundary(std::int64_t g) {
    const std::int64_t first_row = layout_.walked_rows;  // boundary rows follow the collocation rows
    if (g < n_) {
        out_.append(first_row + g, 1.0);
    } else if (description_.boundary == Boundary::torus && g >= mesh_.R && g < mesh_.R + n_) {
        out_.append(first_row + g - mesh_.R, -(description_.kappa + description_.kappa));
    } else if (g >= layout_.walked_rows) {
        out_.append(g, description_.boundary == Boundary::periodic ? -1.0 : 1.0);
    }
}

void StateColumns::emit_empty(const Layout& layout, ColumnWriter& out) {
    while (out.columns_closed() < layout.state_columns) out.close_column();
}

}  // namespace colljac
