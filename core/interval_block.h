// The columns of one interval's collocation block,
//     B(r, q) = S(r, q) − (L_j(τ_c) · ∂f_l/∂x_k(x(τ_c))) · T,
// r = c·n + l, q = j·n + k, written a column at a time with their ±0
// values dropped (is_kept), in one fixed rounding order whatever form S is
// held in.
//
// The block picks the form of each column itself:
//   - kept: S held whole, the values judged four at a time as they are
//     computed (block_run_kept, where the processor and indices allow);
//   - raw: every row computed and numbered, the ±0 ones dropped in place
//     after (S whole or by non-zeros);
//   - stored: with a sparse D, only the candidate rows, where D(r, q) or
//     J_c(l, k) is stored and not ±0 (the two lists merged): at any other
//     row B is S − (L·0)·T with S = ±0, a zero, as long as L_j(τ_c), T are
//     finite and h is neither 0 nor NaN. Otherwise 0 times them is NaN, and
//     the interval's columns are computed at every row from the dense
//     column of S and the Jacobians laid out dense. Either way each value
//     is S − (L·J)·T with the operands of the dense form.
#pragma once

#include "core/block_kernels.h"
#include "core/memory.h"
#include "core/mesh.h"
#include "core/output.h"
#include "core/point_schedules.h"
#include "core/scaled_derivatives.h"

#include <cmath>
#include <cstdint>

namespace colljac {

class IntervalBlock {
public:
    IntervalBlock(const Mesh& mesh, const IntervalPoints& points, double period);

    // Entries of one block: every row of every column is a candidate.
    static std::int64_t entries(const Mesh& mesh) {
        return checked_multiply(mesh.rows_per_interval(), mesh.columns_per_interval());
    }

    // Interval i is next: S for its width. With a sparse D, before the
    // interval's values are taken (dense_jacobians() says how).
    void start(std::int64_t i) {
        const double h = mesh_.widths[i];
        scaled_.rescale(h);
        width_ = h;
        stored_ = scaled_.sparse();
        dense_jacobians_ = stored_ && (!finite_ || h == 0.0 || h != h);
    }
    // With a sparse D: whether interval i's columns are computed at every
    // row, from the Jacobians laid out dense.
    bool dense_jacobians() const { return dense_jacobians_; }
    // The most entries write_column can write for the n columns of mesh
    // point j of this interval, all of them.
    std::int64_t most_entries(std::int64_t j) const {
        if (!stored_ || dense_jacobians_) return n_ * rows_;
        return scaled_.nonzero_begin((j + 1) * n_) - scaled_.nonzero_begin(j * n_) + points_.sparse_entries();
    }

    // Column (j, k): its kept values at out[t], rows[t] = row0 + r for the
    // t-th of them, rows ascending; returns how many. `room`: the slots
    // from `out` it may write, kept or not; the stored form writes up to
    // one slot past the kept values (a fixed entry follows every block
    // column), the others need m·n slots or fall back to a column of
    // scratch.
    std::int64_t write_column(std::int64_t j, std::int64_t k, std::int64_t row0, double* out, Index* rows,
                              std::int64_t room) const {
        // The kept form, the common one, inline; the others out of line.
        if (!stored_ && room >= rows_ && scaled_.whole()) {
            const std::int64_t kept = block_run_kept(scaled_.column(j * n_ + k), point_weights_.data() + j * rows_,
                                                     points_.jacobian(k), T_, out, rows, row0, rows_);
            if (kept >= 0) return kept;
        }
        return write_other_form(j, k, row0, out, rows, room);
    }

    // The same at row0 0 for the carry, except that a column whose every
    // row is kept leaves `rows` unwritten: they are 0 … m·n − 1.
    std::int64_t carry_column(std::int64_t j, std::int64_t k, double* out, Index* rows, std::int64_t room) const {
        if (stored_ || room < rows_ || scaled_.whole()) return write_column(j, k, 0, out, rows, room);
        return drop_zeros(out, rows, 0, rows_, column<false>(j, k, out));
    }

    // How many values column (j, k) keeps; nothing written.
    std::int64_t kept_count(std::int64_t j, std::int64_t k) const {
        if (stored_) return stored_column<false>(j, k, nullptr, nullptr, 0);
        if (column_.size() == 0) column_ = Scratch<double>(rows_);
        return rows_ - column<false>(j, k, column_.data());
    }

private:
    // The stored form, the raw form, or with too little room for the raw
    // form, the column computed in scratch and its kept values copied.
    __attribute__((noinline)) std::int64_t write_other_form(std::int64_t j, std::int64_t k, std::int64_t row0,
                                                            double* out, Index* rows, std::int64_t room) const {
        if (stored_) return stored_column<true>(j, k, out, rows, row0);
        if (room < rows_) {
            // An exact capacity near its end: no room for the zeros.
            if (column_.size() == 0) column_ = Scratch<double>(rows_);
            column<false>(j, k, column_.data());
            return kept_run(column_.data(), rows_, row0, out, rows, room);
        }
        return drop_zeros(out, rows, row0, rows_, column<true>(j, k, out, rows, row0));
    }

