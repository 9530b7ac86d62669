// The whole assembly without a host: made-up functions and an output in
// plain vectors. The matrix must not depend on how the points are walked
// (one call per point, one batch for all, several batches), and where one
// batch holds every point the capacity asked for is exactly the number of
// entries written.
#include "core/assembly.h"
#include "core/output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace colljac {
namespace {

// f and ∂f/∂x of a small system in closed form, with zeros of both signs
// in the Jacobian, per point or for several points at once.
class ClosedFormFunctions final : public SystemFunctions {
public:
    explicit ClosedFormFunctions(std::int64_t n) : n_(n), state_(n) {}
    FunctionsOffered offered() const override { return {true, 0, 0}; }
    ParameterDerivative derivative() const override { return ParameterDerivative::none; }
    std::int64_t derivative_count() const override { return 0; }
    double* state() override { return state_.data(); }
    void field(double* out) override { field_at(state_.data(), out); }
    void jacobian(double* out, std::int64_t stride) override { jacobian_at(state_.data(), out, stride); }
    void parameter_derivative(double*, std::int64_t) override {}
    // Each slot owns two vectors, the field at 2 * slot and the Jacobian at 2 * slot + 1, so 3
    // slots make 6. Filling one slot leaves the pointers handed out for another valid; a new hold
    // drops them all.
    void hold(std::int64_t slots) override { held_.assign(static_cast<std::size_t>(2 * slots), {}); }
    // Hands out the buffer the assembly writes its points into. Unbatched it is the single state,
    // whatever the count; batched it is n × count zeros, one point per column, and opening again
    // replaces the earlier points.
    double* open_points(std::int64_t, std::int64_t count, bool batched) override {
        if (!batched) return state_.data();
        states_.assign(static_cast<std::size_t>(n_ * count), 0.0);
        return states_.data();
    }
    // Evaluates the points last written to the open buffer. Unbatched, that buffer holds one
    // state, so count must be 1. The returned pointers lead into the slot's own vectors and last
    // until that slot is called again or hold runs.
    PointValues call_points(std::int64_t slot, std::int64_t count, bool batched, bool with_field,
                            bool with_derivatives) override {
        const double* x = batched ? states_.data() : state_.data();
        std::vector<double>& f = held_[2 * slot];
        std::vector<double>& J = held_[2 * slot + 1];
        f.assign(static_cast<std::size_t>(n_ * count), 0.0);
        J.assign(static_cast<std::size_t>(n_ * n_ * count), 0.0);
        // Both results are computed whatever was asked for; the flags only decide which pointers
        // are returned. With n = 3, point 2 has its field at offset 6 and its Jacobian at offset
        // 18.
        for (std::int64_t p = 0; p < count; ++p) {
            field_at(x + p * n_, f.data() + p * n_);
            jacobian_at(x + p * n_, J.data() + p * n_ * n_, n_);
        }
        PointValues values;
        if (with_field) values.field = f.data();
        if (with_derivatives) values.jacobian.dense = J.data();
        return values;
    }

private:
    // Component l is x[l] times its cyclic neighbour, less l / 2, so each row of the Jacobian
    // depends on just two states.
    void field_at(const double* x, double* out) const {
        for (std::int64_t l = 0; l < n_; ++l) out[l] = x[l] * x[(l + 1) % n_] - 0.5 * static_cast<double>(l);
    }
    // Column k, row l goes to out[k * stride + l]. For n = 3, column 0 holds x[1], -0.0 and x[2]:
    // row 1 does not depend on x[0], and 0 + 1 is odd, which picks the negative zero. Needs n of
    // at least 2, since with one component the neighbour is the component itself.
    void jacobian_at(const double* x, double* out, std::int64_t stride) const {
        for (std::int64_t k = 0; k < n_; ++k)
            for (std::int64_t l = 0; l < n_; ++l)
                out[k * stride + l] = l == k ? x[(l + 1) % n_] : k == (l + 1) % n_ ? x[l] : (k + l) % 2 ? -0.0 : 0.0;
    }

