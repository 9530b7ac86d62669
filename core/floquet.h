// The Floquet multipliers and the monodromy matrix of a cycle, from the
// collocation equations of its variational equation v' = T·J(t)·v on the
// unit interval: the interval blocks B_i of the cycle matrices.
//
// Each block is condensed onto its end points: an orthogonal factorisation
// of the columns of the m − 1 interior mesh points leaves n equations
// C0_i·v(first) + C1_i·v(last) = 0. The multipliers are the μ with
// v(end of the last interval) = μ·v(start of the first) on this cyclic
// chain, found without forming the product of the transfer matrices
// Φ_i = −C1_i⁻¹·C0_i, whose rounding swamps every multiplier below about
// 10⁻¹⁶ of the largest:
//   1. the shared end points are eliminated one after the other by
//      orthogonal factorisations, which collapses the chain into one pair
//      with A·v(start) + E·v(end) = 0; the QZ algorithm gives the
//      generalized eigenvalues of (−A, E) and their eigenvectors;
//   2. those eigenvectors, by decreasing modulus, seed the periodic Schur
//      form Φ_i·Q_i = Q_(i+1)·R_i, one interval at a time, swept around
//      the cycle until its leading subspaces split into blocks; the
//      multipliers come from the products of the R_i's diagonal blocks,
//      each factor as accurate as its own interval, so that even the
//      smallest multipliers keep their relative accuracy; each product is
//      carried as a matrix times a power of two, so that it does so also
//      past the range of a double, until the one rounding into it.
// The dense factorisations are Eigen's, each compiled once in a file of its
// own (core/eigen_floquet.h); nothing here needs a host.
#pragma once

#include "core/memory.h"
#include "core/mesh.h"

#include <cstdint>

namespace colljac {

class CondensedCycle {
public:
    explicit CondensedCycle(const Mesh& mesh);

    // Condenses interval i's block B(r, q) = D(r, q)/h_i − (L_j(τ_c)·J_c(l, k))·T
    // (r = c·n + l, q = j·n + k) from the Jacobians at its m collocation
    // points: J_c(l, k) at jacobians[c·n·n + k·n + l].
    void condense(std::int64_t i, const double* jacobians, double period);

    // The n multipliers by decreasing modulus (ties: larger real part, then
    // larger imaginary part first; NaN last). A conjugate pair has exactly
    // opposite imaginary parts; a real multiplier has imaginary part +0. A
    // chain with a non-finite entry has NaN multipliers; with no interval,
    // every multiplier is 1. Where QZ does not converge, the values are
    // multipliers_from_monodromy()'s. Each keeps its relative accuracy down to the smallest normal
    // double and up to the largest; a part beyond the largest is ±Inf. With
    // `decades`, log10 of each modulus (also of one beyond the range).
    void multipliers(double* real, double* imaginary, double* decades = nullptr) const;

    // The same values from the eigenvalues of the monodromy matrix in place
    // of QZ on the collapsed pair, refined alike: what multipliers() falls
    // back on where QZ does not converge. Their accuracy is the periodic
    // Schur form's where its sweeps split the values apart, and the
    // monodromy matrix's on a block they do not; "noConvergence" where its
    // real Schur form does not converge or it is not finite.
    void multipliers_from_monodromy(double* real, double* imaginary, double* decades = nullptr) const;

    // The n × n monodromy matrix (column-major), the product of the
    // transfer matrices, last interval leftmost.
    void monodromy(double* out) const;

    // Interval i's transfer matrix Φ_i = −C1_i⁻¹·C0_i, n × n column-major:
    // v(last) = Φ_i·v(first). Polls for an interrupt first.
    void transfer(std::int64_t i, double* out) const;

    // Interval i's C0_i and C1_i, n × n column-major each.
    const double* first(std::int64_t i) const { return pairs_.data() + i * 2 * n_ * n_; }
    const double* last(std::int64_t i) const { return first(i) + n_ * n_; }
    std::int64_t intervals() const { return mesh_.N; }
    std::int64_t dim() const { return n_; }
    const Mesh& mesh() const { return mesh_; }

private:
    const Mesh& mesh_;
    std::int64_t n_;
    Scratch<double> block_;  // B_i, (m·n) × ((m + 1)·n), column-major
    Scratch<double> pairs_;  // [C0_i C1_i], n × 2n column-major, per interval
};

}  // namespace colljac
