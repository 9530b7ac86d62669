// The multipliers refined by the periodic Schur form of the transfer
// matrices. The pencil (−A, E) holds the product of all transfer matrices:
// rounding in it loses every multiplier far below the largest. Its
// eigenvectors by decreasing modulus seed the periodic Schur form instead.
// Carried around the cycle interval by interval, Φ_i·Q_i = Q_(i+1)·R_i with
// R_i upper triangular and a positive diagonal, and each sweep seeding the
// next (orthogonal iteration), the leading subspaces split off: Z = Q_0ᵀ·Q_N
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
#include "core/eigen_floquet.h"

namespace colljac::floquet {

namespace {

// Coupling below this between the leading j columns of the periodic Schur
// basis and the others (entries of Z = Q_0ᵀ·Q_N, which is orthogonal) makes
// the leading j-dimensional subspace invariant to the values' accuracy.
constexpr double split_tolerance = 1e-10;
constexpr int most_sweeps = 200;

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

// The orthonormal basis the first sweep starts from: the pencil's
// eigenvectors by decreasing modulus, a complex pair as the real and the
// imaginary part of its first vector.
Matrix seed_basis(const Multiplier* sorted, const Eigen::MatrixXcd& vectors, std::int64_t n) {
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
    return Eigen::HouseholderQR<Matrix>(basis).householderQ();
}

// The values of one block from its product Π R_i = P·2^scale and its part
// of Z; a cluster's, where its iteration fails, stay the pencil's.
void block_values(const Matrix& P, const Matrix& closing, std::int64_t scale, Multiplier* block) {
    const Eigen::Index size = P.rows();
    for (Eigen::Index t = 0; t < size; ++t) block[t].scale = scale;
    if (size == 1) {
        Multiplier& mu = block[0];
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
        Multiplier& first = block[0];
        Multiplier& second = block[1];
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
    } else if (!cluster_values(closing, P, block)) {
        for (Eigen::Index t = 0; t < size; ++t) block[t].scale = 0;
    }
}

// The periodic Schur form of N transfer matrices (n × n each, one after
// the other), by orthogonal iteration from a starting basis.
class PeriodicSchur {
public:
    PeriodicSchur(const double* transfers, std::int64_t n, std::int64_t N, Matrix start, int stale_sweeps)
        : transfers_(transfers), n_(n), N_(N), stale_sweeps_(stale_sweeps), start_(std::move(start)), Q_(n, n), R_(n, n), image_(n, n),
          Z_(n, n), blocks_(n, n), exponents_(n), split_(n + 1) {
        split_[0] = split_[n] = 1;
    }

    // Sweeps, each from the last one's end, until the blocks between the
    // splits are of one or two columns, or `stale_sweeps_` sweeps add no
    // split; false where a sweep fails.
    bool split_off() {
        const std::int64_t n = n_;
        std::int64_t most_splits = -1;
        int stale = 0;
        for (int count = 0; count < most_sweeps; ++count) {
            if (!sweep(false)) return false;
            std::int64_t splits = 0;
            bool small_blocks = true;
            for (std::int64_t j = 1, size = 1; j <= n; ++j, ++size) {
                if (j < n) split_[j] = Z_.bottomLeftCorner(n - j, j).cwiseAbs().maxCoeff() < split_tolerance;
                if (!split_[j]) continue;
                splits += j < n;
                small_blocks = small_blocks && size <= 2;
                size = 0;
            }
            if (small_blocks) break;
            if (splits > most_splits) {
                most_splits = splits;
                stale = 0;
            } else if (++stale >= stale_sweeps_) {
                break;
            }
            start_ = Q_;
        }
        return true;
    }

    // One sweep from the current start: Q = Q_N and Z; with `accumulate`,
    // the block products on the current splits. False where a factor or
    // a product is not finite.
    bool sweep(bool accumulate) {
        const std::int64_t n = n_;
        Q_ = start_;
        blocks_.setIdentity();
        for (std::int64_t k = 0; k < n; ++k) exponents_[k] = 0;
        for (std::int64_t i = 0; i < N_; ++i) {
            memory::poll_interrupt();
            image_.noalias() = ConstView(transfers_ + i * n * n, n, n) * Q_;
            const Eigen::HouseholderQR<Matrix> step(image_);
            Q_ = step.householderQ();
            R_ = step.matrixQR().triangularView<Eigen::Upper>();
            for (std::int64_t k = 0; k < n; ++k)
                if (R_(k, k) < 0.0) {
                    R_.row(k) *= -1.0;
                    Q_.col(k) *= -1.0;
                }
            if (!accumulate) continue;
            for (std::int64_t k = 0, size = 1; k < n; k += size) {
                for (size = 1; !split_[k + size]; ++size) {}
                Matrix product =
                    R_.block(k, k, size, size).triangularView<Eigen::Upper>() * blocks_.block(k, k, size, size);
                normalise(product, exponents_[k]);
                blocks_.block(k, k, size, size) = product;
            }
        }
        Z_.noalias() = start_.transpose() * Q_;
        return Q_.allFinite() && blocks_.allFinite();
    }

    // The values of every block, after an accumulating sweep.
    void values(Multiplier* sorted) const {
        for (std::int64_t k = 0, size = 1; k < n_; k += size) {
            for (size = 1; !split_[k + size]; ++size) {}
            // Π R_i = P·2^scale; every value below is P's, scaled alike.
            const Matrix P = blocks_.block(k, k, size, size);
            const Matrix closing = Z_.block(k, k, size, size);
            block_values(P, closing, exponents_[k], sorted + k);
        }
    }

private:
    const double* transfers_;
    std::int64_t n_;
    std::int64_t N_;
    int stale_sweeps_;
    Matrix start_;
    Matrix Q_, R_, image_, Z_;
    Matrix blocks_;                   // Π R_i on the blocks' diagonal places
    Scratch<std::int64_t> exponents_;  // of the block at k: Π R_i = blocks·2^exponents[k]
    Scratch<char> split_;              // split[j]: the leading j columns are invariant
};

}  // namespace

void refine(const CondensedCycle& cycle, Multiplier* sorted, const Eigen::MatrixXcd& vectors, int stale_sweeps) {
    const std::int64_t n = cycle.dim();
    const std::int64_t N = cycle.intervals();
    for (std::int64_t k = 0; k < n; ++k)
        if (sorted[k].nan) return;

    Scratch<double> transfers =
        cycle_scratch(checked_multiply(N, checked_multiply(n, n)), cycle.mesh(), "the transfer matrices");
    for (std::int64_t i = 0; i < N; ++i) {
        double* transfer = transfers.data() + i * n * n;
        cycle.transfer(i, transfer);
        if (!ConstView(transfer, n, n).allFinite()) return;
    }

    PeriodicSchur schur(transfers.data(), n, N, seed_basis(sorted, vectors, n), stale_sweeps);
    if (!schur.split_off() || !schur.sweep(true)) return;
    schur.values(sorted);
}

}  // namespace colljac::floquet
