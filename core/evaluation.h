// The vector field and its derivatives at one point, obtained from the host
// through its named functions. The temporaries and argument lists are made
// once per call; each point creates only the results, released as soon as
// their values are copied.
#pragma once

#include "core/host_calls.h"
#include "core/mesh.h"
#include "host/host.h"

#include <cstdint>

namespace colljac {

// The state at collocation point c of interval i, interpolated from the
// interval's m + 1 mesh points: x_k = ((0 + x0_k·L_0) + x1_k·L_1) + …,
// summed in that order for every k (the loop over k vectorises).
void interpolate_state(const Mesh& mesh, std::int64_t i, std::int64_t c, double* x);

class PointBatch;

// A host result read as columns of n values: dense (column c's values at
// dense + c·n) or real sparse (entries it does not store are +0).
struct ResultColumns {
    bool sparse = false;
    const double* dense = nullptr;
    SparseColumns stored;  // when sparse
};

// Writes `columns` columns of `result` from column `first` on, column k's
// n values to out + k·stride, unstored entries as +0.
void copy_columns(const ResultColumns& result, std::int64_t first, std::int64_t columns, std::int64_t n,
                  double* out, std::int64_t stride);

class PointEvaluator {
public:
    PointEvaluator(const HostCalls& calls, std::int64_t n, bool with_field,
                   ParameterDerivative derivative);

    // The state column every function receives; write the point's state here.
    double* state() const { return state_values_; }

    // The results' columns land `stride` apart: column k's n values at
    // out + k·stride (stride n: column-major).
    void field(double* out) const;                                  // n values of f
    void jacobian(double* out, std::int64_t stride) const;          // ∂f_l/∂x_k at k·stride + l
    void parameter_derivative(double* out, std::int64_t stride) const;  // one column per parameter

    // Batched calls: every function receives `states` (n × M, one column
    // per point) in place of the state column, and its result is checked
    // to hold the values of M points; the caller keeps the result. Null:
    // back to the state column. The Jacobian and the derivatives may come
    // back real sparse, n × (n·M) and n × (derivatives·M) exactly; dense,
    // `batched` requires that shape too, else (one point, kept rather than
    // copied) the first values are taken in any shape.
    void use_states(const host::RawArray* states);
    host::OwnedArray field_batch(std::int64_t points, bool batched) const;  // n × M, dense
    host::OwnedArray jacobian_batch(std::int64_t points, ResultColumns& columns, bool batched) const;
    host::OwnedArray derivative_batch(std::int64_t points, ResultColumns& columns, bool batched) const;
    std::int64_t derivative_count() const { return derivative_count_; }

private:
    std::int64_t n_;
    std::int64_t derivative_count_ = 0;
    const char* derivative_name_ = nullptr;
    host::OwnedArray time_zero_;
    host::OwnedArray state_;
    double* state_values_ = nullptr;
    host::OwnedArrays parameters_;
    host::OwnedArray active_;
    host::OwnedArray second_active_;
    host::OwnedArray branch_;
    host::ArgumentList field_list_;
    host::ArgumentList jacobian_list_;
    host::ArgumentList derivative_list_;
};

// One call of each function the points need, for consecutive points of
// the walk (point t = I·m + c: collocation point c of walked interval I,
// the state that of cycle interval I mod N), and their checked values.
struct PointCalls {
    host::OwnedArray field;
    host::OwnedArray jacobian;
    host::OwnedArray derivative;
    const double* field_values = nullptr;  // n per point
    ResultColumns jacobian_values;         // n columns per point
    ResultColumns derivative_values;       // one column per derivative per point
};

// The host results of a batch of consecutive walked intervals: one call of
// each function for every collocation point of them, in walk order.
//
// Invariant: after evaluate(first, count), for walked interval I = first …
// first + count − 1 and its point t = I·m + c, field(t) holds f there (n
// values), and columns jacobian_column(t) … + n − 1 of jacobian(t)
// (derivative_column(t) … + derivatives − 1 of derivative(t)) hold its
// Jacobian (parameter derivatives), as the host returned them for the
// point's column.
class PointBatch {
public:
    PointBatch(const Mesh& mesh, PointEvaluator& host, bool with_field, ParameterDerivative derivative);

    // Walked intervals per batch so that the states and results of a batch
    // take at most `bytes` (at least one interval).
    static std::int64_t intervals_within(const Mesh& mesh, bool with_field, std::int64_t derivatives,
                                         std::int64_t bytes);

    void evaluate(std::int64_t first, std::int64_t count);
    bool holds(std::int64_t I) const { return I >= first_ && I < first_ + count_; }

