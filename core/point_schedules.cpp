/*
 * Evaluates the system's functions along the walk and rearranges the results interval by interval.
 * The local call_points interpolates states into a slot and makes the calls. PointBatch reuses
 * slot 0, so each batch replaces the one before, while HeldPoints gives every call its own slot.
 * IntervalPoints either makes the calls itself or copies one interval out of those two, which
 * share the accessors that copy_points relies on.
 */
#include "core/point_schedules.h"

#include "core/output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace colljac {

void copy_columns(const ResultColumns& result, std::int64_t first, std::int64_t columns, std::int64_t n,
                  double* out, std::int64_t stride) {
    // Leaves before any pointer is formed or passed to memcpy for an empty block.
    if (n == 0 || columns == 0) return;
    if (!result.sparse) {
        const double* values = result.dense + first * n;
        // With stride n the target columns touch, so one copy covers them all.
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
        // Cleared first, since the loop below writes stored entries only.
        for (std::int64_t l = 0; l < n; ++l) column[l] = 0.0;
        const auto end = static_cast<std::int64_t>(s.starts[first + k + 1]);
        for (auto e = static_cast<std::int64_t>(s.starts[first + k]); e < end; ++e)
            column[static_cast<std::int64_t>(s.rows[e])] = s.values[e];
    }
}

void interpolate_state(const Mesh& mesh, std::int64_t i, std::int64_t c, double* x) {
    const std::int64_t n = mesh.n;
    const std::int64_t m = mesh.m;
    const double* x0 = mesh.state + i * mesh.rows_per_interval();  // first mesh point of the interval
    const double* weights = mesh.basis_values + c * (m + 1);
    // Starting from +0 also turns a first product of −0 into +0. Since x is cleared before the
    // mesh points are read, it must not overlap them.
    for (std::int64_t k = 0; k < n; ++k) x[k] = 0.0;
    for (std::int64_t j = 0; j <= m; ++j) {
        const double* xj = x0 + j * n;
        const double w = weights[j];
        for (std::int64_t k = 0; k < n; ++k) x[k] = x[k] + xj[k] * w;
    }
}

// A budget of 1000 bytes at 300 per interval gives 3, and a budget of 100 still gives 1. Huge or
// infinite quotients become 2^62, because converting a double outside the integer's range is
// undefined; a loop stepping from 0 by that value does not overflow.
std::int64_t intervals_within(std::int64_t bytes, double bytes_per_interval) {
    const double intervals = std::floor(static_cast<double>(bytes) / bytes_per_interval);
    return intervals < 1.0 ? 1 : intervals > 9.0e18 ? std::int64_t{1} << 62 : static_cast<std::int64_t>(intervals);
}

// With n = 2, m = 3, the field and one derivative, a point takes 8·2·(1 + 1 + 2 + 1) = 80 bytes
// and the interval 240. Computed in double, so large sizes cannot overflow an integer.
double walked_interval_bytes(const Mesh& mesh, bool with_field, std::int64_t derivatives) {
    const double per_point = 8.0 * static_cast<double>(mesh.n) *
                             (1.0 + (with_field ? 1.0 : 0.0) + static_cast<double>(mesh.n) +
                              static_cast<double>(derivatives));
    return per_point * static_cast<double>(mesh.m);
}

namespace {

// The calls for `count` points of the walk from point `first` on, their
// results kept in `slot`: their states the columns of one n × count matrix
// when `batched`, else (count 1) the state column.
PointValues call_points(const Mesh& mesh, SystemFunctions& functions, bool with_field, std::int64_t slot,
                        std::int64_t first, std::int64_t count, bool batched) {
    const std::int64_t m = mesh.m;
    double* states = functions.open_points(slot, count, batched);
    // The walk may run past the last interval and wraps round: with m = 3 and N = 4, point 13 is
    // collocation point 1 of walked interval 4, whose state is that of interval 0.
    for (std::int64_t t = first; t < first + count; ++t)
        interpolate_state(mesh, (t / m) % mesh.N, t % m, states + (t - first) * mesh.n);
    return functions.call_points(slot, count, batched, with_field, true);
}

}  // namespace

PointBatch::PointBatch(const Mesh& mesh, SystemFunctions& functions, bool with_field)
    : mesh_(mesh), functions_(functions), with_field_(with_field), n_(mesh.n),
      derivatives_(functions.derivative_count()) {}

void PointBatch::evaluate(std::int64_t first, std::int64_t count) {
    // A zero count_ means no batch has been evaluated yet, so the slot is requested ahead of the
    // first call and not again for later batches.
    if (count_ == 0) functions_.hold(1);
    first_ = first;
    count_ = count;
    values_ = call_points(mesh_, functions_, with_field_, 0, checked_multiply(first, mesh_.m),
                          checked_multiply(count, mesh_.m), true);
}

