/*
 * Builds the columns that follow the state columns in two stages. During the interval walk, gather
 * stores the signed and scaled point values; after it, emit writes them out and then copies the
 * fixed columns straight from their descriptions. The entry bound counts every candidate, zeros
 * included, while dropped_zeros counts the ones that emit will leave out, so both must follow the
 * same storage rules as the emit methods.
 */
#include "core/trailing_columns.h"

namespace colljac {

namespace {

// The bordering rows that reach into the period and parameter columns.
std::int64_t reaching_rows(const Layout& layout, const BorderRow* rows) {
    std::int64_t count = 0;
    for (int b = 0; b < layout.border_rows; ++b) count += rows[b].reach == RowReach::into_trailing_columns;
    return count;
}

}  // namespace

// A column that is not requested gets an empty buffer, which lets dropped_zeros loop over both
// buffers without testing the description.
TrailingColumns::TrailingColumns(const Mesh& mesh, const MatrixDescription& description, const Layout& layout,
                                 const BorderRow* rows, double period)
    : mesh_(mesh), description_(description), layout_(layout), rows_(rows), T_(period),
      period_values_(description.period_column ? mesh.R : 0),
      parameter_values_(checked_multiply(description.parameter_columns, mesh.R)) {}

std::int64_t TrailingColumns::count(const MatrixDescription& description) {
    return checked_add((description.period_column ? 1 : 0) + description.fixed_count(), description.parameter_columns);
}

std::int64_t TrailingColumns::entries(const Mesh& mesh, const MatrixDescription& description, const Layout& layout,
                                      const BorderRow* rows) {
    const std::int64_t walked_columns = (description.period_column ? 1 : 0) + description.parameter_columns;
    // With R = 12 and one reaching row, a period column and two parameter columns can take 3 · 13
    // = 39 entries.
    const std::int64_t walked_column = checked_add(mesh.R, reaching_rows(layout, rows));
    std::int64_t count = checked_multiply(walked_columns, walked_column);
    for (int f = 0; f < description.fixed_count(); ++f) {
        const FixedColumn& fixed = description.fixed(f);
        count = checked_add(count, fixed.kind == FixedColumn::Kind::strided ? checked_add(mesh.R, mesh.n)
                                                                            : fixed.count);
    }
    return count;
}

void TrailingColumns::gather(std::int64_t i, const IntervalPoints& points) {
    const std::int64_t mn = mesh_.rows_per_interval();
    const std::int64_t t0 = i * mn;
    if (description_.period_column) {
        const double* field = points.field();
        for (std::int64_t r = 0; r < mn; ++r) period_values_[t0 + r] = -field[r];
    }
    // Parameter columns lie one after another in a single buffer, R values each, so with R = 12
    // and 6 rows per interval, interval 1 of parameter 2 starts at 2 · 12 + 6 = 30.
    for (std::int64_t p = 0; p < description_.parameter_columns; ++p) {
        const double* derivative = points.derivative(p);
        for (std::int64_t r = 0; r < mn; ++r) parameter_values_[p * mesh_.R + t0 + r] = derivative[r] * (-T_);
    }
}

std::int64_t TrailingColumns::dropped_zeros() const {
    std::int64_t zeros = 0;
    for (std::int64_t t = 0; t < period_values_.size(); ++t) zeros = add_if_zero(zeros, period_values_[t]);
    for (std::int64_t t = 0; t < parameter_values_.size(); ++t) zeros = add_if_zero(zeros, parameter_values_[t]);
    const std::int64_t mn = mesh_.rows_per_interval();
    for (int f = 0; f < description_.fixed_count(); ++f) {
        const FixedColumn& fixed = description_.fixed(f);
        // Dense columns store their zeros, as do the boundary values of strided ones, so neither
        // may be counted here.
        if (fixed.kind != FixedColumn::Kind::strided) continue;
        for (std::int64_t i = 0; i < mesh_.N; ++i)
            for (std::int64_t r = 0; r < mn; ++r) zeros = add_if_zero(zeros, fixed.values[i * fixed.stride + r]);
    }
    return zeros;
}

void TrailingColumns::emit(ColumnWriter& out) const {
    // This is the column's number in the whole matrix, not among the trailing ones: reaching
    // bordering rows are indexed by it, so it must advance in the order the columns are written.
    std::int64_t column = layout_.state_columns;
    if (description_.period_column) emit_walked_column(out, period_values_.data(), column++);
    for (std::int64_t p = 0; p < description_.parameter_columns; ++p)
        emit_walked_column(out, parameter_values_.data() + p * mesh_.R, column++);
    for (int f = 0; f < description_.fixed_count(); ++f) emit_fixed_column(out, description_.fixed(f));
}

void TrailingColumns::emit_walked_column(ColumnWriter& out, const double* values, std::int64_t column) const {
    append_kept(out, 0, values, mesh_.R);
    // Rows that do not reach this far are skipped before their values are read at this column.
    for (int b = 0; b < layout_.border_rows; ++b)
        if (rows_[b].reach == RowReach::into_trailing_columns)
            out.append(layout_.border_row0 + b, rows_[b].values[column]);
    out.close_column();
}

void TrailingColumns::emit_fixed_column(ColumnWriter& out, const FixedColumn& fixed) const {
    if (fixed.kind == FixedColumn::Kind::strided) {
        const std::int64_t mn = mesh_.rows_per_interval();
        // The stride separates the intervals in the source, not in the matrix: with 6 rows per
        // interval and a stride of 8, interval 1 is read from 8 to 13 and written to rows 6 to 11.
        // With N = 3 the boundary values then start at 24.
        for (std::int64_t i = 0; i < mesh_.N; ++i) append_kept(out, i * mn, fixed.values + i * fixed.stride, mn);
        for (std::int64_t k = 0; k < mesh_.n; ++k)
            out.append(mesh_.R + k, fixed.values[mesh_.N * fixed.stride + k]);
    } else {
        // The position in the source is the row itself, and count alone limits how far the column
        // reaches.
        for (std::int64_t t = 0; t < fixed.count; ++t) out.append(t, fixed.values[t]);
    }
    out.close_column();
}

}  // namespace colljac