    const double* field(std::int64_t t) const { return calls_.field_values + offset(t) * n_; }
    const ResultColumns& jacobian(std::int64_t) const { return calls_.jacobian_values; }
    std::int64_t jacobian_column(std::int64_t t) const { return offset(t) * n_; }
    const ResultColumns& derivative(std::int64_t) const { return calls_.derivative_values; }
    std::int64_t derivative_column(std::int64_t t) const { return offset(t) * derivatives_; }

private:
    std::int64_t offset(std::int64_t t) const { return t - first_ * mesh_.m; }

    const Mesh& mesh_;
    PointEvaluator& host_;
    bool with_field_;
    bool with_derivative_;
    std::int64_t n_;
    std::int64_t derivatives_;
    std::int64_t first_ = 0;
    std::int64_t count_ = 0;
    PointCalls calls_;
};

// Every host result of the walk at once, kept for the whole call: the
// calls of walked interval I = 0 … intervals − 1 (the state that of cycle
// interval I mod N) in walk order, one call per point or one per batch of
// `per_batch` intervals, exactly as the walk would make them.
//
// Invariant: after construction, point t = I·m + c has its field at
// field(t) (n values) and its Jacobian (derivatives) as columns
// jacobian_column(t) … + n − 1 (derivative_column(t) … + derivatives − 1)
// of jacobian(t) (derivative(t)).
class HeldPoints {
public:
    // per_batch 0: one call of each function per point.
    HeldPoints(const Mesh& mesh, PointEvaluator& host, bool with_field, ParameterDerivative derivative,
               std::int64_t intervals, std::int64_t per_batch);

    const double* field(std::int64_t t) const { return view(t, 0).dense + offset(t) * n_; }
    const ResultColumns& jacobian(std::int64_t t) const { return view(t, 1); }
    std::int64_t jacobian_column(std::int64_t t) const { return offset(t) * n_; }
    const ResultColumns& derivative(std::int64_t t) const { return view(t, 2); }
    std::int64_t derivative_column(std::int64_t t) const { return offset(t) * derivatives_; }

    // The most Jacobian entries any walked interval's points hold (dense
    // results count n² per point).
    std::int64_t most_interval_entries() const { return most_interval_entries_; }

private:
    std::int64_t group(std::int64_t t) const { return t / points_per_group_; }
    std::int64_t offset(std::int64_t t) const { return t - group(t) * points_per_group_; }
    const ResultColumns& view(std::int64_t t, int slot) const { return views_[3 * group(t) + slot]; }

    std::int64_t n_;
    std::int64_t derivatives_;
    std::int64_t points_per_group_;
    host::OwnedArrays results_;          // field, Jacobian, derivative of each group
    host::Scratch<ResultColumns> views_;  // their values, checked
    std::int64_t most_interval_entries_ = 0;
};

// What the blocks and the trailing columns of one interval need of the
// host, at its m collocation points, laid out for the block columns.
//
// Invariant: after evaluate(i), for collocation point c of interval i and
// row r = c·n + l,
//   jacobian(k)[r]      = ∂f_l/∂x_k at x(τ_c)   (coordinate-major runs),
//   field()[r]          = f_l(x(τ_c))            (with field values),
//   derivative(p)[r]    = ∂f_l/∂p at x(τ_c)      (for each of the derivatives),
// every value copied from the host's results as they came.
class IntervalEvaluation {
public:
    IntervalEvaluation(const Mesh& mesh, const PointEvaluator& host, bool with_field,
                       ParameterDerivative derivative, std::int64_t derivative_count);

    // The host calls at every collocation point of interval i, in order.
    void evaluate(std::int64_t i);
    // The same values, for walked interval I (cycle interval I mod N), from
    // a batch that holds it.
    void take(const PointBatch& batch, std::int64_t I);
    // From every result held: the Jacobians laid out by coordinate as
    // jacobian(k) when `dense`, else only their values that are not ±0,
    // column k's at sparse_begin(k) … sparse_end(k) − 1, rows ascending.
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
    const PointEvaluator& host_;
    bool with_field_;
    bool with_derivative_;
    std::int64_t rows_;  // m·n
    std::int64_t derivative_count_;
    host::Scratch<double> jacobians_;    // (m·n) × n; with a sparse D only when first needed
    host::Scratch<double> field_;        // m·n
    host::Scratch<double> derivatives_;  // (m·n) × derivative count
    host::Scratch<std::int64_t> sparse_start_;   // n + 1
    host::Scratch<std::int64_t> sparse_rows_;    // local rows c·n + l
    host::Scratch<double> sparse_values_;
};

}  // namespace colljac
