#include "core/assembly.h"

#include "core/block_kernels.h"
#include "core/column_writer.h"
#include "core/evaluation.h"

#include <cmath>

namespace colljac {

namespace {

// Sizes of the assembled matrix, all 64-bit.
struct Shape {
    std::int64_t walked_rows = 0;    // collocation rows of all copies: copies·R
    std::int64_t state_columns = 0;  // copies·R + n
    std::int64_t border_row0 = 0;    // first row after the boundary rows
    std::int64_t border_rows = 0;    // phase row and bordering rows
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    std::int64_t capacity = 0;       // every candidate entry
};

Shape shape_of(const Mesh& mesh, const Variant& v) {
    Shape s;
    s.walked_rows = checked_multiply(v.copies, mesh.R);
    s.state_columns = checked_add(s.walked_rows, mesh.n);
    s.border_row0 = s.state_columns;
    s.border_rows = (v.phase != Phase::none ? 1 : 0) + v.row_count;
    s.rows = checked_add(s.state_columns, s.border_rows);
    s.columns = checked_add(s.state_columns, checked_add((v.period_column ? 1 : 0) + v.fixed_count,
                                                         v.parameter_columns));

    std::int64_t trailing_rows = 0;  // bordering rows that run on into the trailing columns
    for (int t = 0; t < v.row_count; ++t) trailing_rows += v.rows[t].in_trailing ? 1 : 0;
    std::int64_t count = 0;
    if (mesh.N > 0) {
        const std::int64_t block = checked_multiply(mesh.rows_per_interval(), mesh.columns_per_interval());
        count = checked_multiply(checked_multiply(v.copies, mesh.N), block);
        count = checked_add(count, checked_multiply(mesh.n, v.boundary == Boundary::torus ? 3 : 2));
        count = checked_add(count, checked_multiply(s.border_rows, s.state_columns));
    }
    const std::int64_t walked_column = checked_add(mesh.R, trailing_rows);
    count = checked_add(count, checked_multiply((v.period_column ? 1 : 0) + v.parameter_columns, walked_column));
    for (int f = 0; f < v.fixed_count; ++f)
        count = checked_add(count, v.fixed[f].kind == FixedColumn::Kind::strided
                                       ? checked_add(mesh.R, mesh.n)
                                       : v.fixed[f].count);
    s.capacity = count;
    return s;
}

// ∫ reference·x over the mesh: per interval, column g = i·m·n + q receives
// (h_i · reference[g]) · w[q]; a shared column gets interval i's term first.
void accumulate_reference_phase(const Mesh& mesh, const double* reference, const double* weights,
                                double* phase) {
    const std::int64_t rows = mesh.rows_per_interval();
    const std::int64_t columns = mesh.columns_per_interval();
    for (std::int64_t i = 0; i < mesh.N; ++i) {
        const double h = mesh.widths[i];
        const std::int64_t g0 = i * rows;
        for (std::int64_t q = 0; q < columns; ++q)
            phase[g0 + q] = (h * reference[g0 + q]) * weights[q] + phase[g0 + q];
    }
}

// ∫ f(x)·x over the mesh, f evaluated at every mesh point of every interval
// (a shared point once for each of its intervals).
void accumulate_field_phase(const Mesh& mesh, const double* weights, const PointEvaluator& host,
                            double* phase) {
    const std::int64_t n = mesh.n;
    const std::int64_t rows = mesh.rows_per_interval();
    const std::int64_t columns = mesh.columns_per_interval();
    host::Scratch<double> field(columns);
    for (std::int64_t i = 0; i < mesh.N; ++i) {
        const double h = mesh.widths[i];
        const std::int64_t g0 = i * rows;
        for (std::int64_t j = 0; j <= mesh.m; ++j) {
            double* x = host.state();
            for (std::int64_t k = 0; k < n; ++k) x[k] = mesh.state[g0 + j * n + k];
            host.field(field.data() + j * n);
        }
        for (std::int64_t q = 0; q < columns; ++q)
            phase[g0 + q] = (field[q] * h) * weights[q] + phase[g0 + q];
    }
}

// One pass over the mesh (or both copies of it), emitting every state
// column once complete. The last mesh point of an interval is shared with
// the next interval: its columns wait in the carry block.
class Walk {
public:
    Walk(const Mesh& mesh, const Variant& variant, const Shape& shape, const PointEvaluator& host,
         std::int64_t derivative_count, const BorderRow* rows, int row_count, double period,
         ColumnWriter& out)
        : mesh_(mesh), v_(variant), shape_(shape), host_(host), rows_(rows), row_count_(row_count),
          T_(period), out_(out), n_(mesh.n), mn_(mesh.rows_per_interval()),
          derivative_count_(derivative_count),
          jacobians_(mesh.m * mesh.n * mesh.n),
          point_weights_(mesh.columns_per_interval() * mesh.m),
          field_(variant.field_at_points ? mn_ : 0),
          derivative_(derivative_count_ * mn_),
          carry_(n_ * mn_),
          period_values_(variant.period_column ? mesh.R : 0),
          parameter_values_(variant.parameter_columns * mesh.R) {
        const std::int64_t m = mesh.m;
        for (std::int64_t j = 0; j <= m; ++j)
            for (std::int64_t c = 0; c < m; ++c)
                for (std::int64_t l = 0; l < n_; ++l)
                    point_weights_[j * mn_ + c * n_ + l] = mesh.basis_values[c * (m + 1) + j];
    }