// per_batch is cut to `intervals` before the multiplication, so a huge value from intervals_within
// does not overflow it. The lower bound of 1 keeps the divisions by points_per_group_ valid when
// there are no points.
HeldPoints::HeldPoints(const Mesh& mesh, SystemFunctions& functions, bool with_field, std::int64_t intervals,
                       std::int64_t per_batch)
    : n_(mesh.n),
      derivatives_(functions.derivative_count()),
      points_per_group_(per_batch > 0 ? std::max<std::int64_t>(1, checked_multiply(std::min(per_batch, intervals), mesh.m)) : 1) {
    const std::int64_t m = mesh.m;
    const std::int64_t points = checked_multiply(intervals, m);
    // Rounded up for a shorter last group: 5 intervals with m = 3 in batches of 2 make groups of
    // 6, 6 and 3 points.
    const std::int64_t groups = (points + points_per_group_ - 1) / points_per_group_;
    functions.hold(groups);
    groups_ = Scratch<PointValues>(groups);
    for (std::int64_t first = 0, g = 0; first < points; first += points_per_group_, ++g) {
        const std::int64_t count = std::min(points_per_group_, points - first);
        groups_[g] = call_points(mesh, functions, with_field, g, first, count, per_batch > 0);
    }
    // Entries per walked interval, for the scratch of one interval's Jacobians.
    for (std::int64_t I = 0; I < intervals; ++I) {
        std::int64_t entries = 0;
        for (std::int64_t t = I * m; t < I * m + m; ++t) {
            const ResultColumns& J = jacobian(t);
            const std::int64_t k0 = jacobian_column(t);
            // A point's n columns are consecutive, so the difference of two starts counts their
            // entries. Stored zeros count too, which makes this an upper bound on what take keeps.
            entries += J.sparse ? static_cast<std::int64_t>(J.stored.starts[k0 + n_]) -
                                      static_cast<std::int64_t>(J.stored.starts[k0])
                                : n_ * n_;
        }
        most_interval_entries_ = std::max(most_interval_entries_, entries);
    }
}

IntervalPoints::IntervalPoints(const Mesh& mesh, SystemFunctions& functions, bool with_field)
    : mesh_(mesh), functions_(functions), with_field_(with_field),
      with_derivative_(functions.derivative() != ParameterDerivative::none),
      rows_(mesh.rows_per_interval()), derivative_count_(functions.derivative_count()),
      // Nothing without intervals: no point is evaluated. With a sparse D
      // the Jacobians are laid out dense only for an interval that needs it.
      jacobians_(mesh.N > 0 && !mesh.derivatives_sparse() ? rows_ * mesh.n : 0),
      field_(mesh.N > 0 && with_field ? rows_ : 0),
      derivatives_(mesh.N > 0 ? checked_multiply(derivative_count_, rows_) : 0),
      state_(functions.state()) {}

// Needs the dense jacobians_, which the constructor allocates only when the mesh's derivatives are
// not sparse. Each point fills its own n rows of every column: with n = 2 and m = 3, point 1
// writes rows 2 and 3 of 6. The state is set first because the calls read it.
void IntervalPoints::evaluate(std::int64_t i) {
    const std::int64_t n = mesh_.n;
    for (std::int64_t c = 0; c < mesh_.m; ++c) {
        interpolate_state(mesh_, i, c, state_);
        if (with_field_) functions_.field(field_.data() + c * n);
        functions_.jacobian(jacobians_.data() + c * n, rows_);
        if (with_derivative_) functions_.parameter_derivative(derivatives_.data() + c * n, rows_);
    }
}

template <class Results>
void IntervalPoints::copy_points(const Results& results, std::int64_t t0, bool jacobians) {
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

void IntervalPoints::take(const PointBatch& batch, std::int64_t I) { copy_points(batch, I * mesh_.m, true); }

// Only the layout asked for is refreshed; the other keeps what an earlier take left there.
void IntervalPoints::take(const HeldPoints& held, std::int64_t I, bool dense) {
    const std::int64_t n = mesh_.n;
    const std::int64_t m = mesh_.m;
    const std::int64_t t0 = I * m;
    if (dense && jacobians_.size() == 0) jacobians_ = Scratch<double>(checked_multiply(rows_, n));
    copy_points(held, t0, dense);
    if (dense) return;
    // Allocated once, sized for the largest interval of this `held`; later calls must not bring
    // one with larger intervals.
    if (sparse_start_.size() == 0) {
        sparse_start_ = Scratch<std::int64_t>(n + 1);
        sparse_rows_ = Scratch<std::int64_t>(held.most_interval_entries());
        sparse_values_ = Scratch<double>(held.most_interval_entries());
    }
    // Column k: the points' column k in turn, so that rows c·n + l ascend.
    std::int64_t p = 0;
    for (std::int64_t k = 0; k < n; ++k) {
        sparse_start_[k] = p;
        for (std::int64_t c = 0; c < m; ++c) {
            const ResultColumns& J = held.jacobian(t0 + c);
            const std::int64_t column = held.jacobian_column(t0 + c) + k;
            if (J.sparse) {
                const auto end = static_cast<std::int64_t>(J.stored.starts[column + 1]);
                for (auto e = static_cast<std::int64_t>(J.stored.starts[column]); e < end; ++e) {
                    const double value = J.stored.values[e];
                    sparse_rows_[p] = c * n + static_cast<std::int64_t>(J.stored.rows[e]);
                    sparse_values_[p] = value;
                    // The entry is written first and p moves only if it is kept, so the next one
                    // overwrites a dropped zero: 4, 0, 7 leaves 4, 7 and p = 2. Even a dropped
                    // entry is written within the space counted by HeldPoints.
                    p += is_kept(value);
                }
            } else {
                const double* values = J.dense + column * n;
                for (std::int64_t l = 0; l < n; ++l) {
                    sparse_rows_[p] = c * n + l;
                    sparse_values_[p] = values[l];
                    p += is_kept(values[l]);
                }
            }
        }
    }
    // Closes the last column, so that sparse_end(n − 1) and sparse_entries() can read it.
    sparse_start_[n] = p;
}

}  // namespace colljac
