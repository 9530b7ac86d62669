#include "core/floquet.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>

namespace colljac {

namespace {

struct Multiplier {
    double real;
    double imaginary;
    double modulus;
    bool nan;
    std::int64_t vector;  // column of the pencil's eigenvectors
};

using Matrix = Eigen::MatrixXd;
using ConstView = Eigen::Map<const Matrix>;
using View = Eigen::Map<Matrix>;

// |re + i·im| without overflow for large parts (hypot would tie the file
// to a recent C library's symbol version).
double modulus(double re, double im) {
    const double a = std::abs(re);
    const double b = std::abs(im);
    const double big = a < b ? b : a;
    const double small = a < b ? a : b;
    if (big == 0.0 || big == INFINITY) return big;
    const double ratio = small / big;
    return big * std::sqrt(1.0 + ratio * ratio);
}

// Decreasing modulus, then decreasing real and imaginary part; NaN last.
bool before(const Multiplier& a, const Multiplier& b) {
    if (a.nan || b.nan) return !a.nan && b.nan;
    if (a.modulus != b.modulus) return a.modulus > b.modulus;
    if (a.real != b.real) return a.real > b.real;
    return a.imaginary > b.imaginary;
}

// The pencil's values are exact for a pair close to (−A, E), which holds
// the product of all transfer matrices: a multiplier far below the largest
// ones is lost in it. Its eigenvectors in the sorted order span the
// leading invariant subspaces, and carried around the cycle interval by
// interval (Φ_i·Q_i = Q_(i+1)·R_i, R_i upper triangular with a positive
// diagonal) they give the periodic Schur form: every multiplier is the
// product of the R_i's diagonal entries of its position (its sign from
// Z = Q_0ᵀ·Q_N), a complex pair that of the 2 × 2 diagonal blocks. Each
// factor is one interval's, so each entry keeps its relative accuracy
// whatever the spread of the multipliers. The first sweep refines the
// subspaces, the second gives the values; where the sweep does not close
// (a cluster, a Jordan block, a non-finite entry) the pencil's values stay.
void refine(const CondensedCycle& cycle, Multiplier* sorted, const Eigen::MatrixXcd& vectors) {
    const std::int64_t n = cycle.dim();
    const std::int64_t N = cycle.intervals();
    for (std::int64_t k = 0; k < n; ++k)
        if (sorted[k].nan || !std::isfinite(sorted[k].modulus)) return;
    // Blocks: a real multiplier, or a conjugate pair, +imaginary first.
    host::Scratch<std::int64_t> block(n);  // 1 or 2 at a block's first position
    for (std::int64_t k = 0; k < n;) {
        if (sorted[k].imaginary == 0.0) {
            block[k] = 1;
            k += 1;
            continue;
        }
        if (k + 1 >= n || sorted[k].imaginary <= 0.0 || sorted[k + 1].real != sorted[k].real ||
            sorted[k + 1].imaginary != -sorted[k].imaginary)
            return;
        block[k] = 2;
        k += 2;
    }

    Matrix basis(n, n);
    for (std::int64_t k = 0; k < n; k += block[k]) {
        basis.col(k) = vectors.col(sorted[k].vector).real();
        if (block[k] == 2) basis.col(k + 1) = vectors.col(sorted[k].vector).imag();
    }
    Matrix start = Eigen::HouseholderQR<Matrix>(basis).householderQ();
    Matrix Q(n, n);
    Eigen::VectorXd diagonal(n);  // products of the R_i's diagonal entries
    Matrix pairs(2, 2 * n);       // products of the 2 × 2 diagonal blocks
    Matrix image(n, n);
    Matrix R(n, n);
    for (int sweep = 0; sweep < 2; ++sweep) {
        Q = start;
        diagonal.setOnes();
        for (std::int64_t k = 0; k < n; ++k) pairs.middleCols(2 * k, 2).setIdentity();
        for (std::int64_t i = 0; i < N; ++i) {
            // Φ_i·Q = −C1_i⁻¹·C0_i·Q
            image = ConstView(cycle.last(i), n, n).partialPivLu().solve(-(ConstView(cycle.first(i), n, n) * Q));
            const Eigen::HouseholderQR<Matrix> step(image);
            Q = step.householderQ();
            R = step.matrixQR().triangularView<Eigen::Upper>();
            for (std::int64_t k = 0; k < n; ++k)
                if (R(k, k) < 0.0) {
                    R.row(k) *= -1.0;
                    Q.col(k) *= -1.0;
                }
            for (std::int64_t k = 0; k < n; k += block[k]) {
                if (block[k] == 1) {
                    diagonal(k) *= R(k, k);
                } else {
                    const Eigen::Matrix2d product = R.block(k, k, 2, 2) * pairs.middleCols(2 * k, 2);
                    pairs.middleCols(2 * k, 2) = product;
                }
            }
        }
        if (!Q.allFinite() || !diagonal.allFinite() || !pairs.allFinite()) return;
        if (sweep == 0) start = Q;
    }

    const Matrix Z = start.transpose() * Q;
    host::Scratch<Multiplier> refined(n);
    for (std::int64_t k = 0; k < n; k += block[k]) {
        Multiplier& mu = refined[k];
        if (block[k] == 1) {
            if (std::abs(Z(k, k)) < 0.5) return;  // the direction did not come back
            mu.real = Z(k, k) < 0.0 ? -diagonal(k) : diagonal(k);
            mu.imaginary = 0.0;
            mu.modulus = diagonal(k);
            continue;
        }
        const Eigen::Matrix2d closing = Z.block(k, k, 2, 2);
        const Eigen::Matrix2d P = pairs.middleCols(2 * k, 2);
        const double turn = closing(0, 0) * closing(1, 1) - closing(0, 1) * closing(1, 0);
        if (std::abs(turn) < 0.5) return;  // the plane did not come back
        const Eigen::Matrix2d T = closing * P;
        // |μ|² = det(Z_k)·det(P), without the cancellation of det(Z_k·P).
        const double squared = turn * (P(0, 0) * P(1, 1));
        const double half_trace = (T(0, 0) + T(1, 1)) / 2.0;
        const double imaginary_squared = squared - half_trace * half_trace;
        if (!(imaginary_squared > 0.0)) return;  // the pair came out real
        mu.real = half_trace;
        mu.imaginary = std::sqrt(imaginary_squared);
        mu.modulus = std::sqrt(squared);
        refined[k + 1] = mu;
        refined[k + 1].imaginary = -mu.imaginary;
    }
    for (std::int64_t k = 0; k < n; ++k) {
        sorted[k].real = refined[k].real;
        sorted[k].imaginary = refined[k].imaginary;
        sorted[k].modulus = refined[k].modulus;
    }
}

}  // namespace

CondensedCycle::CondensedCycle(const Mesh& mesh)
    : mesh_(mesh),
      n_(mesh.n),
      block_(mesh.N > 0 ? checked_multiply(mesh.rows_per_interval(), mesh.columns_per_interval()) : 0),
      pairs_(checked_multiply(mesh.N, checked_multiply(2 * mesh.n, mesh.n))) {}

void CondensedCycle::condense(std::int64_t i, const double* jacobians, double period) {
    const std::int64_t n = n_;
    const std::int64_t m = mesh_.m;
    const std::int64_t rows = m * n;
    const double h = mesh_.widths[i];
    const double* D = mesh_.basis_derivatives;
    double* B = block_.data();
    for (std::int64_t j = 0; j <= m; ++j)
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t q = j * n + k;
            for (std::int64_t c = 0; c < m; ++c) {
                const double L = mesh_.basis_values[c * (m + 1) + j];
                const double* J = jacobians + c * n * n + k * n;  // column k of J_c
                for (std::int64_t l = 0; l < n; ++l) {
                    const std::int64_t r = c * n + l;
                    B[q * rows + r] = D[q * rows + r] / h - (L * J[l]) * period;
                }
            }
        }

