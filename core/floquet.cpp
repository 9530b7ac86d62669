#include "core/floquet.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>

namespace colljac {

namespace {

using Matrix = Eigen::MatrixXd;
using ConstView = Eigen::Map<const Matrix>;
using View = Eigen::Map<Matrix>;

struct Multiplier {
    double real;
    double imaginary;
    double modulus;
    bool nan;
};

// Decreasing modulus, then decreasing real and imaginary part; NaN last.
bool before(const Multiplier& a, const Multiplier& b) {
    if (a.nan || b.nan) return !a.nan && b.nan;
    if (a.modulus != b.modulus) return a.modulus > b.modulus;
    if (a.real != b.real) return a.real > b.real;
    return a.imaginary > b.imaginary;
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
    qz.compute(-A, E, false);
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
        mu.modulus = std::hypot(mu.real, mu.imaginary);
        mu.nan = std::isnan(mu.real) || std::isnan(mu.imaginary);
    }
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
