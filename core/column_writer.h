// Appends entries to the host's column-compressed arrays in final order:
// x (values), i (row indices), p (column starts). The capacity is the exact
// number of candidate entries, so a candidate that is skipped still has its
// slot: writing before deciding keeps the hot loops free of branches.
#pragma once

#include "host/host.h"

#include <cstdint>
#include <cstring>

namespace colljac {

class ColumnWriter {
public:
    ColumnWriter(const host::SparseOutput& output, std::int64_t capacity)
        : x_(output.values()), i_(output.row_indices()), p_(output.column_starts()),
          capacity_(capacity) {}

    // A structural entry: stored whatever its value.
    void append_structural(std::int64_t row, double value) {
        check(row);
        x_[nz_] = value;
        i_[nz_] = static_cast<host::Index>(row);
        ++nz_;
    }

    // Computed values[0 … count) in rows row0 …: copied, numbered and
    // counted in one pass; the ±0 values are dropped. Where the capacity is
    // the exact count and has no room for the candidates, only the kept
    // values are written.
    void append_computed(std::int64_t row0, const double* __restrict values, std::int64_t count) {
        if (nz_ + count > capacity_) {
            const StoredRun run = open_stored();
            std::int64_t kept = 0;
            for (std::int64_t r = 0; r < count; ++r)
                if (is_kept(values[r])) {
                    run.values[kept] = values[r];
                    run.rows[kept++] = static_cast<host::Index>(row0 + r);
                }
            commit_stored(run, kept);
            return;
        }
        const RawRun raw = open_run(row0, count);
        double* __restrict x = raw.values;
        host::Index* __restrict rows = raw.rows;
        std::int64_t zeros = 0;
        for (std::int64_t r = 0; r < count; ++r) {
            const double value = values[r];
            x[r] = value;
            rows[r] = static_cast<host::Index>(row0 + r);
            zeros = value == 0.0 ? zeros + 1 : zeros;
        }
        commit(raw, zeros);
    }

    // A run of computed entries in rows row0 … row0 + count − 1, written in
    // place by the caller: the values at `values`, their rows at `rows`, and
    // how many values are ±0 counted on the way. Committing drops the ±0
    // values, in order, only if there are any.
    struct RawRun {
        double* values;
        host::Index* rows;
        std::int64_t row0;
        std::int64_t count;
    };
    RawRun open_run(std::int64_t row0, std::int64_t count) const {
#if defined(COLLJAC_CHECKED)
        if (nz_ + count > capacity_)
            fail("internal", "a run of %lld entries overflows the capacity", static_cast<long long>(count));
#endif
        return RawRun{x_ + nz_, i_ + nz_, row0, count};
    }
    void commit(const RawRun& raw, std::int64_t zeros) {
        const std::int64_t row0 = raw.row0;
        const std::int64_t count = raw.count;
        if (count == 0) return;
        check(row0);
#if defined(COLLJAC_CHECKED)
        if (raw.values != x_ + nz_) fail("internal", "a run is committed out of turn");
        if (zeros != count_zeros(x_ + nz_, count))
            fail("internal", "a run of %lld entries has %lld zeros, not %lld", static_cast<long long>(count),
                 static_cast<long long>(count_zeros(x_ + nz_, count)), static_cast<long long>(zeros));
        for (std::int64_t r = 0; zeros == 0 && r < count; ++r)
            if (i_[nz_ + r] != static_cast<host::Index>(row0 + r)) fail("internal", "a run is misnumbered");
        last_row_ = row0 + count - 1;
#endif
        if (zeros == 0) {
            nz_ += count;
            return;
        }
        double* x = x_ + nz_;
        host::Index* rows = i_ + nz_;
        std::int64_t kept = 0;
        for (std::int64_t r = 0; r < count; ++r) {
            const double value = x[r];
            x[kept] = value;
            rows[kept] = static_cast<host::Index>(row0 + r);
            kept += is_kept(value);
        }
        nz_ += kept;
    }

    // A run of computed values the caller writes in place already without
    // its ±0 values: the values at `values`, their rows, ascending, at
    // `rows`; committing takes how many were written. The count made
    // before the output was created leaves room for them.
    struct StoredRun {
        double* values;
        host::Index* rows;
    };
    StoredRun open_stored() const { return StoredRun{x_ + nz_, i_ + nz_}; }
    // Whether `count` more entries fit: a run may then be written whole
    // before its values are judged.
    bool has_room(std::int64_t count) const { return nz_ + count <= capacity_; }
    void commit_stored(const StoredRun& run, std::int64_t count) {
#if defined(COLLJAC_CHECKED)
        if (run.values != x_ + nz_) fail("internal", "a run is committed out of turn");
        if (nz_ + count > capacity_)
            fail("internal", "a run of %lld entries overflows the capacity", static_cast<long long>(count));
        for (std::int64_t e = nz_; e < nz_ + count; ++e) {
            if (!is_kept(x_[e])) fail("internal", "a stored run holds a zero");
            if (static_cast<std::int64_t>(i_[e]) <= last_row_) fail("internal", "a stored run's rows do not ascend");
            last_row_ = static_cast<std::int64_t>(i_[e]);
        }
#else
        (void)run;
#endif
        nz_ += count;
    }
    // Copies such a run from elsewhere, its rows offset by row0.
    void append_stored(std::int64_t row0, const double* values, const host::Index* rows, std::int64_t count) {
#if defined(COLLJAC_CHECKED)
        if (nz_ + count > capacity_)
            fail("internal", "a run of %lld entries overflows the capacity", static_cast<long long>(count));
#endif
        const StoredRun run = open_stored();
        for (std::int64_t e = 0; e < count; ++e) {
            run.values[e] = values[e];
            run.rows[e] = static_cast<host::Index>(row0 + static_cast<std::int64_t>(rows[e]));
        }
        commit_stored(run, count);
    }

    // Whether a computed value is stored: it is not ±0 (all bits but the
    // sign clear). Same as value != 0.0, NaN included, without the
    // unordered-compare sequence.
    static std::int64_t is_kept(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return (bits << 1) != 0;
    }

    // Column `column_` is complete: column start column_ + 1 is the count.
    void close_column() {
        p_[++column_] = static_cast<host::Index>(nz_);
#if defined(COLLJAC_CHECKED)
        last_row_ = -1;
#endif
    }

    std::int64_t count() const { return nz_; }
    std::int64_t columns_closed() const { return column_; }

private:
#if defined(COLLJAC_CHECKED)
    // How many of x[0 … count) are ±0 (NaN is not).
    static std::int64_t count_zeros(const double* x, std::int64_t count) {
        std::int64_t zeros = 0;
        for (std::int64_t r = 0; r < count; ++r) zeros += x[r] == 0.0;
        return zeros;
    }
#endif

    void check(std::int64_t row) {
#if defined(COLLJAC_CHECKED)
        if (nz_ >= capacity_ || row <= last_row_)
            fail("internal", "entry %lld (row %lld after %lld) breaks the column-compressed order or the capacity %lld",
                 static_cast<long long>(nz_), static_cast<long long>(row),
                 static_cast<long long>(last_row_), static_cast<long long>(capacity_));
        last_row_ = row;  // candidates ascend, whether kept or skipped
#else
        (void)row;
#endif
    }

    double* x_;
    host::Index* i_;
    host::Index* p_;
    std::int64_t capacity_;
    std::int64_t nz_ = 0;
    std::int64_t column_ = 0;
#if defined(COLLJAC_CHECKED)
    std::int64_t last_row_ = -1;
#endif
};

}  // namespace colljac
