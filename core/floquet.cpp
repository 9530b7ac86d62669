#include "core/floquet.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/real_qz_polled.h"

namespace colljac {

namespace {

// The value is (real + i·imaginary)·2^scale and its modulus modulus·2^scale:
// a product of many factors keeps its relative accuracy past the range of
// a double, and is rounded into that range once, at the end.
struct Multiplier {
    double real;
    double imaginary;
    double modulus;
    bool nan;
    std::int64_t vector;  // column of the pencil's eigenvectors
    std::int64_t scale = 0;
};

using Matrix = Eigen::MatrixXd;
using ConstView = Eigen::Map<const Matrix>;
using View = Eigen::Map<Matrix>;

constexpr double log10_2 = 0.30102999566398119521;

// Scratch of `count` doubles for `what`: a block the host cannot provide is
// outOfMemory naming the cycle's sizes beside the bytes.
host::Scratch<double> cycle_scratch(std::int64_t count, const Mesh& mesh, const char* what) {
    try {
        return host::Scratch<double>(count);
    } catch (const Error& error) {
        if (std::strcmp(error.reason, "outOfMemory") != 0) throw;
        fail("outOfMemory", "%s of a cycle of dimension %lld on %lld intervals of %lld points: %s", what,
             static_cast<long long>(mesh.n), static_cast<long long>(mesh.N), static_cast<long long>(mesh.m),
             error.message);
    }
}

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

// Scales `block` by the power of two that brings its largest entry into
// [1/2, 1), and adds that power to `exponent`: exact, so the block's
// products round as the unscaled ones would, without leaving the range of
// a double.
void normalise(Eigen::Ref<Matrix> block, std::int64_t& exponent) {
    const double largest = block.cwiseAbs().maxCoeff();
    if (!(largest > 0.0) || !std::isfinite(largest)) return;
    int e = 0;
    std::frexp(largest, &e);
    block = block.unaryExpr([e](double x) { return std::ldexp(x, -e); });
    exponent += e;
}

// Coupling below this between the leading j columns of the periodic Schur
// basis and the others (entries of Z = Q_0ᵀ·Q_N, which is orthogonal) makes
// the leading j-dimensional subspace invariant to the values' accuracy.
constexpr double split_tolerance = 1e-10;
// Sweeps without a new split before the iteration gives up on the rest.
constexpr int stale_sweeps = 8;
constexpr int most_sweeps = 200;

// The pencil (−A, E) holds the product of all transfer matrices: rounding
// in it loses every multiplier far below the largest. Its eigenvectors by
// decreasing modulus seed the periodic Schur form instead. Carried around
// the cycle interval by interval, Φ_i·Q_i = Q_(i+1)·R_i with R_i upper
// triangular and a positive diagonal, and each sweep seeding the next
// (orthogonal iteration), the leading subspaces split off: Z = Q_0ᵀ·Q_N
// becomes block upper triangular. On a block (a run between two splits)
// the monodromy matrix is Z_b·Π R_i,b in the basis Q_0, and Π R_i,b, a
// product of triangular blocks, is formed factor by factor, each factor
// one interval's: every value keeps its relative accuracy whatever the
// spread of the multipliers. A block of one is a real multiplier (the
// product of the diagonal entries, its sign from Z), a block of two a
// complex pair or two real multipliers of one modulus, a longer block a
// cluster the sweeps did not separate. Each block product is carried as a
// matrix times a power of two, so that a product beyond the range of a
// double keeps its relative accuracy; the pencil's own value of it may be
// infinite (a β of zero), its eigenvector still a seed. Where a sweep fails
// (a singular or non-finite factor) the pencil's values stay.
void refine(const CondensedCycle& cycle, Multiplier* sorted, const Eigen::MatrixXcd& vectors) {
    const std::int64_t n = cycle.dim();
    const std::int64_t N = cycle.intervals();
    for (std::int64_t k = 0; k < n; ++k)
        if (sorted[k].nan) return;

    host::Scratch<double> transfers =
        cycle_scratch(checked_multiply(N, checked_multiply(n, n)), cycle.mesh(), "the transfer matrices");
    for (std::int64_t i = 0; i < N; ++i) {
        host::poll_interrupt();
        View transfer(transfers.data() + i * n * n, n, n);
        transfer = ConstView(cycle.last(i), n, n).partialPivLu().solve(-ConstView(cycle.first(i), n, n));
        if (!transfer.allFinite()) return;
    }

    Matrix basis(n, n);
    for (std::int64_t k = 0; k < n;) {
        basis.col(k) = vectors.col(sorted[k].vector).real();
        if (sorted[k].imaginary > 0.0 && k + 1 < n) {
            basis.col(k + 1) = vectors.col(sorted[k].vector).imag();
            k += 2;
        } else {
            k += 1;
        }
    }
    // The pencil's vectors of a repeated value may be non-finite: the
    // factorisation completes the basis without them.
    for (std::int64_t k = 0; k < n; ++k)
        if (!basis.col(k).allFinite()) basis.col(k).setZero();
    Matrix start = Eigen::HouseholderQR<Matrix>(basis).householderQ();
    Matrix Q(n, n), R(n, n), image(n, n), Z(n, n);
    Matrix blocks(n, n);                // Π R_i on the blocks' diagonal places
    host::Scratch<std::int64_t> exponents(n);  // of the block at k: Π R_i = blocks·2^exponents[k]
    host::Scratch<char> split(n + 1);  // split[j]: the leading j columns are invariant
    split[0] = split[n] = 1;

    // One sweep from `start`: Q = Q_N and Z; with `accumulate`, the block
    // products on the current splits.
    auto sweep = [&](bool accumulate) {
        Q = start;
        blocks.setIdentity();
        for (std::int64_t k = 0; k < n; ++k) exponents[k] = 0;
        for (std::int64_t i = 0; i < N; ++i) {
            host::poll_interrupt();
            image.noalias() = ConstView(transfers.data() + i * n * n, n, n) * Q;
            const Eigen::HouseholderQR<Matrix> step(image);
            Q = step.householderQ();
            R = step.matrixQR().triangularView<Eigen::Upper>();
            for (std::int64_t k = 0; k < n; ++k)
                if (R(k, k) < 0.0) {
                    R.row(k) *= -1.0;
                    Q.col(k) *= -1.0;
                }
            if (!accumulate) continue;
            for (std::int64_t k = 0, size = 1; k < n; k += size) {
                for (size = 1; !split[k + size]; ++size) {}
                Matrix product = R.block(k, k, size, size).triangularView<Eigen::Upper>() *
                                 blocks.block(k, k, size, size);
                normalise(product, exponents[k]);
                blocks.block(k, k, size, size) = product;
            }
        }
        Z.noalias() = start.transpose() * Q;
        return Q.allFinite() && blocks.allFinite();
    };

    std::int64_t most_splits = -1;
    int stale = 0;
    for (int count = 0; count < most_sweeps; ++count) {
        if (!sweep(false)) return;
        std::int64_t splits = 0;
        bool small_blocks = true;
        for (std::int64_t j = 1, size = 1; j <= n; ++j, ++size) {
            if (j < n) split[j] = Z.bottomLeftCorner(n - j, j).cwiseAbs().maxCoeff() < split_tolerance;
            if (!split[j]) continue;
            splits += j < n;
            small_blocks = small_blocks && size <= 2;
            size = 0;
        }
        if (small_blocks) break;
        if (splits > most_splits) {
            most_splits = splits;
            stale = 0;
        } else if (++stale >= stale_sweeps) {
            break;
        }
        start = Q;
    }
    if (!sweep(true)) return;

    for (std::int64_t k = 0, size = 1; k < n; k += size) {
        for (size = 1; !split[k + size]; ++size) {}
        // Π R_i = P·2^scale; every value below is P's, scaled alike.
        const Matrix P = blocks.block(k, k, size, size);
        const Matrix closing = Z.block(k, k, size, size);
        for (std::int64_t t = 0; t < size; ++t) sorted[k + t].scale = exponents[k];
        if (size == 1) {
            Multiplier& mu = sorted[k];
            mu.real = closing(0, 0) < 0.0 ? -P(0, 0) : P(0, 0);
            mu.imaginary = 0.0;
            mu.modulus = P(0, 0);
        } else if (size == 2) {
            const Matrix T = closing * P;
            // det(Z_b)·det(P) avoids the cancellation of det(Z_b·P).
            const double determinant =
                (closing(0, 0) * closing(1, 1) - closing(0, 1) * closing(1, 0)) * (P(0, 0) * P(1, 1));
            const double half_trace = (T(0, 0) + T(1, 1)) / 2.0;
            const double discriminant = half_trace * half_trace - determinant;
            Multiplier& first = sorted[k];
            Multiplier& second = sorted[k + 1];
            if (discriminant < 0.0) {
                first.real = second.real = half_trace;
                first.imaginary = std::sqrt(-discriminant);
                second.imaginary = -first.imaginary;
                first.modulus = second.modulus = std::sqrt(determinant);
            } else {
                // The larger root, then the smaller as det / larger.
                const double root = std::sqrt(discriminant);
                first.real = half_trace < 0.0 ? half_trace - root : half_trace + root;
                second.real = first.real != 0.0 ? determinant / first.real : 0.0;
                first.imaginary = second.imaginary = 0.0;
                first.modulus = std::abs(first.real);
                second.modulus = std::abs(second.real);
            }
        } else {
            const Eigen::EigenSolver<Matrix> cluster(closing * P, false);
            if (cluster.info() != Eigen::Success) {  // the pencil's values stay
                for (std::int64_t t = 0; t < size; ++t) sorted[k + t].scale = 0;
                continue;
            }
            for (std::int64_t t = 0; t < size; ++t) {
                Multiplier& mu = sorted[k + t];
                mu.real = cluster.eigenvalues()(t).real();
                mu.imaginary = cluster.eigenvalues()(t).imag();
                mu.modulus = modulus(mu.real, mu.imaginary);
            }
        }
    }
}

}  // namespace

CondensedCycle::CondensedCycle(const Mesh& mesh)
    : mesh_(mesh),
      n_(mesh.n),
      block_(cycle_scratch(mesh.N > 0 ? checked_multiply(mesh.rows_per_interval(), mesh.columns_per_interval()) : 0,
                           mesh, "an interval's block")),
      pairs_(cycle_scratch(checked_multiply(mesh.N, checked_multiply(2 * mesh.n, mesh.n)), mesh,
                           "the condensed pairs")) {}

void CondensedCycle::condense(std::int64_t i, const double* jacobians, double period) {
    const std::int64_t n = n_;
    const std::int64_t m = mesh_.m;
    const std::int64_t rows = m * n;
    host::poll_interrupt();  // batched, many intervals are condensed between host calls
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
        host::poll_interrupt();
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
        const Multiplier& mu = sorted[k];
        real[k] = scaled(mu.real, mu.scale);
        imaginary[k] = scaled(mu.imaginary, mu.scale);
        if (decades) decades[k] = mu.nan ? mu.real : std::log10(mu.modulus) + static_cast<double>(mu.scale) * log10_2;
    }
}

void CondensedCycle::monodromy(double* out) const {
    const std::int64_t n = n_;
    View M(out, n, n);
    M.setIdentity();
    Matrix transfer(n, n);
    for (std::int64_t i = 0; i < mesh_.N; ++i) {
        host::poll_interrupt();
        // v(last) = −C1⁻¹·C0·v(first)
        transfer = ConstView(last(i), n, n).partialPivLu().solve(-ConstView(first(i), n, n));
        M = transfer * M;
    }
}

}  // namespace colljac
