// How the points of the mesh are walked over the system's functions, and
// one interval's values laid out for its block columns. Three schedules:
//   - per point: IntervalPoints::evaluate calls every function at each
//     collocation point of an interval, in turn;
//   - batched: PointBatch, one call of each function for the points of
//     consecutive intervals, their states the columns of one matrix;
//   - held: HeldPoints, every result of the walk kept for the whole call
//     (per point or batched), for a sparse D.
// A point t = I·m + c is collocation point c of walked interval I, whose
// state is that of cycle interval I mod N.
#pragma once

#include "core/memory.h"
#include "core/mesh.h"
#include "core/system_functions.h"

#include <cstdint>

namespace colljac {

// The state at collocation point c of interval i, interpolated from the
// interval's m + 1 mesh points: x_k = ((0 + x0_k·L_0) + x1_k·L_1) + …,
// summed in that order for every k (the loop over k vectorises).
void interpolate_state(const Mesh& mesh, std::int64_t i, std::int64_t c, double* x);

// Writes `columns` columns of `result` from column `first` on, column k's
// n values to out + k·stride, unstored entries as +0.
void copy_columns(const ResultColumns& result, std::int64_t first, std::int64_t columns, std::int64_t n,
                  double* out, std::int64_t stride);

// How many intervals of `bytes_per_interval` fit in `bytes`: at least one.
std::int64_t intervals_within(std::int64_t bytes, double bytes_per_interval);
// What one walked interval's states and results take: per point the state
// column, the field, the Jacobian and the derivatives.
double walked_interval_bytes(const Mesh& mesh, bool with_field, std::int64_t derivatives);

// The results of a batch of consecutive walked intervals: one call of each
// function for every collocation point of them, in walk order.
//
// Invariant: after evaluate(first, count), for walked interval I = first …
// first + count − 1 and its point t = I·m + c, field(t) holds f there (n
// values), and columns jacobian_column(t) … + n − 1 of jacobian(t)
// (derivative_column(t) … + derivatives − 1 of derivative(t)) hold its
// Jacobian (parameter derivatives), as the functions returned them.
class PointBatch {
public:
    PointBatch(const Mesh& mesh, SystemFunctions& functions, bool with_field);

    void evaluate(std::int64_t first, std::int64_t count);
    bool holds(std::int64_t I) const { return I >= first_ && I < first_ + count_; }

    const double* field(std::int64_t t) const { return values_.field + offset(t) * n_; }
    const ResultColumns& jacobian(std::int64_t) const { return values_.jacobian; }
    std::int64_t jacobian_column(std::int64_t t) const { return offset(t) * n_; }
    const ResultColumns& derivative(std::int64_t) const { return values_.derivative; }
    std::int64_t derivative_column(std::int64_t t) const { return offset(t) * derivatives_; }

private:
    std::int64_t offset(std::int64_t t) const { return t - first_ * mesh_.m; }

    const Mesh& mesh_;
    SystemFunctions& functions_;
    bool with_field_;
    std::int64_t n_;
    std::int64_t derivatives_;
    std::int64_t first_ = 0;
    std::int64_t count_ = 0;
    PointValues values_;
};

// Every result of the walk at once, kept for the whole call: the calls of
// walked interval I = 0 … intervals − 1 in walk order, one call per point
// or one per batch of `per_batch` intervals, exactly as the walk would
// make them.
//
// Invariant: after construction, point t = I·m + c has its field at
// field(t) (n values) and its Jacobian (derivatives) as columns
// jacobian_column(t) … + n − 1 (derivative_column(t) … + derivatives − 1)
// of jacobian(t) (derivative(t)).
class HeldPoints {
public:
    // per_batch 0: one call of each function per point.
    HeldPoints(const Mesh& mesh, SystemFunctions& functions, bool with_field, std::int64_t intervals,
               std::int64_t per_batch);

    const double* field(std::int64_t t) const { return group(t).field + offset(t) * n_; }
    const ResultColumns& jacobian(std::int64_t t) const { return group(t).jacobian; }
    std::int64_t jacobian_column(std::int64_t t) const { return offset(t) * n_; }
    const ResultColumns& derivative(std::int64_t t) const { return group(t).derivative; }
    std::int64_t derivative_column(std::int64_t t) const { return offset(t) * derivatives_; }

    // The most Jacobian entries any walked interval's points hold (dense
    // results count n² per point).
    std::int64_t most_interval_entries() const { return most_interval_entries_; }

private:
    std::int64_t group_of(std::int64_t t) const { return t / points_per_group_; }
    std::int64_t offset(std::int64_t t) const { return t - group_of(t) * points_per_group_; }
    const PointValues& group(std::int64_t t) const { return groups_[group_of(t)]; }

