/*
 * Calls the host's functions at collocation points and turns their results into checked columns of
 * doubles. PointEvaluator builds its argument lists once and makes the calls; the checks on type,
 * size and sparse structure run before a value is used. The values then reach the coordinate
 * layout of IntervalEvaluation by one of three ways: point by point through the shared state
 * column, from a PointBatch holding a run of intervals, or from HeldPoints, which keeps the whole
 * walk. The state must be in place before a call, and a batch evaluated before an interval is
 * taken from it.
 */
#include "core/evaluation.h"
#include "core/mesh.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

namespace colljac {

namespace {

// The new array has its own copy of the values, so the source need not outlive it. A count of 0
// skips memcpy, which must not be given a null source even for zero bytes.
host::OwnedArray column_of(const double* values, std::int64_t count) {
    host::OwnedArray column = host::OwnedArray::column(count);
    if (count > 0) std::memcpy(column.doubles(), values, sizeof(double) * count);
    return column;
}

[[noreturn]] void wrong_class(const host::Array& view, const char* function) {
    fail("badResult", "the host function \"%s\" must return a real dense double array; it returned %s", function,
         view.describe());
}

// The values of a result known to be real dense doubles, at least
// `count` of them.
const double* dense_values(const host::Array& view, const char* function, std::int64_t count) {
    // Both sides are compared as unsigned numbers, so a negative count would become a huge one and
    // be refused. Surplus values are accepted and ignored.
    if (static_cast<std::uint64_t>(view.count()) < static_cast<std::uint64_t>(count))
        fail("badResult", "the host function \"%s\" must return at least %lld values; it returned %zu",
             function, static_cast<long long>(count), view.count());
    // An empty result may come without data, so a count of 0 returns null before the pointer is
    // tested. Callers must not read through it.
    if (count == 0) return nullptr;
    const double* values = view.doubles();
    if (!values)
        fail("badResult", "the host function \"%s\" returned %zu values without their data", function,
             view.count());
    return values;
}

// The values of a named function's result, checked to be real dense
// doubles, at least `count` of them.
const double* checked_values(const host::OwnedArray& result, const char* function, std::int64_t count) {
    const host::Array view = result.view();
    // The class is tested before the data pointer is fetched, since values of another type must
    // not be read as doubles. wrong_class throws, so nothing after it runs for such a result.
    if (!view.is_real_dense_double()) wrong_class(view, function);
    return dense_values(view, function, count);
}

// A result that holds `columns` columns of n values: real dense doubles
// with at least n·columns values, or a real sparse n × columns double array
// in the host's canonical order.
ResultColumns checked_columns(const host::OwnedArray& result, const char* function, std::int64_t n,
                              std::int64_t columns) {
    const host::Array view = result.view();
    ResultColumns checked;
    if (view.is_real_dense_double()) {
        // Dense results are held to a total, not to a shape: with n = 3 and 2 columns, an array
        // with 6 or more values passes. Callers that need the exact shape also run
        // check_batch_shape.
        checked.dense = dense_values(view, function, checked_multiply(n, columns));
        return checked;
    }
    if (!view.is_real_sparse_double()) wrong_class(view, function);
    // Sparse results must match the shape exactly, because surplus or reshaped columns would give
    // the starts and row indices another meaning.
    if (static_cast<std::int64_t>(view.rows()) != n || static_cast<std::int64_t>(view.columns()) != columns)
        fail("badResult", "the host function \"%s\" must return a sparse result of %lld x %lld; it returned %zu x %zu",
             function, static_cast<long long>(n), static_cast<long long>(columns), view.rows(), view.columns());
    checked.sparse = true;
    checked.stored = SparseColumns{view.sparse_starts(), view.sparse_rows(), view.doubles()};
    const SparseColumns& s = checked.stored;
    // The order of these tests matters: the starts must exist and begin at 0, then stay within the
    // capacity, before the loop below may use them as indices into the rows and values.
    if (!s.starts || s.starts[0] != 0)
        fail("badResult", "the host function \"%s\" returned a sparse result without its first column start", function);
    const std::int64_t capacity = view.sparse_capacity();
    if (!starts_within(s.starts, columns, capacity))
        fail("badResult",
             "the host function \"%s\" returned a sparse result whose column starts decrease or pass its capacity "
             "of %lld (last start %lld)",
             function, static_cast<long long>(capacity), static_cast<long long>(s.starts[columns]));
    for (std::int64_t c = 0; c < columns; ++c) {
        const auto begin = static_cast<std::int64_t>(s.starts[c]);
        const auto end = static_cast<std::int64_t>(s.starts[c + 1]);
        // A column without entries needs neither array, so a result that stores nothing may carry
        // null rows and values.
        if (end > begin && (!s.rows || !s.values))
            fail("badResult", "the host function \"%s\" returned a sparse result with bad column starts", function);
        for (std::int64_t e = begin; e < end; ++e) {
            const auto r = static_cast<std::int64_t>(s.rows[e]);
            // Rows must lie in 0 … n − 1 and rise strictly within a column, so a duplicate fails
            // too: rows 0, 2, 2 stop at the second 2. copy_columns writes at these rows without
            // testing them again, and the sparse layout of IntervalEvaluation takes its ascending
            // order from here. A column's first entry has no predecessor, hence e > begin.
            if (r < 0 || r >= n || (e > begin && r <= static_cast<std::int64_t>(s.rows[e - 1])))
                fail("badResult", "the host function \"%s\" returned a sparse result with rows out of order",
                     function);
        }
    }
    return checked;
}

// A batched result holds its points' values as n × `columns` exactly (the
// host counts every trailing dimension into the columns: n × n × M is
// n × n·M); the right count in another shape is a result of another layout.
void check_batch_shape(const host::OwnedArray& result, const char* function, std::int64_t n,
                       std::int64_t columns) {
    const host::Array view = result.view();
    // For n = 2 and 3 points, a 3 x 2 result has the right 6 values, but reading it in columns of
    // 2 would mix the values of different points.
    if (static_cast<std::int64_t>(view.rows()) != n || static_cast<std::int64_t>(view.columns()) != columns)
        fail("badResult",
             "the host function \"%s\" must return %lld x %lld for a batch of points (n rows, a column per "
             "value of each point); it returned %zu x %zu",
             function, static_cast<long long>(n), static_cast<long long>(columns), view.rows(), view.columns());
}

std::int64_t list_size(std::int64_t fixed, std::int64_t parameters) {
    const std::int64_t size = checked_add(fixed, parameters);
    // The limit applies to the whole list: with 3 fixed arguments, at most the largest int less 3
    // parameters pass.
    if (size > std::numeric_limits<int>::max())
        fail("tooLarge", "%lld parameter values are more than a host call can pass",
             static_cast<long long>(parameters));
    return size;
}

}  // namespace

void copy_columns(const ResultColumns& result, std::int64_t first, std::int64_t columns, std::int64_t n,
                  double* out, std::int64_t stride) {
    // This return keeps memcpy away from the null pointer that dense_values gives for an empty
    // result.
    if (n == 0 || columns == 0) return;
    if (!result.sparse) {
        const double* values = result.dense + first * n;
        // Columns without gaps go in one copy. With a larger stride each column is copied alone
        // and the space between is left untouched. IntervalEvaluation depends on this, since those
        // gaps hold the rows of the interval's other points.
        if (stride == n) {
            std::memcpy(out, values, sizeof(double) * n * columns);
            return;
        }
        for (std::int64_t k = 0; k < columns; ++k) std::memcpy(out + k * stride, values + k * n, sizeof(double) * n);
        return;
    }
    const SparseColumns& s = result.stored;
    for (std::int64_t k = 0; k < columns; ++k) {
        double* column = out + k * stride;
        // Only stored entries are written below, so the column is cleared first; the output may
        // still hold an earlier interval's values.
        for (std::int64_t l = 0; l < n; ++l) column[l] = 0.0;
        // Columns count from the start of the whole result: with first = 2 and k = 1, the entries
        // are starts[3] … starts[4] − 1.
        const auto end = static_cast<std::int64_t>(s.starts[first + k + 1]);
        for (auto e = static_cast<std::int64_t>(s.starts[first + k]); e < end; ++e)
            column[static_cast<std::int64_t>(s.rows[e])] = s.values[e];
    }
}

void interpolate_state(const Mesh& mesh, std::int64_t i, std::int64_t c, double* x) {
    const std::int64_t n = mesh.n;
    const std::int64_t m = mesh.m;
    // Neighbouring intervals share a mesh point: the step is m·n values but m + 1 points are read,
    // so point m of interval i is point 0 of interval i + 1.
    const double* x0 = mesh.state + i * mesh.rows_per_interval();  // first mesh point of the interval
    const double* weights = mesh.basis_values + c * (m + 1);
    // The sum starts from zero and adds the mesh points in ascending j. Another order could round
    // differently and change the last bits of the state handed to the host.
    for (std::int64_t k = 0; k < n; ++k) x[k] = 0.0;
    for (std::int64_t j = 0; j <= m; ++j) {
        const double* xj = x0 + j * n;
        const double w = weights[j];
        for (std::int64_t k = 0; k < n; ++k) x[k] = x[k] + xj[k] * w;
    }
}

// The initialisers fix the length of each argument list. With the field and 2 parameters, the
// field list has 5 entries: system, time, state and one single-value array per parameter. A list
// that is not wanted has size 0, which use_states tests before it sets the state.
PointEvaluator::PointEvaluator(const HostCalls& calls, std::int64_t n, bool with_field,
                               ParameterDerivative derivative)
    : n_(n),
      parameters_(with_field ? static_cast<std::int64_t>(calls.param_values.count()) : 0),
      field_list_(with_field ? list_size(3, calls.param_values.count()) : 0),
      jacobian_list_(5),
      derivative_list_(derivative == ParameterDerivative::branch   ? 6
                       : derivative == ParameterDerivative::active ? 5
                                                                   : 0) {
    if (with_field) time_zero_ = host::OwnedArray::column(1);
    state_ = host::OwnedArray::column(n);
    // The lists below hold this same array, so writing through the pointer is all that a new point
    // needs; no list is rebuilt.
    state_values_ = state_.doubles();
    if (with_field) {
        const double* values = calls.param_values.doubles();
        // Taking the 3 fixed arguments off the list size gives back the parameter count that
        // list_size has bounded.
        for (std::int64_t k = 0; k < field_list_.size() - 3; ++k)
            parameters_.adopt(k, column_of(values + k, 1));
    }
    active_ = column_of(calls.active, calls.active_count);

    if (with_field) {
        field_list_.set(0, calls.system_ref.raw());
        field_list_.set(1, time_zero_.get());
        field_list_.set(2, state_.get());
        for (std::int64_t k = 0; k < field_list_.size() - 3; ++k)
            field_list_.set(3 + k, parameters_[k]);
    }
    jacobian_list_.set(0, calls.system_ref.raw());
    jacobian_list_.set(1, calls.jacobian_ref.raw());
    jacobian_list_.set(2, state_.get());
    jacobian_list_.set(3, calls.param_list.raw());
    jacobian_list_.set(4, active_.get());

    // The name and count are set only in these two branches. Without a derivative they stay null
    // and 0, so parameter_derivative and derivative_batch must not be called then.
    if (derivative == ParameterDerivative::active) {
        derivative_name_ = "cjacp";
        derivative_count_ = calls.active_count;
        derivative_list_.set(0, calls.system_ref.raw());
        derivative_list_.set(1, calls.param_jacobian_ref.raw());
        derivative_list_.set(2, state_.get());
        derivative_list_.set(3, calls.param_list.raw());
        derivative_list_.set(4, active_.get());
    } else if (derivative == ParameterDerivative::branch) {
        derivative_name_ = "cjacbr";
        derivative_count_ = calls.branch_count;
        second_active_ = column_of(calls.active, calls.active_count);
        branch_ = column_of(calls.branch, calls.branch_count);
        derivative_list_.set(0, calls.system_ref.raw());
        derivative_list_.set(1, calls.param_jacobian_ref.raw());
        derivative_list_.set(2, state_.get());
        derivative_list_.set(3, calls.param_list.raw());
        derivative_list_.set(4, second_active_.get());
        derivative_list_.set(5, branch_.get());
    }
}

void PointEvaluator::field(double* out) const {
    const host::OwnedArray result = field_list_.call("feval");
    // The field must come back dense; unlike the Jacobian and the derivatives, a sparse result is
    // refused here.
    const double* values = checked_values(result, "feval", n_);
    if (n_ > 0) std::memcpy(out, values, sizeof(double) * n_);
}

void PointEvaluator::jacobian(double* out, std::int64_t stride) const {
    const host::OwnedArray result = jacobian_list_.call("cjac");
    copy_columns(checked_columns(result, "cjac", n_, n_), 0, n_, n_, out, stride);
}

void PointEvaluator::parameter_derivative(double* out, std::int64_t stride) const {
    const host::OwnedArray result = derivative_list_.call(derivative_name_);
    copy_columns(checked_columns(result, derivative_name_, n_, derivative_count_), 0, derivative_count_, n_, out,
                 stride);
}

void PointEvaluator::use_states(const host::RawArray* states) {
    // The state sits at index 2 of all three lists, so they are switched together and every
    // function sees the same points.
    if (!states) states = state_.get();
    if (field_list_.size() > 0) field_list_.set(2, states);
    jacobian_list_.set(2, states);
    if (derivative_list_.size() > 0) derivative_list_.set(2, states);
}

host::OwnedArray PointEvaluator::field_batch(std::int64_t points, bool batched) const {
    host::OwnedArray result = field_list_.call("feval");
    checked_values(result, "feval", checked_multiply(n_, points));
    if (batched) check_batch_shape(result, "feval", n_, points);
    return result;
}

host::OwnedArray PointEvaluator::jacobian_batch(std::int64_t points, ResultColumns& columns, bool batched) const {
    host::OwnedArray result = jacobian_list_.call("cjac");
    // The view written to columns points into the result's own storage, so it is valid only while
    // the caller keeps the returned array.
    columns = checked_columns(result, "cjac", n_, checked_multiply(n_, points));
    if (batched) check_batch_shape(result, "cjac", n_, checked_multiply(n_, points));
    return result;
}

host::OwnedArray PointEvaluator::derivative_batch(std::int64_t points, ResultColumns& columns, bool batched) const {
    host::OwnedArray result = derivative_list_.call(derivative_name_);
    const std::int64_t count = checked_multiply(derivative_count_, points);
    columns = checked_columns(result, derivative_name_, n_, count);
    if (batched) check_batch_shape(result, derivative_name_, n_, count);
    return result;
}

PointBatch::PointBatch(const Mesh& mesh, PointEvaluator& host, bool with_field, ParameterDerivative derivative)
    : mesh_(mesh), host_(host), with_field_(with_field),
      with_derivative_(derivative != ParameterDerivative::none), n_(mesh.n),
      derivatives_(with_derivative_ ? host.derivative_count() : 0) {}

std::int64_t PointBatch::intervals_within(const Mesh& mesh, bool with_field, std::int64_t derivatives,
                                          std::int64_t bytes) {
    // Per point: the state column, the field, the Jacobian, the derivatives.
    const double per_point = 8.0 * static_cast<double>(mesh.n) *
                             (1.0 + (with_field ? 1.0 : 0.0) + static_cast<double>(mesh.n) +
                              static_cast<double>(derivatives));
    // The sizes are worked out in double, where large products cannot wrap. With n = 10, m = 4,
    // the field and 2 derivatives, a point takes 80 · 14 = 1120 bytes and an interval 4480, so
    // 1000000 bytes hold 223 intervals.
    const double per_interval = per_point * static_cast<double>(mesh.m);
    const double intervals = std::floor(static_cast<double>(bytes) / per_interval);
    // A budget below one interval still gives 1, so the walk can advance. Quotients too large for
    // a 64-bit integer, including the infinity from a zero interval size, become 2^62 before the
    // cast.
    return intervals < 1.0 ? 1 : intervals > 9.0e18 ? std::int64_t{1} << 62 : static_cast<std::int64_t>(intervals);
}

namespace {

// The calls for `count` points of the walk from point `first` on: their
// states the columns of one n × count matrix when `batched`, else (count
// 1) the state column.
PointCalls call_points(const Mesh& mesh, PointEvaluator& host, bool with_field, bool with_derivative,
                       std::int64_t first, std::int64_t count, bool batched) {
    const std::int64_t m = mesh.m;
    PointCalls calls;
    host::OwnedArray states;
    if (batched) {
        states = host::OwnedArray::matrix(mesh.n, count);
        // The walk may pass the end of the cycle, where the interval wraps: with m = 4 and N = 10,
        // point 45 is collocation point 1 of walked interval 11, whose state is that of interval
        // 1.
        for (std::int64_t t = first; t < first + count; ++t)
            interpolate_state(mesh, (t / m) % mesh.N, t % m, states.doubles() + (t - first) * mesh.n);
        host.use_states(states.get());
    } else {
        interpolate_state(mesh, (first / m) % mesh.N, first % m, host.state());
    }
    if (with_field) {
        calls.field = host.field_batch(count, batched);
        calls.field_values = calls.field.view().doubles();
    }
    calls.jacobian = host.jacobian_batch(count, calls.jacobian_values, batched);
    if (with_derivative) calls.derivative = host.derivative_batch(count, calls.derivative_values, batched);
    // The matrix of states is released when this function returns, so the lists must go back to
    // the state column first.
    if (batched) host.use_states(nullptr);
    return calls;
}

}  // namespace

void PointBatch::evaluate(std::int64_t first, std::int64_t count) {
    calls_ = PointCalls();  // the previous batch's results go before the next are made
    first_ = first;
    count_ = count;
    // Intervals become points here: with m = 4, first = 2 and count = 3 ask for points 8 … 19.
    calls_ = call_points(mesh_, host_, with_field_, with_derivative_, checked_multiply(first, mesh_.m),
                         checked_multiply(count, mesh_.m), true);
}

// The points are cut into groups, each with three slots for its results. With 10 intervals, m = 4
// and per_batch = 3, a group has 12 points and the rounded-up division gives 4 groups, the last
// with 4 points. A group has at least 1 point, so the divisions hold even without intervals.
HeldPoints::HeldPoints(const Mesh& mesh, PointEvaluator& host, bool with_field, ParameterDerivative derivative,
                       std::int64_t intervals, std::int64_t per_batch)
    : n_(mesh.n),
      derivatives_(derivative != ParameterDerivative::none ? host.derivative_count() : 0),
      points_per_group_(per_batch > 0 ? std::max<std::int64_t>(1, checked_multiply(std::min(per_batch, intervals), mesh.m)) : 1),
      results_(3 * ((checked_multiply(intervals, mesh.m) + points_per_group_ - 1) / points_per_group_)),
      views_(3 * ((intervals * mesh.m + points_per_group_ - 1) / points_per_group_)) {
    const std::int64_t m = mesh.m;
    const std::int64_t points = intervals * m;
    const bool with_derivative = derivative != ParameterDerivative::none;
    for (std::int64_t first = 0, g = 0; first < points; first += points_per_group_, ++g) {
        const std::int64_t count = std::min(points_per_group_, points - first);
        PointCalls calls = call_points(mesh, host, with_field, with_derivative, first, count, per_batch > 0);
        // The views are saved before the arrays move into results_. That member then owns the
        // storage their pointers refer to, for as long as this object lives.
        views_[3 * g].dense = calls.field_values;
        views_[3 * g + 1] = calls.jacobian_values;
        views_[3 * g + 2] = calls.derivative_values;
        results_.adopt(3 * g, std::move(calls.field));
        results_.adopt(3 * g + 1, std::move(calls.jacobian));
        results_.adopt(3 * g + 2, std::move(calls.derivative));
    }
    // Entries per walked interval, for the scratch of one interval's Jacobians.
    for (std::int64_t I = 0; I < intervals; ++I) {
        // Stored zeros are counted as well, so the maximum is an upper bound on what the sparse
        // layout of any one interval can need.
        std::int64_t entries = 0;
        for (std::int64_t t = I * m; t < I * m + m; ++t) {
            const ResultColumns& J = jacobian(t);
            const std::int64_t k0 = jacobian_column(t);
            entries += J.sparse ? static_cast<std::int64_t>(J.stored.starts[k0 + n_]) -
                                      static_cast<std::int64_t>(J.stored.starts[k0])
                                : n_ * n_;
        }
        most_interval_entries_ = std::max(most_interval_entries_, entries);
    }
}

IntervalEvaluation::IntervalEvaluation(const Mesh& mesh, const PointEvaluator& host, bool with_field,
                                       ParameterDerivative derivative, std::int64_t derivative_count)
    : mesh_(mesh), host_(host), with_field_(with_field),
      with_derivative_(derivative != ParameterDerivative::none),
      rows_(mesh.rows_per_interval()), derivative_count_(derivative_count),
      // Nothing without intervals: no point is evaluated. With a sparse D
      // the Jacobians are laid out dense only for an interval that needs it.
      jacobians_(mesh.N > 0 && !mesh.derivatives_sparse() ? rows_ * mesh.n : 0),
      field_(mesh.N > 0 && with_field ? rows_ : 0),
      derivatives_(mesh.N > 0 ? checked_multiply(derivative_count, rows_) : 0) {}

// Each point fills its own n rows of every column, m·n apart. With n = 2 and m = 3, the derivative
// of f_1 by x_1 at point 2 lands at 6 + 4 + 1 = 11. The state is written before the calls, which
// read it from the shared column. The Jacobians need the dense storage, which the constructor
// reserves only when the mesh's derivatives are not sparse.
void IntervalEvaluation::evaluate(std::int64_t i) {
    const std::int64_t n = mesh_.n;
    for (std::int64_t c = 0; c < mesh_.m; ++c) {
        interpolate_state(mesh_, i, c, host_.state());
        if (with_field_) host_.field(field_.data() + c * n);
        host_.jacobian(jacobians_.data() + c * n, rows_);
        if (with_derivative_) host_.parameter_derivative(derivatives_.data() + c * n, rows_);
    }
}

// Works on either source because both turn a walk point into a column of their results. Rows and
// stride are those of evaluate, so the two ways of filling the buffers agree.
template <class Results>
void IntervalEvaluation::copy_points(const Results& results, std::int64_t t0, bool jacobians) {
    const std::int64_t n = mesh_.n;
    for (std::int64_t c = 0; c < mesh_.m; ++c) {
        const std::int64_t t = t0 + c;
        if (with_field_) std::memcpy(field_.data() + c * n, results.field(t), sizeof(double) * n);
        if (jacobians)
            copy_columns(results.jacobian(t), results.jacobian_column(t), n, n, jacobians_.data() + c * n, rows_);
        if (with_derivative_)
            copy_columns(results.derivative(t), results.derivative_column(t), derivative_count_, n,
                         derivatives_.data() + c * n, rows_);
    }
}

// The batch must hold interval I; its columns are found relative to its first interval, and no
// test is made here.
void IntervalEvaluation::take(const PointBatch& batch, std::int64_t I) { copy_points(batch, I * mesh_.m, true); }

namespace {

// Whether a value is not ±0 (NaN is not ±0): the test of the output.
bool not_zero(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The shift drops the sign bit, so +0 and −0 both give 0, while NaN and the smallest
    // subnormals keep other bits set. No floating-point comparison is involved.
    return (bits << 1) != 0;
}

}  // namespace

void IntervalEvaluation::take(const HeldPoints& held, std::int64_t I, bool dense) {
    const std::int64_t n = mesh_.n;
    const std::int64_t m = mesh_.m;
    const std::int64_t t0 = I * m;
    // The dense storage is made at the first interval that asks for it and then reused by later
    // ones.
    if (dense && jacobians_.size() == 0) jacobians_ = host::Scratch<double>(checked_multiply(rows_, n));
    copy_points(held, t0, dense);
    if (dense) return;
    // The sparse buffers are made once, sized for the fullest walked interval, so every later
    // interval fits without a new allocation.
    if (sparse_start_.size() == 0) {
        sparse_start_ = host::Scratch<std::int64_t>(n + 1);
        sparse_rows_ = host::Scratch<std::int64_t>(held.most_interval_entries());
        sparse_values_ = host::Scratch<double>(held.most_interval_entries());
    }
    // Column k: the points' column k in turn, so that rows c·n + l ascend.
    std::int64_t p = 0;
    for (std::int64_t k = 0; k < n; ++k) {
        // p runs on across the columns, so the start of column k + 1 is also the end of column k;
        // equal starts mean an empty column.
        sparse_start_[k] = p;
        for (std::int64_t c = 0; c < m; ++c) {
            const ResultColumns& J = held.jacobian(t0 + c);
            const std::int64_t column = held.jacobian_column(t0 + c) + k;
            if (J.sparse) {
                const auto end = static_cast<std::int64_t>(J.stored.starts[column + 1]);
                for (auto e = static_cast<std::int64_t>(J.stored.starts[column]); e < end; ++e) {
                    const double value = J.stored.values[e];
                    // Each entry is written at p, but p moves on only if the value is not zero, so
                    // the next entry overwrites a zero. Values 5, 0, 7 leave 5, 7 and p = 2. p
                    // never passes the number of entries already visited, which keeps the write
                    // inside the buffers.
                    sparse_rows_[p] = c * n + static_cast<std::int64_t>(J.stored.rows[e]);
                    sparse_values_[p] = value;
                    p += not_zero(value);
                }
            } else {
                // A dense result is filtered in the same way; its n² values per point are what
                // most_interval_entries counts for it.
                const double* values = J.dense + column * n;
                for (std::int64_t l = 0; l < n; ++l) {
                    sparse_rows_[p] = c * n + l;
                    sparse_values_[p] = values[l];
                    p += not_zero(values[l]);
                }
            }
        }
    }
    // The closing start ends the last column and is the total that sparse_entries returns.
    sparse_start_[n] = p;
}

}  // namespace colljac
