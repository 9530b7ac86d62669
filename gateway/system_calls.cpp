/*
 * Calls the system's functions through the host and hands their checked results to the matrix
 * assembly. The constructor builds the argument lists once; they share one state array, so writing
 * through state() changes the input of the next call without touching the lists. Per point, field,
 * jacobian and parameter_derivative copy a result out and release it. For several points the order
 * is hold, open_points for a slot, filling in the states, then call_points; the pointers it
 * returns last until that slot is opened again or hold is called.
 */
#include "gateway/system_calls.h"

#include "core/mesh.h"
#include "core/point_schedules.h"

#include <cstring>
#include <limits>

namespace colljac {

namespace {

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
    if (static_cast<std::uint64_t>(view.count()) < static_cast<std::uint64_t>(count))
        fail("badResult", "the host function \"%s\" must return at least %lld values; it returned %zu",
             function, static_cast<long long>(count), view.count());
    // With nothing to read, a null pointer is a valid answer, so this return must come before the
    // null test below, which would report it as an error.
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
    if (!view.is_real_dense_double()) wrong_class(view, function);
    return dense_values(view, function, count);
}

// A result that holds `columns` columns of n values: real dense doubles
// with at least n·columns values, or a real sparse n × columns double array
// in canonical order.
ResultColumns checked_columns(const host::OwnedArray& result, const char* function, std::int64_t n,
                              std::int64_t columns) {
    const host::Array view = result.view();
    ResultColumns checked;
    if (view.is_real_dense_double()) {
        // A dense result is checked by count and not by shape, so 9 values in any arrangement pass
        // for n = 3 and 3 columns. Batches get their shape tested separately in check_batch_shape.
        checked.dense = dense_values(view, function, checked_multiply(n, columns));
        return checked;
    }
    if (!view.is_real_sparse_double()) wrong_class(view, function);
    // Column starts are looked up by index as far as the expected column count, so a sparse result
    // of another shape has to fail before the canonical check.
    if (static_cast<std::int64_t>(view.rows()) != n || static_cast<std::int64_t>(view.columns()) != columns)
        fail("badResult", "the host function \"%s\" must return a sparse result of %lld x %lld; it returned %zu x %zu",
             function, static_cast<long long>(n), static_cast<long long>(columns), view.rows(), view.columns());
    checked.sparse = true;
    checked.stored = SparseColumns{view.sparse_starts(), view.sparse_rows(), view.doubles()};
    const std::int64_t capacity = view.sparse_capacity();
    switch (check_canonical(checked.stored, n, columns, capacity).fault) {
        case SparseCheck::Fault::none: break;
        case SparseCheck::Fault::no_starts:
        case SparseCheck::Fault::first_start:
            fail("badResult", "the host function \"%s\" returned a sparse result without its first column start",
                 function);
        case SparseCheck::Fault::starts:
            fail("badResult",
                 "the host function \"%s\" returned a sparse result whose column starts decrease or pass its "
                 "capacity of %lld (last start %lld)",
                 function, static_cast<long long>(capacity), static_cast<long long>(checked.stored.starts[columns]));
        case SparseCheck::Fault::no_data:
            fail("badResult", "the host function \"%s\" returned a sparse result with bad column starts", function);
        case SparseCheck::Fault::row_order:
            fail("badResult", "the host function \"%s\" returned a sparse result with rows out of order", function);
    }
    return checked;
}

// A batched result holds its points' values as n × `columns` exactly (the
// host counts every trailing dimension into the columns: n × n × M is
// n × n·M); the right count in another shape is a result of another layout.
void check_batch_shape(const host::OwnedArray& result, const char* function, std::int64_t n,
                       std::int64_t columns) {
    const host::Array view = result.view();
    // For n = 2 and 5 points "feval" must give 2 x 5 and "cjac" 2 x 10; a 10 x 2 array has the
    // right count but fails here.
    if (static_cast<std::int64_t>(view.rows()) != n || static_cast<std::int64_t>(view.columns()) != columns)
        fail("badResult",
             "the host function \"%s\" must return %lld x %lld for a batch of points (n rows, a column per "
             "value of each point); it returned %zu x %zu",
             function, static_cast<long long>(n), static_cast<long long>(columns), view.rows(), view.columns());
}

std::int64_t list_size(std::int64_t fixed, std::int64_t parameters) {
    const std::int64_t size = checked_add(fixed, parameters);
    // The limit applies to the whole list, fixed arguments included, because a host call counts
    // its arguments in an int.
    if (size > std::numeric_limits<int>::max())
        fail("tooLarge", "%lld parameter values are more than a host call can pass",
             static_cast<long long>(parameters));
    return size;
}

}  // namespace