    const ConstView block(B, rows, (m + 1) * n);
    View pair(pairs_.data() + i * 2 * n * n, n, 2 * n);
    if (m == 1) {  // no interior point: the block is the pair
        pair = block;
        return;
    }
    // Qᵀ·[interior columns] = [R; 0]: the last n rows of Qᵀ·[first last]
    // are the equations free of the interior points.
    const Eigen::HouseholderQR<Matrix> interior(block.middleCols(n, (m - 1) * n));
    Matrix ends(rows, 2 * n);
    ends << block.leftCols(n), block.rightCols(n);
    ends.applyOnTheLeft(interior.householderQ().adjoint());
    pair = ends.bottomRows(n);
}

void CondensedCycle::multipliers(double* real, double* imaginary) const {
    const std::int64_t n = n_;
    const std::int64_t N = mesh_.N;
    if (N == 0) {
        for (std::int64_t k = 0; k < n; ++k) {
            real[k] = 1.0;
            imaginary[k] = 0.0;
        }
        return;
    }
    // A·v(start) + E·v(i) = 0 over intervals 0 … i − 1. With interval i's
    // C0·v(i) + C1·v(i + 1) = 0, the factorisation Qᵀ·[E; C0] = [R; 0]
    // eliminates v(i): the last n rows of Qᵀ·[A 0; 0 C1] are the new pair.
    Matrix A = ConstView(first(0), n, n);
    Matrix E = ConstView(last(0), n, n);
    Matrix shared(2 * n, n);
    Matrix outer(2 * n, 2 * n);
    for (std::int64_t i = 1; i < N; ++i) {
        shared << E, ConstView(first(i), n, n);
        const Eigen::HouseholderQR<Matrix> elimination(shared);
        outer.setZero();
        outer.topLeftCorner(n, n) = A;
        outer.bottomRightCorner(n, n) = ConstView(last(i), n, n);
        outer.applyOnTheLeft(elimination.householderQ().adjoint());
        A = outer.bottomLeftCorner(n, n);
        E = outer.bottomRightCorner(n, n);
    }
    if (!A.allFinite() || !E.allFinite()) {
        for (std::int64_t k = 0; k < n; ++k) real[k] = imaginary[k] = std::numeric_limits<double>::quiet_NaN();
        return;
    }

    // −A·v = μ·E·v.
    Eigen::GeneralizedEigenSolver<Matrix> qz;
    qz.compute(-A, E, true);
    if (qz.info() != Eigen::Success)
        fail("noConvergence", "the QZ iteration for the multipliers did not converge (dim %lld)",
             static_cast<long long>(n));
    host::Scratch<Multiplier> sorted(n);
    for (std::int64_t k = 0; k < n; ++k) {
        const double beta = qz.betas()(k);
        const double alpha_real = qz.alphas()(k).real();
        const double alpha_imaginary = qz.alphas()(k).imag();
        Multiplier& mu = sorted[k];
        mu.real = alpha_real / beta;
        mu.imaginary = alpha_imaginary == 0.0 ? 0.0 : alpha_imaginary / beta;
        mu.modulus = modulus(mu.real, mu.imaginary);
        mu.nan = std::isnan(mu.real) || std::isnan(mu.imaginary);
        mu.vector = k;
    }
    std::sort(sorted.data(), sorted.data() + n, before);
    refine(*this, sorted.data(), qz.eigenvectors());
    std::sort(sorted.data(), sorted.data() + n, before);
    for (std::int64_t k = 0; k < n; ++k) {
        real[k] = sorted[k].real;
        imaginary[k] = sorted[k].imaginary;
    }
}

void CondensedCycle::monodromy(double* out) const {
    const std::int64_t n = n_;
    View M(out, n, n);
    M.setIdentity();
    Matrix transfer(n, n);
    for (std::int64_t i = 0; i < mesh_.N; ++i) {
        // v(last) = −C1⁻¹·C0·v(first)
        transfer = ConstView(last(i), n, n).partialPivLu().solve(-ConstView(first(i), n, n));
        M = transfer * M;
    }
}

}  // namespace colljac