    std::int64_t n_;
    std::vector<double> state_;
    std::vector<double> states_;
    std::vector<std::vector<double>> held_;
};

struct Matrix {
    std::int64_t rows = 0, columns = 0, capacity = 0;
    std::vector<double> values;
    std::vector<Index> row_indices, starts;
};

// Stands in for the host's sparse array. The vectors belong to the caller's Matrix, which must
// outlive this object, and the assembly writes straight into them through the returned pointers,
// so they must not be resized while it runs.
class VectorOutput final : public OutputMaker {
public:
    explicit VectorOutput(Matrix& matrix) : matrix_(matrix) {}
    OutputArrays create(std::int64_t rows, std::int64_t columns, std::int64_t capacity) override {
        matrix_.rows = rows, matrix_.columns = columns, matrix_.capacity = capacity;
        matrix_.values.assign(static_cast<std::size_t>(capacity), 0.0);
        matrix_.row_indices.assign(static_cast<std::size_t>(capacity), 0);
        // One start more than there are columns; the last one ends up as the number of stored
        // entries.
        matrix_.starts.assign(static_cast<std::size_t>(columns + 1), 0);
        return OutputArrays{matrix_.values.data(), matrix_.row_indices.data(), matrix_.starts.data(), capacity};
    }

private:
    Matrix& matrix_;
};

TEST(Assembly, TheMatrixDoesNotDependOnTheSchedule) {
    const std::int64_t n = 3, N = 4, m = 2;
    const std::int64_t P = N * m + 1, G = P * n;
    std::vector<double> state(G), widths = {0.25, 0.25, 0.3, 0.2};
    // Values cycle through seven steps from -0.2 to 0.4, out of step with n = 3, so neighbouring
    // points differ. g = 2 gives exactly 0, which puts zeros into Jacobian entries that are
    // normally filled.
    for (std::int64_t g = 0; g < G; ++g) state[g] = 0.1 * static_cast<double>(g % 7) - 0.2;
    const std::vector<double> basis = {0.6, 0.5, -0.1, -0.2, 0.5, 0.7};  // (m + 1) × m
    std::vector<double> D(m * n * (m + 1) * n);
    // Three quarters of the 54 values are zero, and a few of the rest as well: t = 4 gives 2, but
    // t = 12 gives 0.
    for (std::size_t t = 0; t < D.size(); ++t) D[t] = t % 4 == 0 ? static_cast<double>(t % 5) - 2.0 : 0.0;
    std::vector<double> reference(G, 0.5), weights((m + 1) * n, 1.0 / 3.0);
    Mesh mesh;
    // Here P = 9, G = 27 and R = 24. The mesh keeps bare pointers into the vectors above, which
    // must stay alive and unresized through every build.
    mesh.n = n, mesh.N = N, mesh.m = m, mesh.P = P, mesh.G = G, mesh.R = N * m * n;
    mesh.state = state.data(), mesh.widths = widths.data(), mesh.basis_values = basis.data();
    mesh.basis_derivatives = D.data();
    MatrixDescription description;
    description.field_at_points = true;
    description.phase = Phase::reference;
    description.phase_reference = reference.data();
    description.phase_weights = weights.data();
    description.period_column = true;

    // Functions and output are made afresh for each run, so no held result or buffer carries over
    // and only the schedule differs.
    const auto build = [&](bool batch, std::int64_t batch_bytes) {
        Matrix matrix;
        ClosedFormFunctions functions(n);
        VectorOutput output(matrix);
        assemble(mesh, description, functions, 2.0, CallOptions{batch, batch_bytes}, output);
        return matrix;
    };
    const Matrix per_point = build(false, 0);
    ASSERT_EQ(per_point.rows, G + 1);
    ASSERT_EQ(per_point.columns, G + 1);
    const auto entries = static_cast<std::int64_t>(per_point.starts.back());
    EXPECT_LT(entries, per_point.capacity);  // room for every candidate, and the zeros dropped
    // The first bound, 1048576 bytes, is ample for every point of this small mesh; the second is
    // smaller than a single value, so it forces the shortest batches. Only the first knows all
    // values before the output is created, hence `exact`.
    const struct {
        const char* what;
        std::int64_t bytes;
        bool exact;
    } schedules[] = {{"one batch", std::int64_t{1} << 20, true}, {"a batch per interval", 1, false}};
    for (const auto& schedule : schedules) {
        SCOPED_TRACE(schedule.what);
        const Matrix batched = build(true, schedule.bytes);
        // Must hold before the loop: with equal starts, entry e lies in the same column of both
        // matrices, and both have `entries` entries to index.
        ASSERT_EQ(batched.starts, per_point.starts);
        if (schedule.exact) EXPECT_EQ(batched.capacity, entries);
        for (std::int64_t e = 0; e < entries; ++e) {
            ASSERT_EQ(batched.row_indices[e], per_point.row_indices[e]) << e;
            // Compares bits, since == would take -0.0 and 0.0 for equal.
            ASSERT_EQ(std::memcmp(&batched.values[e], &per_point.values[e], sizeof(double)), 0) << e;
            // Column G = 27 is the last one, so entries from starts[G] on belong to it and may be
            // zero.
            ASSERT_TRUE(batched.values[e] != 0.0 || e >= per_point.starts[G]) << e;  // no state-column zero kept
        }
    }
}

}  // namespace
}  // namespace colljac