// A list that is not needed gets size 0, and use_states tests for that. "feval" takes three fixed
// arguments and one per parameter, so 4 parameter values make a list of 7. The lists are filled
// with raw pointers, so the arrays made here are kept as members, and those taken from arguments
// must stay alive as long as this object makes calls.
SystemCalls::SystemCalls(const FunctionArguments& arguments, std::int64_t n, bool with_field,
                         ParameterDerivative derivative)
    : n_(n),
      derivative_(derivative),
      parameters_(with_field ? static_cast<std::int64_t>(arguments.param_values.count()) : 0),
      field_list_(with_field ? list_size(3, arguments.param_values.count()) : 0),
      jacobian_list_(5),
      derivative_list_(derivative == ParameterDerivative::branch   ? 6
                       : derivative == ParameterDerivative::active ? 5
                                                                   : 0) {
    offered_.field = arguments.param_values.present();
    offered_.active_count = arguments.active_count;
    offered_.branch_count = arguments.branch_count;
    if (with_field) time_zero_ = host::OwnedArray::column(1);
    state_ = host::OwnedArray::column(n);
    state_values_ = state_.doubles();
    if (with_field) {
        const double* values = arguments.param_values.doubles();
        // Each parameter becomes a one-element array of its own because "feval" receives them as
        // separate arguments after the state. parameters_ owns these arrays.
        for (std::int64_t k = 0; k < field_list_.size() - 3; ++k)
            parameters_.adopt(k, column_of(values + k, 1));
    }
    active_ = column_of(arguments.active, arguments.active_count);

    if (with_field) {
        field_list_.set(0, arguments.system_ref.raw());
        field_list_.set(1, time_zero_.get());
        field_list_.set(2, state_.get());
        for (std::int64_t k = 0; k < field_list_.size() - 3; ++k)
            field_list_.set(3 + k, parameters_[k]);
    }
    jacobian_list_.set(0, arguments.system_ref.raw());
    jacobian_list_.set(1, arguments.jacobian_ref.raw());
    // The state sits at index 2 here as in the other two lists; use_states depends on that
    // position.
    jacobian_list_.set(2, state_.get());
    jacobian_list_.set(3, arguments.param_list.raw());
    jacobian_list_.set(4, active_.get());

    // With ParameterDerivative::none neither branch runs: the name stays null and the list empty,
    // so parameter_derivative must not be called then.
    if (derivative == ParameterDerivative::active) {
        derivative_name_ = "cjacp";
        derivative_count_ = arguments.active_count;
        derivative_list_.set(0, arguments.system_ref.raw());
        derivative_list_.set(1, arguments.param_jacobian_ref.raw());
        derivative_list_.set(2, state_.get());
        derivative_list_.set(3, arguments.param_list.raw());
        derivative_list_.set(4, active_.get());
    } else if (derivative == ParameterDerivative::branch) {
        derivative_name_ = "cjacbr";
        derivative_count_ = arguments.branch_count;
        // "cjacbr" gets the active parameters in an array separate from the one "cjac" receives,
        // followed by the branch parameters.
        second_active_ = column_of(arguments.active, arguments.active_count);
        branch_ = column_of(arguments.branch, arguments.branch_count);
        derivative_list_.set(0, arguments.system_ref.raw());
        derivative_list_.set(1, arguments.param_jacobian_ref.raw());
        derivative_list_.set(2, state_.get());
        derivative_list_.set(3, arguments.param_list.raw());
        derivative_list_.set(4, second_active_.get());
        derivative_list_.set(5, branch_.get());
    }
}

