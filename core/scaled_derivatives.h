// S = D / h: the derivative of the interpolant on the unit interval scaled
// to an interval of width h, as the block columns read it.
//
// Invariant: after rescale(h), for every local row r and column q of an
// interval block, S(r, q) is D(r, q) / h, or +0 where D(r, q) is ±0 and h
// is neither 0 nor NaN. (There the exact quotient is a zero whose sign
// cannot show: a block value S − p is −p for p ≠ 0 and a skipped zero for
// p = ±0.) S is held in one of two forms, and whole() tells which:
//   - whole: every entry, column-major, at column(q);
//   - by non-zeros: only the entries where D is not ±0, column by column
//     (nonzero_begin(q) … nonzero_end(q)), with +0 understood elsewhere.
// A sparse D is always held by non-zeros (whatever the width: a width of 0
// or NaN is the block's to compute at every row, through dense_column).
#pragma once

#include "core/memory.h"
#include "core/mesh.h"

#include <cstdint>

namespace colljac {

class ScaledDerivatives {
public:
    explicit ScaledDerivatives(const Mesh& mesh);
    bool sparse() const { return sparse_; }

    // Scales D to width h; consecutive widths equal bit for bit reuse S.
    void rescale(double h);

    bool whole() const { return whole_; }
    const double* column(std::int64_t q) const { return whole_values_.data() + q * rows_; }

    std::int64_t nonzero_begin(std::int64_t q) const { return nonzero_start_[q]; }
    std::int64_t nonzero_end(std::int64_t q) const { return nonzero_start_[q + 1]; }
    // Where non-zero p sits in the block (q·m·n + r), and S there.
    std::int64_t nonzero_at(std::int64_t p) const { return nonzero_at_[p]; }
    double nonzero_value(std::int64_t p) const { return nonzero_scaled_[p]; }
    const std::int64_t* nonzero_positions() const { return nonzero_at_.data(); }
    const double* nonzero_values() const { return nonzero_scaled_.data(); }

    // Column q of S = D / h at every row, as the whole form computes it
    // (out[r] = D(r, q) / h, D's unstored entries +0); for a sparse D.
    void dense_column(std::int64_t q, double h, double* out) const;

private:
    void take_sparse_nonzeros(std::int64_t columns);
    template <class Entries>
    void take_nonzeros(std::int64_t columns, Entries entries);

    const double* D_;
    SparseColumns sparse_D_;
    bool sparse_ = false;
    std::int64_t rows_;     // m·n
    std::int64_t entries_;  // m·n · (m + 1)·n
    bool mostly_zeros_ = false;  // at most a quarter of D is not ±0
    bool small_block_ = false;   // S is kept whole even where D is mostly zeros
    bool whole_ = true;
    bool whole_has_zeros_ = false;  // whole_values_ is +0 wherever D is ±0
    double width_ = 0.0;
    bool width_valid_ = false;
    Scratch<double> whole_values_;  // taken when first needed
    Scratch<std::int64_t> nonzero_at_;     // where D is not ±0 (q·m·n + r), ascending
    Scratch<double> nonzero_D_;            // D there, contiguous: the division vectorises
    Scratch<double> nonzero_scaled_;       // S there
    Scratch<std::int64_t> nonzero_start_;  // first non-zero of local column q
};

}  // namespace colljac
