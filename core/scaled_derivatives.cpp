#include "core/scaled_derivatives.h"

#include <cmath>

namespace colljac {

namespace {

// Where D is mostly zeros, S is held whole up to 1 MiB (131,072 doubles,
// an L2 cache) and by non-zeros above: the whole form costs one load of S
// per entry, the other a second pass over each column's few non-zeros;
// beyond the cache a whole S is a second copy as large as D itself, read
// again for every interval. The measurements behind the bound are in
// BENCHMARKS.md ("Scaled derivatives: whole or by non-zeros").
constexpr std::int64_t small_block_entries = 131072;

}  // namespace

ScaledDerivatives::ScaledDerivatives(const Mesh& mesh)
    : D_(mesh.basis_derivatives),
      rows_(mesh.rows_per_interval()),
      // A sparse D is never walked entry by entry (its product of sizes may
      // not even fit).
      entries_(mesh.derivatives_sparse() ? 0 : mesh.rows_per_interval() * mesh.columns_per_interval()) {
    if (mesh.N == 0) return;  // no interval to scale for
    if (mesh.derivatives_sparse()) {
        sparse_D_ = mesh.sparse_derivatives;
        sparse_ = true;
        mostly_zeros_ = true;
        take_sparse_nonzeros(mesh.columns_per_interval());
        return;
    }
    std::int64_t nonzeros = 0;
    for (std::int64_t t = 0; t < entries_; ++t) nonzeros += D_[t] != 0.0;
    mostly_zeros_ = 4 * nonzeros <= entries_;
    small_block_ = entries_ <= small_block_entries;
    if (!mostly_zeros_) return;
    take_nonzeros(mesh.columns_per_interval(), [this](std::int64_t q, auto&& visit) {
        for (std::int64_t r = 0; r < rows_; ++r) visit(r, D_[q * rows_ + r]);
    });
}

// The stored entries of a sparse D that are not ±0, in its order.
void ScaledDerivatives::take_sparse_nonzeros(std::int64_t columns) {
    const SparseColumns& D = sparse_D_;
    take_nonzeros(columns, [&D](std::int64_t q, auto&& visit) {
        const auto end = static_cast<std::int64_t>(D.starts[q + 1]);
        for (auto e = static_cast<std::int64_t>(D.starts[q]); e < end; ++e)
            visit(static_cast<std::int64_t>(D.rows[e]), D.values[e]);
    });
}

// Lists the entries of D that are not ±0, column by column;
// entries(q, visit) calls visit(r, D(r, q)) for column q's entries in
// ascending r.
template <class Entries>
void ScaledDerivatives::take_nonzeros(std::int64_t columns, Entries entries) {
    std::int64_t nonzeros = 0;
    for (std::int64_t q = 0; q < columns; ++q)
        entries(q, [&nonzeros](std::int64_t, double value) { nonzeros += value != 0.0; });
    nonzero_at_ = Scratch<std::int64_t>(nonzeros);
    nonzero_D_ = Scratch<double>(nonzeros);
    nonzero_scaled_ = Scratch<double>(nonzeros);
    nonzero_start_ = Scratch<std::int64_t>(columns + 1);
    std::int64_t p = 0;
    for (std::int64_t q = 0; q < columns; ++q) {
        nonzero_start_[q] = p;
        entries(q, [&](std::int64_t r, double value) {
            if (value == 0.0) return;
            nonzero_at_[p] = q * rows_ + r;
            nonzero_D_[p++] = value;
        });
    }
    nonzero_start_[columns] = p;
}

void ScaledDerivatives::dense_column(std::int64_t q, double h, double* out) const {
    for (std::int64_t r = 0; r < rows_; ++r) out[r] = 0.0;
    const auto end = static_cast<std::int64_t>(sparse_D_.starts[q + 1]);
    for (auto e = static_cast<std::int64_t>(sparse_D_.starts[q]); e < end; ++e)
        out[static_cast<std::int64_t>(sparse_D_.rows[e])] = sparse_D_.values[e];
    for (std::int64_t r = 0; r < rows_; ++r) out[r] = out[r] / h;
}

// A width of 0 or NaN makes every entry of S NaN: then, and when D is not
// mostly zeros, S is stored whole from every entry of D.
void ScaledDerivatives::rescale(double h) {
    if (width_valid_ && h == width_ && std::signbit(h) == std::signbit(width_)) return;
    if (sparse_) {
        const std::int64_t count = nonzero_scaled_.size();
        for (std::int64_t p = 0; p < count; ++p) nonzero_scaled_[p] = nonzero_D_[p] / h;
        whole_ = false;
        width_ = h;
        width_valid_ = h == h;
        return;
    }
    const bool by_nonzeros = h != 0.0 && h == h && mostly_zeros_;
    whole_ = !by_nonzeros || small_block_;
    if (whole_ && whole_values_.size() == 0) whole_values_ = Scratch<double>(entries_);
    double* S = whole_values_.data();
    if (!by_nonzeros) {
        for (std::int64_t t = 0; t < entries_; ++t) S[t] = D_[t] / h;
        whole_has_zeros_ = false;
    } else {
        const double* nonzero = nonzero_D_.data();
        double* scaled = nonzero_scaled_.data();
        const std::int64_t count = nonzero_scaled_.size();
        for (std::int64_t p = 0; p < count; ++p) scaled[p] = nonzero[p] / h;
        if (whole_) {
            if (!whole_has_zeros_) {
                for (std::int64_t t = 0; t < entries_; ++t) S[t] = 0.0;
                whole_has_zeros_ = true;
            }
            const std::int64_t* at = nonzero_at_.data();
            for (std::int64_t p = 0; p < count; ++p) S[at[p]] = scaled[p];
        }
    }
    width_ = h;
    width_valid_ = h == h;  // a NaN width is rescaled every time, harmlessly
}

}  // namespace colljac