    void run() {
        find_derivative_nonzeros();
        const std::int64_t intervals = v_.copies * mesh_.N;
        for (std::int64_t I = 0; I < intervals; ++I) {
            const std::int64_t i = I % mesh_.N;
            evaluate_points(i);
            emit_interval(I, i, I + 1 < intervals);
            if (v_.copies == 1) gather(I);
        }
    }

    // Trailing column from the gathered values, then the bordering rows that
    // run on into it.
    void emit_walked_column(const double* values, std::int64_t column) {
        out_.append_run(0, values, mesh_.R);
        for (int b = 0; b < row_count_; ++b)
            if (rows_[b].in_trailing) out_.append(shape_.border_row0 + b, rows_[b].values[column]);
        out_.close_column();
    }

    const double* period_values() const { return period_values_.data(); }
    const double* parameter_values(std::int64_t q) const {
        return parameter_values_.data() + q * mesh_.R;
    }

private:
    void evaluate_points(std::int64_t i) {
        const std::int64_t m = mesh_.m;
        for (std::int64_t c = 0; c < m; ++c) {
            interpolate_state(mesh_, i, c, host_.state());
            if (v_.field_at_points) host_.field(field_.data() + c * n_);
            // Coordinate-major: for each k one run over the rows c·n + l.
            host_.jacobian(jacobians_.data() + c * n_, mn_);
            // Parameter product: entry (c·n + l, p) at p·m·n + c·n + l.
            if (v_.derivative != ParameterDerivative::none)
                host_.parameter_derivative(derivative_.data() + c * n_, mn_);
        }
    }

