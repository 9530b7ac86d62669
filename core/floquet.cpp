// The condensed cycle: its interval blocks condensed onto their end points,
// the elimination chain that collapses them into one pair, the order of
// the multipliers and their final rounding, and the monodromy product. QZ,
// the periodic Schur form and the transfer matrices have files of their
// own (core/eigen_floquet.h).
#include "core/eigen_floquet.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace colljac {

using floquet::ConstView;
using floquet::Matrix;
using floquet::Multiplier;
using floquet::View;

Scratch<double> floquet::cycle_scratch(std::int64_t count, const Mesh& mesh, const char* what) {
    try {
        return Scratch<double>(count);
    } catch (const Error& error) {
        if (std::strcmp(error.reason, "outOfMemory") != 0) throw;
        fail("outOfMemory", "%s of a cycle of dimension %lld on %lld intervals of %lld points: %s", what,
             static_cast<long long>(mesh.n), static_cast<long long>(mesh.N), static_cast<long long>(mesh.m),
             error.message);
    }
}

namespace {

constexpr double log10_2 = 0.30102999566398119521;

// x·2^e, saturating: beyond these exponents every mantissa of a product is
// already zero or infinite.
double scaled(double x, std::int64_t e) {
    constexpr std::int64_t limit = 1 << 12;
    return std::ldexp(x, static_cast<int>(e < -limit ? -limit : e > limit ? limit : e));
}

// Sign of a·2^p − b·2^q, exactly; p = q compares a with b as they are.
int compare(double a, std::int64_t p, double b, std::int64_t q) {
    const bool plain = p == q || a == 0.0 || b == 0.0 || !std::isfinite(a) || !std::isfinite(b) ||
                       std::signbit(a) != std::signbit(b);
    if (plain) return a > b ? 1 : a < b ? -1 : 0;
    int ea = 0, eb = 0;
    const double fa = std::frexp(a, &ea);
    const double fb = std::frexp(b, &eb);
    const std::int64_t ta = ea + p, tb = eb + q;
    if (ta != tb) return (ta > tb) != (a < 0.0) ? 1 : -1;
    return fa > fb ? 1 : fa < fb ? -1 : 0;
}

// Decreasing modulus, then decreasing real and imaginary part; NaN last.
bool before(const Multiplier& a, const Multiplier& b) {
    if (a.nan || b.nan) return !a.nan && b.nan;
    if (const int c = compare(a.modulus, a.scale, b.modulus, b.scale)) return c > 0;
    if (const int c = compare(a.real, a.scale, b.real, b.scale)) return c > 0;
    return compare(a.imaginary, a.scale, b.imaginary, b.scale) > 0;
}

// The monodromy matrix's eigenvalues, unsorted, with no seed vectors (its
// eigenvectors of the values far below the largest are rounding). The
// sweeps that refine them start from the identity, and may take up to the
// most sweeps to split them.
constexpr int unseeded_stale_sweeps = 200;
void monodromy_values(const CondensedCycle& cycle, Multiplier* values, Eigen::MatrixXcd& vectors) {
    const std::int64_t n = cycle.dim();
    Matrix M(n, n);
    cycle.monodromy(M.data());
    // No seed vectors: the periodic Schur sweeps start from the identity.
    vectors = Eigen::MatrixXcd::Zero(n, n);
    for (std::int64_t k = 0; k < n; ++k) values[k].vector = k;
    if (!M.allFinite() || !floquet::cluster_values(Matrix::Identity(n, n), M, values))
        fail("noConvergence", "the QZ iteration for the multipliers did not converge, nor did the real Schur "
                              "form of the monodromy matrix (dim %lld)",
             static_cast<long long>(n));
    for (std::int64_t k = 0; k < n; ++k) {
        Multiplier& mu = values[k];
        mu.nan = std::isnan(mu.real) || std::isnan(mu.imaginary);
        mu.scale = 0;
    }
}

// The values sorted, refined by the periodic Schur form, and rounded into
// the outputs.
void finish(const CondensedCycle& cycle, Multiplier* sorted, const Eigen::MatrixXcd& vectors, int stale_sweeps,
            double* real, double* imaginary, double* decades) {
    const std::int64_t n = cycle.dim();
    std::sort(sorted, sorted + n, before);
    floquet::refine(cycle, sorted, vectors, stale_sweeps);
    std::sort(sorted, sorted + n, before);
    for (std::int64_t k = 0; k < n; ++k) {
        const Multiplier& mu = sorted[k];
        real[k] = scaled(mu.real, mu.scale);
        imaginary[k] = scaled(mu.imaginary, mu.scale);
        if (decades) decades[k] = mu.nan ? mu.real : std::log10(mu.modulus) + static_cast<double>(mu.scale) * log10_2;
    }
}

}  // namespace

