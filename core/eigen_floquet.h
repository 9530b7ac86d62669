// The parts of the Floquet code that work on Eigen's dense matrices, shared
// among its files: core/floquet.cpp (condensing, the elimination chain, the
// order of the multipliers, the monodromy product), core/transfer.cpp (the
// transfer matrices), core/eigen_pencil.cpp (QZ on the collapsed pair),
// core/eigen_periodic_schur.cpp (the periodic Schur form that refines the
// pencil's values) and core/eigen_cluster.cpp (the values of a cluster).
// Eigen's heavy templates are instantiated once, each in its own file
// (core/eigen_instances.h), so that no file takes long to compile.
#pragma once

#include "core/eigen_instances.h"
#include "core/floquet.h"
#include "core/memory.h"
#include "core/mesh.h"

#include <cmath>
#include <cstdint>

namespace colljac::floquet {

using Matrix = Eigen::MatrixXd;
using ConstView = Eigen::Map<const Matrix>;
using View = Eigen::Map<Matrix>;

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

// |re + i·im| without overflow for large parts (hypot would tie the file
// to a recent C library's symbol version).
inline double modulus(double re, double im) {
    const double a = std::abs(re);
    const double b = std::abs(im);
    const double big = a < b ? b : a;
    const double small = a < b ? a : b;
    if (big == 0.0 || big == INFINITY) return big;
    const double ratio = small / big;
    return big * std::sqrt(1.0 + ratio * ratio);
}

// Scratch of `count` doubles for `what`: a block that cannot be had is
// outOfMemory naming the cycle's sizes beside the bytes.
Scratch<double> cycle_scratch(std::int64_t count, const Mesh& mesh, const char* what);

// The generalized eigenvalues α_k/β_k of (−A, E) and their eigenvectors, by
// QZ; false if QZ does not converge.
bool pencil_values(const Matrix& A, const Matrix& E, Eigen::VectorXcd& alphas, Eigen::VectorXd& betas,
                   Eigen::MatrixXcd& vectors);

// The n multipliers `sorted` (by decreasing modulus, each naming its column
// of the pencil's eigenvectors `vectors`) refined by the periodic Schur form
// of the cycle's transfer matrices; where that fails, the pencil's values
// stay. The sweeps stop after `stale_sweeps` of them split nothing new: few
// from the pencil's eigenvectors, which start them near the invariant
// subspaces; from the identity each subspace converges only at the ratio of
// its neighbouring moduli per sweep, so that a split may take many.
constexpr int seeded_stale_sweeps = 8;
void refine(const CondensedCycle& cycle, Multiplier* sorted, const Eigen::MatrixXcd& vectors,
            int stale_sweeps = seeded_stale_sweeps);

// The values of a cluster the periodic Schur form did not separate: the
// eigenvalues of closing·product, into values[0 … size − 1]; false (values
// untouched) if the iteration does not converge.
bool cluster_values(const Matrix& closing, const Matrix& product, Multiplier* values);

}  // namespace colljac::floquet