    // S = D / h for the interval's width; consecutive intervals of equal
    // width (bit for bit) share it.
    //
    // D is mostly structural zeros (δ_lk). Where D is ±0 and h is neither 0
    // nor NaN, S is a zero whose sign cannot show: a block value is S − p,
    // which is −p for p ≠ 0 and a skipped zero for p = ±0. So there S is
    // taken as +0, and only the non-zeros of D are divided. A small block
    // keeps S whole (+0 between the non-zeros: one more load per entry and
    // no second pass over a column); a larger one keeps only the non-zeros,
    // by column, and block columns put them in afterwards.
    // A width of 0 or NaN makes every entry of S NaN: then, and when D is
    // not mostly zeros, S is stored whole from every entry of D.
    void scale_derivatives(double h) {
        if (scaled_valid_ && h == scaled_width_ && std::signbit(h) == std::signbit(scaled_width_)) return;
        const double* D = mesh_.basis_derivatives;
        const bool by_nonzeros = h != 0.0 && h == h && sparse_derivatives_;
        scaled_whole_ = !by_nonzeros || small_block_;
        if (scaled_whole_ && scaled_.size() == 0) scaled_ = host::Scratch<double>(block_size());
        double* S = scaled_.data();
        if (!by_nonzeros) {
            for (std::int64_t t = 0; t < scaled_.size(); ++t) S[t] = D[t] / h;
            scaled_zeros_ = false;
        } else {
            const double* nonzero = nonzero_values_.data();
            double* scaled = nonzero_scaled_.data();
            const std::int64_t count = nonzero_scaled_.size();
            for (std::int64_t p = 0; p < count; ++p) scaled[p] = nonzero[p] / h;
            if (scaled_whole_) {
                if (!scaled_zeros_) {
                    for (std::int64_t t = 0; t < scaled_.size(); ++t) S[t] = 0.0;
                    scaled_zeros_ = true;
                }
                const std::int64_t* at = nonzero_at_.data();
                for (std::int64_t p = 0; p < count; ++p) S[at[p]] = scaled[p];
            }
        }
        scaled_width_ = h;
        scaled_valid_ = h == h;  // a NaN width is rescaled every time, harmlessly
    }

    // Where D is not ±0, column by column; used when that is a small part of D.
    void find_derivative_nonzeros() {
        const std::int64_t count = block_size();
        const double* D = mesh_.basis_derivatives;
        std::int64_t nonzeros = 0;
        for (std::int64_t t = 0; t < count; ++t) nonzeros += D[t] != 0.0;
        sparse_derivatives_ = 4 * nonzeros <= count;
        small_block_ = count <= small_block_entries;
        if (!sparse_derivatives_) return;
        const std::int64_t columns = mesh_.columns_per_interval();
        nonzero_at_ = host::Scratch<std::int64_t>(nonzeros);
        nonzero_values_ = host::Scratch<double>(nonzeros);
        nonzero_scaled_ = host::Scratch<double>(nonzeros);
        nonzero_start_ = host::Scratch<std::int64_t>(columns + 1);
        std::int64_t p = 0;
        for (std::int64_t q = 0; q < columns; ++q) {
            nonzero_start_[q] = p;
            for (std::int64_t r = 0; r < mn_; ++r)
                if (D[q * mn_ + r] != 0.0) {
                    nonzero_at_[p] = q * mn_ + r;
                    nonzero_values_[p++] = D[q * mn_ + r];
                }
        }
        nonzero_start_[columns] = p;
    }

    // Up to 64 KiB of S, which stays in a core's nearest caches while the
    // interval's columns read it (n = 10, m = 4: 16 KiB; n = 50: 400 KiB).
    static constexpr std::int64_t small_block_entries = 8192;

    std::int64_t block_size() const { return mn_ * mesh_.columns_per_interval(); }

    // Local column q = j·n + k of the interval block, written to out[0 … m·n):
    // out[c·n + l] = S(c·n + l, q) − (L_j(τ_c) · J_c(l, k)) · T. Returns how
    // many values are ±0. With `rows`, rows[r] = row0 + r too.
    template <bool Numbered>
    std::int64_t block_column(std::int64_t j, std::int64_t k, double* out, host::Index* rows = nullptr,
                              std::int64_t row0 = 0) const {
        const std::int64_t q = j * n_ + k;
        const double* W = point_weights_.data() + j * mn_;
        const double* J = jacobians_.data() + k * mn_;
        const double T = T_;
        if (scaled_whole_) return block_run<Numbered>(scaled_.data() + q * mn_, W, J, T, out, rows, row0, mn_);
        // S is +0 but at the column's few non-zeros of D: those values are
        // recomputed with their S (and the value they replace recomputed too,
        // rather than read back from the output).
        std::int64_t zeros = block_run_zero<Numbered>(W, J, T, out, rows, row0, mn_);
        const std::int64_t column0 = q * mn_;
        for (std::int64_t p = nonzero_start_[q]; p < nonzero_start_[q + 1]; ++p) {
            const std::int64_t r = nonzero_at_[p] - column0;
            const double product = (W[r] * J[r]) * T;
            const double value = nonzero_scaled_[p] - product;
            zeros += (value == 0.0) - (0.0 - product == 0.0);
            out[r] = value;
        }
        return zeros;
    }

