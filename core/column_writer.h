// Appends entries to the output's column-compressed arrays in final order:
// values, row indices, column starts. Two ways in, both at the back of the
// open column:
//   - append(row, value): an entry stored whatever its value (a boundary
//     or bordering entry);
//   - open_run() / commit(run, count): the caller writes computed values
//     in place, only those that are kept (not ±0), rows ascending, into the
//     room the run offers, then commits how many it wrote.
// close_column() ends a column. The capacity is the exact number of
// entries the matrix can hold; a run's room is what is left of it.
#pragma once

#include "core/block_kernels.h"
#include "core/error.h"
#include "core/output.h"

#include <cstdint>

namespace colljac {

class ColumnWriter {
public:
    explicit ColumnWriter(const OutputArrays& output)
        : x_(output.values), i_(output.rows), p_(output.starts), capacity_(output.capacity) {}

    void append(std::int64_t row, double value) {
        check(row);
        x_[nz_] = value;
        i_[nz_] = static_cast<Index>(row);
        ++nz_;
    }

    struct Run {
        double* values;
        Index* rows;
        std::int64_t room;  // slots the run may write, kept or not
    };
    Run open_run() const { return Run{x_ + nz_, i_ + nz_, capacity_ - nz_}; }
    void commit(const Run& run, std::int64_t count) {
#if defined(COLLJAC_CHECKED)
        if (run.values != x_ + nz_) fail("internal", "a run is committed out of turn");
        if (count > run.room)
            fail("internal", "a run of %lld entries overflows the capacity", static_cast<long long>(count));
        for (std::int64_t e = nz_; e < nz_ + count; ++e) {
            if (!is_kept(x_[e])) fail("internal", "a run holds a zero");
            if (static_cast<std::int64_t>(i_[e]) <= last_row_) fail("internal", "a run's rows do not ascend");
            last_row_ = static_cast<std::int64_t>(i_[e]);
        }
#else
        (void)run;
#endif
        nz_ += count;
    }

    // Column `column_` is complete: column start column_ + 1 is the count.
    void close_column() {
        p_[++column_] = static_cast<Index>(nz_);
#if defined(COLLJAC_CHECKED)
        last_row_ = -1;
#endif
    }

    std::int64_t count() const { return nz_; }
    std::int64_t columns_closed() const { return column_; }

private:
    void check(std::int64_t row) {
#if defined(COLLJAC_CHECKED)
        if (nz_ >= capacity_ || row <= last_row_)
            fail("internal", "entry %lld (row %lld after %lld) breaks the column-compressed order or the capacity %lld",
                 static_cast<long long>(nz_), static_cast<long long>(row),
                 static_cast<long long>(last_row_), static_cast<long long>(capacity_));
        last_row_ = row;
#else
        (void)row;
#endif
    }

    double* x_;
    Index* i_;
    Index* p_;
    std::int64_t capacity_;
    std::int64_t nz_ = 0;
    std::int64_t column_ = 0;
#if defined(COLLJAC_CHECKED)
    std::int64_t last_row_ = -1;
#endif
};

// Computed values[0 … count) in rows row0 …, the kept ones appended as a
// run (kept_run below).
inline void append_kept(ColumnWriter& out, std::int64_t row0, const double* values, std::int64_t count) {
    const ColumnWriter::Run run = out.open_run();
    out.commit(run, kept_run(values, count, row0, run.values, run.rows, run.room));
}

// Values that are all kept, in rows row0 … row0 + count − 1.
inline void append_all(ColumnWriter& out, std::int64_t row0, const double* __restrict values, std::int64_t count) {
    const ColumnWriter::Run run = out.open_run();
#if defined(COLLJAC_CHECKED)
    if (count > run.room) fail("internal", "a run of %lld entries overflows the capacity", static_cast<long long>(count));
#endif
    double* __restrict to_values = run.values;
    Index* __restrict to_rows = run.rows;
    for (std::int64_t r = 0; r < count; ++r) {
        to_values[r] = values[r];
        to_rows[r] = static_cast<Index>(row0 + r);
    }
    out.commit(run, count);
}

// A run already without ±0 values, rows[e] local: appended with its rows
// offset by row0.
inline void append_offset(ColumnWriter& out, std::int64_t row0, const double* __restrict values,
                          const Index* __restrict rows, std::int64_t count) {
    const ColumnWriter::Run run = out.open_run();
#if defined(COLLJAC_CHECKED)
    if (count > run.room) fail("internal", "a run of %lld entries overflows the capacity", static_cast<long long>(count));
#endif
    double* __restrict to_values = run.values;  // the output never overlaps the carry: the copy vectorises
    Index* __restrict to_rows = run.rows;
    for (std::int64_t e = 0; e < count; ++e) {
        to_values[e] = values[e];
        to_rows[e] = static_cast<Index>(row0 + static_cast<std::int64_t>(rows[e]));
    }
    out.commit(run, count);
}

}  // namespace colljac
