#include "core/evaluation.h"
#include "core/mesh.h"

#include <cstring>
#include <limits>

namespace colljac {

namespace {

host::OwnedArray column_of(const double* values, std::int64_t count) {
    host::OwnedArray column = host::OwnedArray::column(count);
    if (count > 0) std::memcpy(column.doubles(), values, sizeof(double) * count);
    return column;
}

// Copies the first rows·columns values of a named function's result,
// column k to out + k·stride.
void copy_result(const host::OwnedArray& result, const char* function, std::int64_t rows,
                 std::int64_t columns, double* out, std::int64_t stride) {
    const host::Array view = result.view();
    const std::int64_t count = rows * columns;
    if (!view.is_real_dense_double())
        fail("badResult", "the host function \"%s\" must return a real dense double array; it returned %s",
             function, view.describe());
    if (static_cast<std::uint64_t>(view.count()) < static_cast<std::uint64_t>(count))
        fail("badResult", "the host function \"%s\" must return at least %lld values; it returned %zu",
             function, static_cast<long long>(count), view.count());
    if (count == 0) return;
    const double* values = view.doubles();
    if (!values)
        fail("badResult", "the host function \"%s\" returned %zu values without their data", function,
             view.count());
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

IntervalEvaluation::IntervalEvaluation(const Mesh& mesh, const PointEvaluator& host, bool with_field,
                                       ParameterDerivative derivative, std::int64_t derivative_count)
    : mesh_(mesh), host_(host), with_field_(with_field),
      with_derivative_(derivative != ParameterDerivative::none),
      rows_(mesh.rows_per_interval()),
      jacobians_(mesh.m * mesh.n * mesh.n),
      field_(with_field ? rows_ : 0),
      derivatives_(derivative_count * rows_) {}

void IntervalEvaluation::evaluate(std::int64_t i) {
    const std::int64_t n = mesh_.n;
    for (std::int64_t c = 0; c < mesh_.m; ++c) {
        interpolate_state(mesh_, i, c, host_.state());
        if (with_field_) host_.field(field_.data() + c * n);
        host_.jacobian(jacobians_.data() + c * n, rows_);
        if (with_derivative_) host_.parameter_derivative(derivatives_.data() + c * n, rows_);
    }
}

}  // namespace colljac
