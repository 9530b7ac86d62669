#include "core/evaluation.h"
#include "core/mesh.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace colljac {

namespace {

host::OwnedArray column_of(const double* values, std::int64_t count) {
    host::OwnedArray column = host::OwnedArray::column(count);
    if (count > 0) std::memcpy(column.doubles(), values, sizeof(double) * count);
    return column;
}

// The values of a named function's result, checked to be real dense
// doubles, at least `count` of them.
const double* checked_values(const host::OwnedArray& result, const char* function, std::int64_t count) {
    const host::Array view = result.view();
    if (!view.is_real_dense_double())
        fail("badResult", "the host function \"%s\" must return a real dense double array; it returned %s",
             function, view.describe());
    if (static_cast<std::uint64_t>(view.count()) < static_cast<std::uint64_t>(count))
        fail("badResult", "the host function \"%s\" must return at least %lld values; it returned %zu",
             function, static_cast<long long>(count), view.count());
    if (count == 0) return nullptr;
    const double* values = view.doubles();
    if (!values)
        fail("badResult", "the host function \"%s\" returned %zu values without their data", function,
             view.count());
    return values;
}

// Copies the first rows·columns values of a named function's result,
// column k to out + k·stride.
void copy_result(const host::OwnedArray& result, const char* function, std::int64_t rows,
                 std::int64_t columns, double* out, std::int64_t stride) {
    const std::int64_t count = rows * columns;
    const double* values = checked_values(result, function, count);
    if (count == 0) return;
    if (stride == rows) {
        std::memcpy(out, values, sizeof(double) * count);
        return;
    }
    for (std::int64_t k = 0; k < columns; ++k)
        std::memcpy(out + k * stride, values + k * rows, sizeof(double) * rows);
}

std::int64_t list_size(std::int64_t fixed, std::int64_t parameters) {
    const std::int64_t size = checked_add(fixed, parameters);
    if (size > std::numeric_limits<int>::max())
        fail("tooLarge", "%lld parameter values are more than a host call can pass",
             static_cast<long long>(parameters));
    return size;
}

}  // namespace

void interpolate_state(const Mesh& mesh, std::int64_t i, std::int64_t c, double* x) {
    const std::int64_t n = mesh.n;
    const std::int64_t m = mesh.m;
    const double* x0 = mesh.state + i * mesh.rows_per_interval();  // first mesh point of the interval
    const double* weights = mesh.basis_values + c * (m + 1);
    for (std::int64_t k = 0; k < n; ++k) x[k] = 0.0;
    for (std::int64_t j = 0; j <= m; ++j) {
        const double* xj = x0 + j * n;
        const double w = weights[j];
        for (std::int64_t k = 0; k < n; ++k) x[k] = x[k] + xj[k] * w;
    }
}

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
    state_values_ = state_.doubles();
    if (with_field) {
        const double* values = calls.param_values.doubles();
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
    copy_result(field_list_.call("feval"), "feval", n_, 1, out, n_);
}

void PointEvaluator::jacobian(double* out, std::int64_t stride) const {
    copy_result(jacobian_list_.call("cjac"), "cjac", n_, n_, out, stride);
}

void PointEvaluator::parameter_derivative(double* out, std::int64_t stride) const {
    copy_result(derivative_list_.call(derivative_name_), derivative_name_, n_, derivative_count_, out, stride);
}

void PointEvaluator::use_states(const host::RawArray* states) {
    if (!states) states = state_.get();
    if (field_list_.size() > 0) field_list_.set(2, states);
    jacobian_list_.set(2, states);
    if (derivative_list_.size() > 0) derivative_list_.set(2, states);
}

host::OwnedArray PointEvaluator::field_batch(std::int64_t points) const {
    host::OwnedArray result = field_list_.call("feval");
    checked_values(result, "feval", checked_multiply(n_, points));
    return result;
}

host::OwnedArray PointEvaluator::jacobian_batch(std::int64_t points) const {
    host::OwnedArray result = jacobian_list_.call("cjac");
    checked_values(result, "cjac", checked_multiply(checked_multiply(n_, n_), points));
    return result;
}