    void emit_interval(std::int64_t I, std::int64_t i, bool holds_back) {
        scale_derivatives(mesh_.widths[i]);
        const std::int64_t row0 = I * mn_;
        const std::int64_t own_points = holds_back ? mesh_.m : mesh_.m + 1;
        for (std::int64_t j = 0; j < own_points; ++j) {
            for (std::int64_t k = 0; k < n_; ++k) {
                const std::int64_t g = row0 + j * n_ + k;
                if (carrying_ && j == 0) {
                    out_.append_run(row0 - mn_, carry_.data() + k * mn_, mn_);
                }
                // The block column goes straight into the output, then its
                // zeros (if any) are squeezed out.
                const std::int64_t zeros = block_column<true>(j, k, out_.run(mn_), out_.run_rows(), row0);
                out_.commit_numbered_run(row0, mn_, zeros);
                emit_boundary(g);
                for (int b = 0; b < row_count_; ++b)
                    out_.append(shape_.border_row0 + b, rows_[b].values[g]);
                out_.close_column();
            }
        }
        carrying_ = holds_back;
        // The last mesh point's columns wait for the next interval.
        if (holds_back)
            for (std::int64_t k = 0; k < n_; ++k) block_column<false>(mesh_.m, k, carry_.data() + k * mn_);
    }

    void emit_boundary(std::int64_t g) {
        const std::int64_t first_row = shape_.walked_rows;  // boundary rows follow the collocation rows
        if (g < n_) {
            out_.append(first_row + g, 1.0);
        } else if (v_.boundary == Boundary::torus && g >= mesh_.R && g < mesh_.R + n_) {
            out_.append(first_row + g - mesh_.R, -(v_.kappa + v_.kappa));
        } else if (g >= shape_.walked_rows) {
            out_.append(g, v_.boundary == Boundary::periodic ? -1.0 : 1.0);
        }
    }

    void gather(std::int64_t i) {
        const std::int64_t t0 = i * mn_;
        if (v_.period_column)
            for (std::int64_t r = 0; r < mn_; ++r) period_values_[t0 + r] = -field_[r];
        for (std::int64_t p = 0; p < v_.parameter_columns; ++p)
            for (std::int64_t r = 0; r < mn_; ++r)
                parameter_values_[p * mesh_.R + t0 + r] = derivative_[p * mn_ + r] * (-T_);
    }