    // Store: out[t], rows[t] = row0 + r for the t-th value kept; else only
    // the count.
    template <bool Store>
    std::int64_t stored_column(std::int64_t j, std::int64_t k, double* __restrict out,
                               Index* __restrict rows, std::int64_t row0) const {
        const std::int64_t q = j * n_ + k;
        const double* W = point_weights_.data() + j * rows_;
        std::int64_t kept = 0;
        if (dense_jacobians_) {
            double* S = dense_S_.data();
            scaled_.dense_column(q, width_, S);
            const double* J = points_.jacobian(k);
            for (std::int64_t r = 0; r < rows_; ++r) {
                const double value = S[r] - (W[r] * J[r]) * T_;
                if (is_kept(value)) {
                    if constexpr (Store) {
                        out[kept] = value;
                        rows[kept] = static_cast<Index>(row0 + r);
                    }
                    ++kept;
                }
            }
            return kept;
        }
        // The Jacobian's rows drive the loop; D's few rows are merged in
        // where they come (a row in both lists takes both values). Each
        // value is written before it is judged: a dropped one leaves a
        // write one slot past the kept ones, which the output has, since a
        // boundary entry follows every block column's rows (in the last
        // mesh point's columns, at the latest).
        const std::int64_t column0 = q * rows_;
        const std::int64_t p_end = scaled_.nonzero_end(q);
        const std::int64_t* D_at = scaled_.nonzero_positions();
        const double* D_S = scaled_.nonzero_values();
        const std::int64_t* J_rows = points_.sparse_rows();
        const double* J_values = points_.sparse_values();
        const double T = T_;
        const std::int64_t end_row = rows_;
        std::int64_t p = scaled_.nonzero_begin(q);
        std::int64_t next_D = p < p_end ? D_at[p] - column0 : end_row;
        std::int64_t t = points_.sparse_begin(k);
        const std::int64_t t_end = points_.sparse_end(k);
        for (;;) {
            std::int64_t r_J = t < t_end ? J_rows[t] : end_row;
            // The Jacobian's rows up to D's next row.
            while (r_J < next_D) {
                const double value = 0.0 - (W[r_J] * J_values[t]) * T;
                if constexpr (Store) {
                    out[kept] = value;
                    rows[kept] = static_cast<Index>(row0 + r_J);
                }
                kept += is_kept(value);
                if (++t == t_end) break;
                r_J = J_rows[t];
            }
            if (next_D == end_row) break;
            // D's row, with the Jacobian's value there if it has one.
            const std::int64_t r = next_D;
            const double J = t < t_end && J_rows[t] == r ? J_values[t++] : 0.0;
            const double value = D_S[p] - (W[r] * J) * T;
            if constexpr (Store) {
                out[kept] = value;
                rows[kept] = static_cast<Index>(row0 + r);
            }
            kept += is_kept(value);
            ++p;
            next_D = p < p_end ? D_at[p] - column0 : end_row;
        }
        return kept;
    }

    // With `rows`, rows[r] = row0 + r is written in the same pass.
    template <bool Numbered>
    std::int64_t column(std::int64_t j, std::int64_t k, double* out, Index* rows = nullptr,
                        std::int64_t row0 = 0) const {
        const std::int64_t q = j * n_ + k;
        const double* W = point_weights_.data() + j * rows_;
        const double* J = points_.jacobian(k);
        if (scaled_.whole()) return block_run<Numbered>(scaled_.column(q), W, J, T_, out, rows, row0, rows_);
        // S is +0 but at the column's few non-zeros of D: those values are
        // recomputed with their S (and the value they replace recomputed too,
        // rather than read back from the output).
        std::int64_t zeros = block_run_zero<Numbered>(W, J, T_, out, rows, row0, rows_);
        const std::int64_t column0 = q * rows_;
        for (std::int64_t p = scaled_.nonzero_begin(q); p < scaled_.nonzero_end(q); ++p) {
            const std::int64_t r = scaled_.nonzero_at(p) - column0;
            const double product = (W[r] * J[r]) * T_;
            const double value = scaled_.nonzero_value(p) - product;
            zeros += is_kept(0.0 - product) - is_kept(value);
            out[r] = value;
        }
        return zeros;
    }

    const Mesh& mesh_;
    const IntervalPoints& points_;
    double T_;
    std::int64_t n_;
    std::int64_t rows_;  // m·n
    ScaledDerivatives scaled_;
    Scratch<double> point_weights_;  // L_j(τ_c) at j·m·n + c·n + l, for every l
    bool finite_ = true;     // T and every L_j(τ_c) finite
    bool dense_jacobians_ = false;
    bool stored_ = false;
    double width_ = 0.0;
    mutable Scratch<double> column_;  // one column, where the output has no room to spare
    Scratch<double> dense_S_;  // one column of S, with a sparse D
};

inline IntervalBlock::IntervalBlock(const Mesh& mesh, const IntervalPoints& points, double period)
    : mesh_(mesh), points_(points), T_(period), n_(mesh.n), rows_(mesh.rows_per_interval()),
      scaled_(mesh), point_weights_(mesh.N > 0 ? mesh.columns_per_interval() * mesh.m : 0) {
    if (mesh.N == 0) return;
    const std::int64_t m = mesh.m;
    for (std::int64_t j = 0; j <= m; ++j)
        for (std::int64_t c = 0; c < m; ++c)
            for (std::int64_t l = 0; l < n_; ++l)
                point_weights_[j * rows_ + c * n_ + l] = mesh.basis_values[c * (m + 1) + j];
    finite_ = std::isfinite(period);
    for (std::int64_t t = 0; t < (m + 1) * m; ++t) finite_ = finite_ && std::isfinite(mesh.basis_values[t]);
    if (scaled_.sparse()) dense_S_ = Scratch<double>(rows_);
}

}  // namespace colljac