host::OwnedArray PointEvaluator::derivative_batch(std::int64_t points) const {
    host::OwnedArray result = derivative_list_.call(derivative_name_);
    checked_values(result, derivative_name_, checked_multiply(checked_multiply(n_, derivative_count_), points));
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
    const double per_interval = per_point * static_cast<double>(mesh.m);
    const double intervals = std::floor(static_cast<double>(bytes) / per_interval);
    return intervals < 1.0 ? 1 : intervals > 9.0e18 ? std::int64_t{1} << 62 : static_cast<std::int64_t>(intervals);
}

void PointBatch::evaluate(std::int64_t first, std::int64_t count) {
    // The previous batch's results go before the next are made.
    field_ = host::OwnedArray();
    jacobian_ = host::OwnedArray();
    derivative_ = host::OwnedArray();
    states_ = host::OwnedArray();
    first_ = first;
    count_ = count;
    const std::int64_t m = mesh_.m;
    const std::int64_t points = checked_multiply(count, m);
    states_ = host::OwnedArray::matrix(n_, points);
    double* x = states_.doubles();
    for (std::int64_t I = first; I < first + count; ++I)
        for (std::int64_t c = 0; c < m; ++c) interpolate_state(mesh_, I % mesh_.N, c, x + ((I - first) * m + c) * n_);
    host_.use_states(states_.get());
    if (with_field_) {
        field_ = host_.field_batch(points);
        field_values_ = field_.view().doubles();
    }
    jacobian_ = host_.jacobian_batch(points);
    jacobian_values_ = jacobian_.view().doubles();
    if (with_derivative_) {
        derivative_ = host_.derivative_batch(points);
        derivative_values_ = derivative_.view().doubles();
    }
}

IntervalEvaluation::IntervalEvaluation(const Mesh& mesh, const PointEvaluator& host, bool with_field,
                                       ParameterDerivative derivative, std::int64_t derivative_count)
    : mesh_(mesh), host_(host), with_field_(with_field),
      with_derivative_(derivative != ParameterDerivative::none),
      rows_(mesh.rows_per_interval()), derivative_count_(derivative_count),
      // Nothing without intervals: no point is evaluated.
      jacobians_(mesh.N > 0 ? rows_ * mesh.n : 0),
      field_(mesh.N > 0 && with_field ? rows_ : 0),
      derivatives_(mesh.N > 0 ? checked_multiply(derivative_count, rows_) : 0) {}

void IntervalEvaluation::evaluate(std::int64_t i) {
    const std::int64_t n = mesh_.n;
    for (std::int64_t c = 0; c < mesh_.m; ++c) {
        interpolate_state(mesh_, i, c, host_.state());
        if (with_field_) host_.field(field_.data() + c * n);
        host_.jacobian(jacobians_.data() + c * n, rows_);
        if (with_derivative_) host_.parameter_derivative(derivatives_.data() + c * n, rows_);
    }
}

void IntervalEvaluation::take(const PointBatch& batch, std::int64_t I) {
    const std::int64_t n = mesh_.n;
    const std::int64_t derivatives = derivative_count_;
    const std::int64_t t0 = (I - batch.first()) * mesh_.m;
    for (std::int64_t c = 0; c < mesh_.m; ++c) {
        if (with_field_) std::memcpy(field_.data() + c * n, batch.field(t0 + c), sizeof(double) * n);
        const double* J = batch.jacobian(t0 + c);
        for (std::int64_t k = 0; k < n; ++k)
            std::memcpy(jacobians_.data() + k * rows_ + c * n, J + k * n, sizeof(double) * n);
        if (with_derivative_) {
            const double* Jp = batch.derivative(t0 + c);
            for (std::int64_t p = 0; p < derivatives; ++p)
                std::memcpy(derivatives_.data() + p * rows_ + c * n, Jp + p * n, sizeof(double) * n);
        }
    }
}

}  // namespace colljac
