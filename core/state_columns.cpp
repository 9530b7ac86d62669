#include "core/state_columns.h"

namespace colljac {

StateColumns::StateColumns(const Mesh& mesh, const Variant& variant, const Layout& layout,
                           const BorderRow* rows, const IntervalBlock& block, ColumnWriter& out)
    : mesh_(mesh), variant_(variant), layout_(layout), rows_(rows), block_(block), out_(out),
      n_(mesh.n), rows_per_interval_(mesh.rows_per_interval()),
      carry_(mesh.derivatives_sparse() ? 0 : n_ * rows_per_interval_) {}

std::int64_t StateColumns::entries(const Mesh& mesh, const Variant& variant, const Layout& layout) {
    if (mesh.N == 0) return 0;
    const std::int64_t count = checked_multiply(checked_multiply(variant.copies, mesh.N), IntervalBlock::entries(mesh));
    return checked_add(count, structural_entries(mesh, variant, layout));
}

std::int64_t StateColumns::structural_entries(const Mesh& mesh, const Variant& variant, const Layout& layout) {
    if (mesh.N == 0) return 0;
    const std::int64_t count = checked_multiply(mesh.n, variant.boundary == Boundary::torus ? 3 : 2);
    return checked_add(count, checked_multiply(layout.border_rows, layout.state_columns));
}

void StateColumns::emit_interval(std::int64_t I, bool holds_back) {
    const std::int64_t mn = rows_per_interval_;
    const std::int64_t row0 = I * mn;
    const std::int64_t own_points = holds_back ? mesh_.m : mesh_.m + 1;
    const bool stored = block_.stored();
    for (std::int64_t j = 0; j < own_points; ++j) {
        for (std::int64_t k = 0; k < n_; ++k) {
            const std::int64_t g = row0 + j * n_ + k;
            if (carrying_ && j == 0) emit_carried(k, row0 - mn);
            // The block column goes straight into the output: only its
            // stored values, or every row with its zeros dropped on commit.
            if (stored) {
                const ColumnWriter::StoredRun run = out_.open_stored();
                out_.commit_stored(run, block_.stored_column<true>(j, k, run.values, run.rows, row0));
            } else {
                // Written and judged four rows at a time where it can be,
                // so that a column with zeros needs no second pass.
                const ColumnWriter::StoredRun kept_run = out_.open_stored();
                const std::int64_t kept =
                    out_.has_room(mn) ? block_.kept_column(j, k, kept_run.values, kept_run.rows, row0) : -1;
                if (kept >= 0) {
                    out_.commit_stored(kept_run, kept);
                } else if (!out_.has_room(mn)) {
                    // An exact capacity near its end: no room for the zeros.
                    if (column_.size() == 0) column_ = host::Scratch<double>(mn);
                    block_.column<false>(j, k, column_.data());
                    out_.append_computed(row0, column_.data(), mn);
                } else {
                    const ColumnWriter::RawRun run = out_.open_run(row0, mn);
                    out_.commit(run, block_.column<true>(j, k, run.values, run.rows, row0));
                }
            }
            emit_boundary(g);
            for (int b = 0; b < layout_.border_rows; ++b)
                out_.append_structural(layout_.border_row0 + b, rows_[b].values[g]);
            out_.close_column();
        }
    }
    carrying_ = holds_back;
    carry_stored_ = stored;
    if (!holds_back) return;
    if (!stored) {
        // Kept values only where the block can write them so (then the
        // carry is copied as it is, zeros already gone).
        if (carry_values_.size() < n_ * mn) {
            carry_values_ = host::Scratch<double>(n_ * mn);
            carry_rows_ = host::Scratch<host::Index>(n_ * mn);
        }
        if (carry_start_.size() == 0) carry_start_ = host::Scratch<std::int64_t>(n_ + 1);
        std::int64_t e = 0;
        bool kept_form = true;
        for (std::int64_t k = 0; k < n_ && kept_form; ++k) {
            carry_start_[k] = e;
            const std::int64_t kept =
                block_.kept_column(mesh_.m, k, carry_values_.data() + e, carry_rows_.data() + e, 0);
            kept_form = kept >= 0;
            e += kept;
        }
        carry_start_[n_] = e;
        carry_stored_ = kept_form;
        if (kept_form) return;
        if (carry_.size() == 0) carry_ = host::Scratch<double>(n_ * mn);
        for (std::int64_t k = 0; k < n_; ++k) block_.column<false>(mesh_.m, k, carry_.data() + k * mn);
        return;
    }
    const std::int64_t room = block_.most_entries(mesh_.m);
    if (carry_values_.size() < room) {
        carry_values_ = host::Scratch<double>(room);
        carry_rows_ = host::Scratch<host::Index>(room);
    }
    if (carry_start_.size() == 0) carry_start_ = host::Scratch<std::int64_t>(n_ + 1);
    std::int64_t e = 0;
    for (std::int64_t k = 0; k < n_; ++k) {
        carry_start_[k] = e;
        e += block_.stored_column<true>(mesh_.m, k, carry_values_.data() + e, carry_rows_.data() + e, 0);
    }
    carry_start_[n_] = e;
}

void StateColumns::emit_carried(std::int64_t k, std::int64_t row0) {
    const std::int64_t mn = rows_per_interval_;
    if (!carry_stored_) {
        out_.append_computed(row0, carry_.data() + k * mn, mn);
        return;
    }
    const std::int64_t first = carry_start_[k];
    out_.append_stored(row0, carry_values_.data() + first, carry_rows_.data() + first, carry_start_[k + 1] - first);
}

void StateColumns::emit_boundary(std::int64_t g) {
    const std::int64_t first_row = layout_.walked_rows;  // boundary rows follow the collocation rows
    if (g < n_) {
        out_.append_structural(first_row + g, 1.0);
    } else if (variant_.boundary == Boundary::torus && g >= mesh_.R && g < mesh_.R + n_) {
        out_.append_structural(first_row + g - mesh_.R, -(variant_.kappa + variant_.kappa));
    } else if (g >= layout_.walked_rows) {
        out_.append_structural(g, variant_.boundary == Boundary::periodic ? -1.0 : 1.0);
    }
}

void StateColumns::emit_empty(const Layout& layout, ColumnWriter& out) {
    while (out.columns_closed() < layout.state_columns) out.close_column();
}

}  // namespace colljac
