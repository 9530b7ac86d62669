// The columns of one interval's collocation block,
//     B(r, q) = S(r, q) − (L_j(τ_c) · ∂f_l/∂x_k(x(τ_c))) · T,
// r = c·n + l, q = j·n + k, computed a column at a time.
//
// Invariant: after start(i) and the interval's evaluation, column(j, k, out)
// writes B(r, q) for r = 0 … m·n − 1 to out[r], in one fixed rounding order
// whatever form S is held in, and returns how many of them are ±0.
#pragma once

#include "core/block_kernels.h"
#include "core/evaluation.h"
#include "core/mesh.h"
#include "core/scaled_derivatives.h"
#include "host/host.h"

#include <cstdint>

namespace colljac {

class IntervalBlock {
public:
    IntervalBlock(const Mesh& mesh, const IntervalEvaluation& points, double period);

    // Entries of one block: every row of every column is a candidate.
    static std::int64_t entries(const Mesh& mesh) {
        return checked_multiply(mesh.rows_per_interval(), mesh.columns_per_interval());
    }

    // Interval i is next: S for its width.
    void start(std::int64_t i) { scaled_.rescale(mesh_.widths[i]); }

    // With `rows`, rows[r] = row0 + r is written in the same pass.
    template <bool Numbered>
    std::int64_t column(std::int64_t j, std::int64_t k, double* out, host::Index* rows = nullptr,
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
            zeros += (value == 0.0) - (0.0 - product == 0.0);
            out[r] = value;
        }
        return zeros;
    }

private:
    const Mesh& mesh_;
    const IntervalEvaluation& points_;
    double T_;
    std::int64_t n_;
    std::int64_t rows_;  // m·n
    ScaledDerivatives scaled_;
    host::Scratch<double> point_weights_;  // L_j(τ_c) at j·m·n + c·n + l, for every l
};

inline IntervalBlock::IntervalBlock(const Mesh& mesh, const IntervalEvaluation& points, double period)
    : mesh_(mesh), points_(points), T_(period), n_(mesh.n), rows_(mesh.rows_per_interval()),
      scaled_(mesh), point_weights_(mesh.N > 0 ? mesh.columns_per_interval() * mesh.m : 0) {
    if (mesh.N == 0) return;
    const std::int64_t m = mesh.m;
    for (std::int64_t j = 0; j <= m; ++j)
        for (std::int64_t c = 0; c < m; ++c)
            for (std::int64_t l = 0; l < n_; ++l)
                point_weights_[j * rows_ + c * n_ + l] = mesh.basis_values[c * (m + 1) + j];
}

}  // namespace colljac