void SystemCalls::field(double* out) {
    const host::OwnedArray result = field_list_.call("feval");
    const double* values = checked_values(result, "feval", n_);
    if (n_ > 0) std::memcpy(out, values, sizeof(double) * n_);
}

void SystemCalls::jacobian(double* out, std::int64_t stride) {
    const host::OwnedArray result = jacobian_list_.call("cjac");
    // checked_columns returns pointers into the result, so the result has to live until the copy
    // is done; it is released on return.
    copy_columns(checked_columns(result, "cjac", n_, n_), 0, n_, n_, out, stride);
}

void SystemCalls::parameter_derivative(double* out, std::int64_t stride) {
    const host::OwnedArray result = derivative_list_.call(derivative_name_);
    copy_columns(checked_columns(result, derivative_name_, n_, derivative_count_), 0, derivative_count_, n_, out,
                 stride);
}

void SystemCalls::use_states(const host::RawArray* states) {
    // Null means back to the one-point state array. The size tests skip lists that were built
    // empty and have no index 2.
    if (!states) states = state_.get();
    if (field_list_.size() > 0) field_list_.set(2, states);
    jacobian_list_.set(2, states);
    if (derivative_list_.size() > 0) derivative_list_.set(2, states);
}

void SystemCalls::hold(std::int64_t slots) {
    // Results still held from an earlier use are released, which ends the life of the pointers
    // call_points gave out for them. Each slot then has three places; slot 2 uses 6 to 8.
    held_.reset();
    held_.emplace(checked_multiply(3, slots));
}

// Needs an earlier hold with more than slot slots. Unbatched, the caller fills the shared state
// array with one point and count is not used; batched, it fills a new matrix of n rows with one
// column per point.
double* SystemCalls::open_points(std::int64_t slot, std::int64_t count, bool batched) {
    // The slot's results go before the next are made: derivative,
    // Jacobian, field.
    for (std::int64_t k = 3 * slot + 2; k >= 3 * slot; --k) held_->drop(k);
    if (!batched) return state_values_;
    states_ = host::OwnedArray::matrix(n_, count);
    // From here until call_points switches them back, the lists pass the batch matrix, so a
    // per-point call in between would receive it too.
    use_states(states_.get());
    return states_.doubles();
}

PointValues SystemCalls::call_points(std::int64_t slot, std::int64_t count, bool batched, bool with_field,
                                     bool with_derivatives) {
    PointValues values;
    if (with_field) {
        host::OwnedArray result = field_list_.call("feval");
        checked_values(result, "feval", checked_multiply(n_, count));
        if (batched) check_batch_shape(result, "feval", n_, count);
        values.field = result.view().doubles();
        // The slot takes over the result so that values.field, which points into it, stays valid
        // after this function returns.
        held_->adopt(3 * slot, std::move(result));
    }
    if (with_derivatives) {
        host::OwnedArray result = jacobian_list_.call("cjac");
        // Each point contributes n columns, so n = 2 and 5 points need 10. The dense or sparse
        // form is checked first, then the exact batch shape.
        values.jacobian = checked_columns(result, "cjac", n_, checked_multiply(n_, count));
        if (batched) check_batch_shape(result, "cjac", n_, checked_multiply(n_, count));
        held_->adopt(3 * slot + 1, std::move(result));
    }
    if (with_derivatives && derivative_ != ParameterDerivative::none) {
        host::OwnedArray result = derivative_list_.call(derivative_name_);
        // With 3 parameters and 5 points this is 15 columns of n values.
        const std::int64_t columns = checked_multiply(derivative_count_, count);
        values.derivative = checked_columns(result, derivative_name_, n_, columns);
        if (batched) check_batch_shape(result, derivative_name_, n_, columns);
        held_->adopt(3 * slot + 2, std::move(result));
    }
    if (batched) {
        // The lists must be turned back to the one-point state before the batch matrix is
        // released, or they would keep a pointer to a freed array.
        use_states(nullptr);
        states_ = host::OwnedArray();
    }
    return values;
}

}  // namespace colljac