    const Mesh& mesh_;
    const Variant& v_;
    const Shape& shape_;
    const PointEvaluator& host_;
    const BorderRow* rows_;
    int row_count_;
    double T_;
    ColumnWriter& out_;
    std::int64_t n_;
    std::int64_t mn_;
    std::int64_t derivative_count_;
    bool carrying_ = false;
    host::Scratch<double> jacobians_;  // J_c(l, k) of the interval's points at k·m·n + c·n + l
    host::Scratch<double> point_weights_;   // L_j(τ_c) at j·m·n + c·n + l, for every l
    host::Scratch<double> field_;      // f at the collocation points
    host::Scratch<double> derivative_; // parameter product, (m·n) × derivative_count_
    host::Scratch<double> scaled_;     // S = D / h, whole (taken when first needed)
    double scaled_width_ = 0.0;
    bool scaled_valid_ = false;
    bool scaled_whole_ = true;          // S in scaled_, not by its non-zeros
    bool scaled_zeros_ = false;         // scaled_ is +0 wherever D is ±0
    bool small_block_ = false;          // S is kept whole even where D is mostly zeros
    bool sparse_derivatives_ = false;   // D is mostly ±0
    host::Scratch<std::int64_t> nonzero_at_;     // where D is not ±0, ascending
    host::Scratch<double> nonzero_values_;       // D there, contiguous: the division vectorises
    host::Scratch<double> nonzero_scaled_;       // S there
    host::Scratch<std::int64_t> nonzero_start_;  // first of local column q in nonzero_at_
    host::Scratch<double> carry_;      // held-back columns of the shared mesh point
    host::Scratch<double> period_values_;
    host::Scratch<double> parameter_values_;
};

}  // namespace

host::RawArray* assemble(const Mesh& mesh, const Variant& variant, const HostCalls& calls,
                         double period) {
    const Shape shape = shape_of(mesh, variant);
    host::SparseOutput output(shape.rows, shape.columns, shape.capacity);
    ColumnWriter out(output, shape.capacity);
    const bool with_field = variant.field_at_points || variant.phase == Phase::field_at_mesh;
    const PointEvaluator host(calls, mesh.n, with_field, variant.derivative);

    // The phase row is the first bordering row; the plug-in's rows follow.
    host::Scratch<double> phase(variant.phase != Phase::none ? mesh.G : 0);
    BorderRow rows[4];
    int row_count = 0;
    if (variant.phase == Phase::reference)
        accumulate_reference_phase(mesh, variant.phase_reference, variant.phase_weights, phase.data());
    else if (variant.phase == Phase::field_at_mesh)
        accumulate_field_phase(mesh, variant.phase_weights, host, phase.data());
    if (variant.phase != Phase::none) rows[row_count++] = BorderRow{phase.data(), false};
    for (int b = 0; b < variant.row_count; ++b) rows[row_count++] = variant.rows[b];

    const std::int64_t derivative_count = variant.derivative == ParameterDerivative::active ? calls.active_count
                                          : variant.derivative == ParameterDerivative::branch ? calls.branch_count
                                                                                              : 0;
    Walk walk(mesh, variant, shape, host, derivative_count, rows, row_count, period, out);
    if (mesh.N > 0) {
        walk.run();
    } else {
        while (out.columns_closed() < shape.state_columns) out.close_column();
    }

    std::int64_t column = shape.state_columns;
    if (variant.period_column) walk.emit_walked_column(walk.period_values(), column++);
    for (std::int64_t p = 0; p < variant.parameter_columns; ++p)
        walk.emit_walked_column(walk.parameter_values(p), column++);
    for (int f = 0; f < variant.fixed_count; ++f, ++column) {
        const FixedColumn& fixed = variant.fixed[f];
        if (fixed.kind == FixedColumn::Kind::strided) {
            const std::int64_t mn = mesh.rows_per_interval();
            for (std::int64_t i = 0; i < mesh.N; ++i) out.append_run(i * mn, fixed.values + i * fixed.stride, mn);
            for (std::int64_t k = 0; k < mesh.n; ++k)
                out.append(mesh.R + k, fixed.values[mesh.N * fixed.stride + k]);
        } else {
            for (std::int64_t t = 0; t < fixed.count; ++t) out.append(t, fixed.values[t]);
        }
        out.close_column();
    }
#if defined(COLLJAC_CHECKED)
    if (out.columns_closed() != shape.columns || out.count() > shape.capacity)
        fail("internal", "%lld of %lld columns closed with %lld entries for a capacity of %lld",
             static_cast<long long>(out.columns_closed()), static_cast<long long>(shape.columns),
             static_cast<long long>(out.count()), static_cast<long long>(shape.capacity));
#endif
    return output.release();
}

}  // namespace colljac