CondensedCycle::CondensedCycle(const Mesh& mesh)
    : mesh_(mesh),
      n_(mesh.n),
      block_(floquet::cycle_scratch(mesh.N > 0 ? checked_multiply(mesh.rows_per_interval(), mesh.columns_per_interval()) : 0,
                           mesh, "an interval's block")),
      pairs_(floquet::cycle_scratch(checked_multiply(mesh.N, checked_multiply(2 * mesh.n, mesh.n)), mesh,
                           "the condensed pairs")) {}

void CondensedCycle::condense(std::int64_t i, const double* jacobians, double period) {
    const std::int64_t n = n_;
    const std::int64_t m = mesh_.m;
    const std::int64_t rows = m * n;
    memory::poll_interrupt();  // batched, many intervals are condensed between host calls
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

void CondensedCycle::multipliers(double* real, double* imaginary, double* decades) const {
    const std::int64_t n = n_;
    const std::int64_t N = mesh_.N;
    if (N == 0) {
        for (std::int64_t k = 0; k < n; ++k) {
            real[k] = 1.0;
            imaginary[k] = 0.0;
            if (decades) decades[k] = 0.0;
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
        memory::poll_interrupt();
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
        for (std::int64_t k = 0; k < n; ++k) {
            real[k] = imaginary[k] = std::numeric_limits<double>::quiet_NaN();
            if (decades) decades[k] = real[k];
        }
        return;
    }

    Eigen::VectorXcd alphas;
    Eigen::VectorXd betas;
    Eigen::MatrixXcd vectors;
    Scratch<Multiplier> sorted(n);
    if (floquet::pencil_values(A, E, alphas, betas, vectors)) {
        for (std::int64_t k = 0; k < n; ++k) {
            const double beta = betas(k);
            const double alpha_real = alphas(k).real();
            const double alpha_imaginary = alphas(k).imag();
            Multiplier& mu = sorted[k];
            mu.real = alpha_real / beta;
            mu.imaginary = alpha_imaginary == 0.0 ? 0.0 : alpha_imaginary / beta;
            mu.modulus = floquet::modulus(mu.real, mu.imaginary);
            mu.nan = std::isnan(mu.real) || std::isnan(mu.imaginary);
            mu.vector = k;
        }
    } else {
        // Where QZ does not converge, the eigenvalues of the monodromy
        // matrix (its real Schur form) stand in, and the periodic Schur
        // sweeps, started from the identity, refine them as the pencil's.
        monodromy_values(*this, sorted.data(), vectors);
        finish(*this, sorted.data(), vectors, unseeded_stale_sweeps, real, imaginary, decades);
        return;
    }
    finish(*this, sorted.data(), vectors, floquet::seeded_stale_sweeps, real, imaginary, decades);
}

void CondensedCycle::multipliers_from_monodromy(double* real, double* imaginary, double* decades) const {
    const std::int64_t n = n_;
    Scratch<Multiplier> sorted(n);
    Eigen::MatrixXcd vectors;
    monodromy_values(*this, sorted.data(), vectors);
    finish(*this, sorted.data(), vectors, unseeded_stale_sweeps, real, imaginary, decades);
}

void CondensedCycle::monodromy(double* out) const {
    const std::int64_t n = n_;
    View M(out, n, n);
    M.setIdentity();
    Matrix step(n, n);
    for (std::int64_t i = 0; i < mesh_.N; ++i) {
        transfer(i, step.data());
        M = step * M;
    }
}

}  // namespace colljac