    std::int64_t n_;
    std::int64_t derivatives_;
    std::int64_t points_per_group_;
    Scratch<PointValues> groups_;  // the values of each call, checked
    std::int64_t most_interval_entries_ = 0;
};

// The Jacobians at the collocation points of every interval in turn, one
// call per point or (batched) one per batch of intervals within
// `batch_bytes`: visit(i, jacobians) with J_c(l, k) of interval i at
// jacobians[c·n·n + k·n + l].
template <class Visit>
void walk_jacobians(const Mesh& mesh, SystemFunctions& functions, bool batched, std::int64_t batch_bytes,
                    Visit visit) {
    const std::int64_t n = mesh.n;
    const std::int64_t m = mesh.m;
    const Scratch<double> jacobians(checked_multiply(mesh.rows_per_interval(), n));
    if (!batched || mesh.N == 0) {
        for (std::int64_t i = 0; i < mesh.N; ++i) {
            for (std::int64_t c = 0; c < m; ++c) {
                interpolate_state(mesh, i, c, functions.state());
                functions.jacobian(jacobians.data() + c * n * n, n);
            }
            visit(i, jacobians.data());
        }
        return;
    }
    PointBatch batch(mesh, functions, false);
    const std::int64_t per_batch = intervals_within(batch_bytes, walked_interval_bytes(mesh, false, 0));
    for (std::int64_t first = 0; first < mesh.N; first += per_batch) {
        const std::int64_t count = per_batch < mesh.N - first ? per_batch : mesh.N - first;
        batch.evaluate(first, count);
        for (std::int64_t i = first; i < first + count; ++i) {
            for (std::int64_t c = 0; c < m; ++c) {
                const std::int64_t t = i * m + c;
                copy_columns(batch.jacobian(t), batch.jacobian_column(t), n, n, jacobians.data() + c * n * n, n);
            }
            visit(i, jacobians.data());
        }
    }
}

// What the blocks and the trailing columns of one interval need of the
// functions, at its m collocation points, laid out for the block columns.
//
// Invariant: after evaluate(i), for collocation point c of interval i and
// row r = c·n + l,
//   jacobian(k)[r]      = ∂f_l/∂x_k at x(τ_c)   (coordinate-major runs),
//   field()[r]          = f_l(x(τ_c))            (with field values),
//   derivative(p)[r]    = ∂f_l/∂p at x(τ_c)      (for each of the derivatives),
// every value copied from the results as they came.
class IntervalPoints {
public:
    IntervalPoints(const Mesh& mesh, SystemFunctions& functions, bool with_field);

    // The calls at every collocation point of interval i, in order.
    void evaluate(std::int64_t i);
    // The same values, for walked interval I (cycle interval I mod N), from
    // a batch that holds it.
    void take(const PointBatch& batch, std::int64_t I);
    // From every result held: the Jacobians laid out by coordinate as
    // jacobian(k) when `dense`, else only their kept values, column k's at
    // sparse_begin(k) … sparse_end(k) − 1, rows ascending.
    void take(const HeldPoints& held, std::int64_t I, bool dense);

    const double* jacobian(std::int64_t k) const { return jacobians_.data() + k * rows_; }
    std::int64_t sparse_begin(std::int64_t k) const { return sparse_start_[k]; }
    std::int64_t sparse_end(std::int64_t k) const { return sparse_start_[k + 1]; }
    const std::int64_t* sparse_rows() const { return sparse_rows_.data(); }
    const double* sparse_values() const { return sparse_values_.data(); }
    std::int64_t sparse_entries() const { return sparse_start_.size() > 0 ? sparse_start_[mesh_.n] : 0; }
    const double* field() const { return field_.data(); }
    const double* derivative(std::int64_t p) const { return derivatives_.data() + p * rows_; }

private:
    // Field, parameter derivatives and (with `jacobians`) the Jacobians laid
    // out by coordinate, of the m points from t0 on, from PointBatch or
    // HeldPoints.
    template <class Results>
    void copy_points(const Results& results, std::int64_t t0, bool jacobians);

    const Mesh& mesh_;
    SystemFunctions& functions_;
    bool with_field_;
    bool with_derivative_;
    std::int64_t rows_;  // m·n
    std::int64_t derivative_count_;
    Scratch<double> jacobians_;    // (m·n) × n; with a sparse D only when first needed
    Scratch<double> field_;        // m·n
    Scratch<double> derivatives_;  // (m·n) × derivative count
    Scratch<std::int64_t> sparse_start_;   // n + 1
    Scratch<std::int64_t> sparse_rows_;    // local rows c·n + l
    Scratch<double> sparse_values_;
    double* state_;  // the functions' state column
};

}  // namespace colljac
