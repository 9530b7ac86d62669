// The column emission on its own: the one ±0 rule, the runs the writer
// takes, the block columns in each form the block can pick, and the
// canonical-order check of sparse arrays. Every form must give the same
// entries, bit for bit; a form that lost a NaN, kept a −0 or misnumbered a
// row would show here without a plug-in file.
#include "core/block_kernels.h"
#include "core/column_writer.h"
#include "core/interval_block.h"
#include "core/mesh.h"
#include "core/output.h"
#include "core/point_schedules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace colljac {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double tiny = std::numeric_limits<double>::denorm_min();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(KeptValue, DropsBothZerosOnly) {
    const struct {
        double value;
        std::int64_t kept;
    } cases[] = {{0.0, 0}, {-0.0, 0}, {nan, 1}, {-nan, 1}, {tiny, 1}, {-tiny, 1}, {1.0, 1},
                 {-std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) EXPECT_EQ(is_kept(c.value), c.kept) << c.value;
}

// A run with zeros of both signs, NaN and subnormals between values.
std::vector<double> mixed_run() { return {1.0, 0.0, -0.0, nan, tiny, 0.0, -2.5, -0.0, 3.0, 0.0, -tiny}; }

TEST(KeptRun, SameEntriesWithAndWithoutRoomForTheZeros) {
    const std::vector<double> values = mixed_run();
    const auto count = static_cast<std::int64_t>(values.size());
    const std::int64_t row0 = 40;
    // Room for every value (copied, then compacted) and room for the kept
    // ones alone (judged first).
    for (std::int64_t room : {count, std::int64_t{6}}) {
        SCOPED_TRACE(room);
        std::vector<double> out(count, 99.0);
        std::vector<Index> rows(count, 0);
        const std::int64_t kept = kept_run(values.data(), count, row0, out.data(), rows.data(), room);
        std::int64_t t = 0;
        for (std::int64_t r = 0; r < count; ++r) {
            if (!is_kept(values[r])) continue;
            ASSERT_LT(t, kept);
            EXPECT_TRUE(same_bits(out[t], values[r])) << r;
            EXPECT_EQ(static_cast<std::int64_t>(rows[t]), row0 + r);
            ++t;
        }
        EXPECT_EQ(kept, t);
        EXPECT_EQ(kept, 6);
    }
}

TEST(ColumnWriter, RunsAndFixedEntriesInFinalOrder) {
    std::vector<double> values(32);
    std::vector<Index> rows(32);
    std::vector<Index> starts(3);
    ColumnWriter out(OutputArrays{values.data(), rows.data(), starts.data(), 32});
    const std::vector<double> run = mixed_run();
    append_kept(out, 0, run.data(), static_cast<std::int64_t>(run.size()));
    out.append(20, 0.0);  // a fixed entry is stored whatever its value
    out.close_column();
    const double carried[] = {5.0, -1.0};
    const Index local[] = {1, 4};
    append_offset(out, 10, carried, local, 2);
    out.close_column();
    EXPECT_EQ(out.columns_closed(), 2);
    EXPECT_EQ(static_cast<std::int64_t>(starts[1]), 7);
    EXPECT_EQ(static_cast<std::int64_t>(starts[2]), 9);
    const std::int64_t expected_rows[] = {0, 3, 4, 6, 8, 10, 20, 11, 14};
    for (int e = 0; e < 9; ++e) EXPECT_EQ(static_cast<std::int64_t>(rows[e]), expected_rows[e]) << e;
    EXPECT_TRUE(std::isnan(values[1]));
    EXPECT_TRUE(same_bits(values[6], 0.0));
    EXPECT_EQ(values[8], -1.0);
}

// The block formula's kernels: the four-at-a-time kept kernel (where the
// processor has it) writes exactly what every row computed and then
// compacted does, zeros of both signs and NaN among the values.
TEST(BlockKernels, KeptKernelIsTheRawLoopCompacted) {
    const std::int64_t count = 23;  // not a multiple of four: the scalar tail too
    std::vector<double> S(count), W(count), J(count);
    for (std::int64_t r = 0; r < count; ++r) {
        S[r] = r % 3 == 0 ? 0.0 : 0.25 * static_cast<double>(r) - 2.0;
        W[r] = r % 5 == 0 ? 0.0 : 1.0 / static_cast<double>(r + 1);
        J[r] = r % 4 == 1 ? -0.0 : static_cast<double>(r % 7) - 3.0;
    }
    J[7] = nan;
    S[9] = W[9] * J[9] * 2.0;  // an exact cancellation: S − (W·J)·T = 0
    const double* const forms[] = {S.data(), nullptr};  // S whole, S +0 throughout
    for (const double* s : forms) {
        std::vector<double> raw(count), kept(count);
        std::vector<Index> raw_rows(count), kept_rows(count);
        const std::int64_t zeros =
            s ? block_run<true>(s, W.data(), J.data(), 2.0, raw.data(), raw_rows.data(), 100, count)
              : block_run_zero<true>(W.data(), J.data(), 2.0, raw.data(), raw_rows.data(), 100, count);
        const std::int64_t raw_kept = drop_zeros(raw.data(), raw_rows.data(), 100, count, zeros);
        EXPECT_LT(raw_kept, count);
        const std::int64_t fast = block_run_kept(s, W.data(), J.data(), 2.0, kept.data(), kept_rows.data(), 100, count);
        if (fast < 0) GTEST_SKIP() << "no four-at-a-time kernel on this processor";
        ASSERT_EQ(fast, raw_kept);
        for (std::int64_t t = 0; t < fast; ++t) {
            EXPECT_TRUE(same_bits(kept[t], raw[t])) << t;
            EXPECT_EQ(kept_rows[t], raw_rows[t]) << t;
        }
    }
}

TEST(CheckCanonical, NamesTheFirstFault) {
    using Fault = SparseCheck::Fault;
    const double values[4] = {1.0, 2.0, 3.0, 4.0};
    struct Case {
        const char* what;
        std::vector<Index> starts;
        std::vector<Index> rows;
        std::int64_t capacity;
        Fault fault;
    };
    const Case cases[] = {
        {"canonical", {0, 2, 2, 4}, {0, 2, 1, 2}, 4, Fault::none},
        {"first start not 0", {1, 2, 2, 4}, {0, 2, 1, 2}, 4, Fault::first_start},
        {"decreasing starts", {0, 3, 2, 4}, {0, 1, 2, 2}, 4, Fault::starts},
        {"past the capacity", {0, 2, 2, 4}, {0, 2, 1, 2}, 3, Fault::starts},
        {"repeated row", {0, 2, 2, 4}, {1, 1, 1, 2}, 4, Fault::row_order},
        {"descending rows", {0, 2, 2, 4}, {2, 0, 1, 2}, 4, Fault::row_order},
        {"row past the last", {0, 2, 2, 4}, {0, 3, 1, 2}, 4, Fault::row_order},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SparseColumns sparse{c.starts.data(), c.rows.data(), values};
        EXPECT_EQ(check_canonical(sparse, 3, 3, c.capacity).fault, c.fault);
    }
    const Index starts[4] = {0, 0, 1, 1};
    EXPECT_EQ(check_canonical(SparseColumns{nullptr, nullptr, nullptr}, 3, 3, 4).fault, Fault::no_starts);
    EXPECT_EQ(check_canonical(SparseColumns{starts, nullptr, values}, 3, 3, 4).fault, Fault::no_data);
    const SparseCheck at = check_canonical(SparseColumns{(const Index[]){0, 1, 3}, (const Index[]){0, 2, 1}, values}, 3, 2, 3);
    EXPECT_EQ(at.fault, Fault::row_order);
    EXPECT_EQ(at.row, 1);
    EXPECT_EQ(at.column, 1);
}

// Jacobians made up per point, with zeros of both signs, for the block.
class MadeUpFunctions final : public SystemFunctions {
public:
    explicit MadeUpFunctions(std::int64_t n) : n_(n), state_(n) {}
    FunctionsOffered offered() const override { return {}; }
    ParameterDerivative derivative() const override { return ParameterDerivative::none; }
    std::int64_t derivative_count() const override { return 0; }
    double* state() override { return state_.data(); }
    void field(double*) override {}
    void jacobian(double* out, std::int64_t stride) override {
        ++calls_;
        for (std::int64_t k = 0; k < n_; ++k)
            for (std::int64_t l = 0; l < n_; ++l) {
                const std::int64_t t = calls_ + 3 * k + l;
                out[k * stride + l] = t % 4 == 0 ? 0.0 : t % 4 == 1 ? -0.0 : state_[l] * static_cast<double>(t % 5);
            }
    }
    void parameter_derivative(double*, std::int64_t) override {}
    void hold(std::int64_t) override {}
    double* open_points(std::int64_t, std::int64_t, bool) override { return state_.data(); }
    PointValues call_points(std::int64_t, std::int64_t, bool, bool, bool) override { return {}; }

private:
    std::int64_t n_;
    std::vector<double> state_;
    std::int64_t calls_ = 0;
};

// A block column written with room for every row (the kept or raw form)
// and with room for its kept values alone (the scratch column) holds the
// same entries, as many as kept_count says, for S held whole and by
// non-zeros.
TEST(IntervalBlock, EveryFormWritesTheSameColumn) {
    const std::int64_t n = 3, m = 2, N = 2;
    const std::int64_t rows = m * n, columns = (m + 1) * n;
    std::vector<double> state((N * m + 1) * n), widths = {0.5, 0.25};
    for (std::size_t g = 0; g < state.size(); ++g) state[g] = 0.5 + 0.125 * static_cast<double>(g);
    const std::vector<double> basis = {0.6, 0.5, -0.1, -0.2, 0.5, 0.7};  // (m + 1) × m
    for (bool mostly_zeros : {false, true}) {
        SCOPED_TRACE(mostly_zeros ? "S by non-zeros" : "S whole");
        std::vector<double> D(rows * columns, 0.0);
        for (std::int64_t t = 0; t < rows * columns; ++t)
            if (!mostly_zeros || t % 7 == 0) D[t] = static_cast<double>(t % 9) - 4.0;
        Mesh mesh;
        mesh.n = n, mesh.N = N, mesh.m = m, mesh.P = N * m + 1, mesh.G = mesh.P * n, mesh.R = N * m * n;
        mesh.state = state.data(), mesh.widths = widths.data(), mesh.basis_values = basis.data();
        mesh.basis_derivatives = D.data();
        MadeUpFunctions functions(n);
        IntervalPoints points(mesh, functions, false);
        IntervalBlock block(mesh, points, 1.5);
        for (std::int64_t i = 0; i < N; ++i) {
            points.evaluate(i);
            block.start(i);
            for (std::int64_t j = 0; j <= m; ++j)
                for (std::int64_t k = 0; k < n; ++k) {
                    std::vector<double> wide(rows), narrow(rows);
                    std::vector<Index> wide_rows(rows), narrow_rows(rows);
                    const std::int64_t a = block.write_column(j, k, 7, wide.data(), wide_rows.data(), rows);
                    const std::int64_t b = block.write_column(j, k, 7, narrow.data(), narrow_rows.data(), rows - 1);
                    ASSERT_EQ(a, b);
                    EXPECT_EQ(a, block.kept_count(j, k));
                    for (std::int64_t t = 0; t < a; ++t) {
                        EXPECT_TRUE(is_kept(wide[t]));
                        EXPECT_TRUE(same_bits(wide[t], narrow[t]));
                        EXPECT_EQ(wide_rows[t], narrow_rows[t]);
                        if (t > 0) EXPECT_LT(wide_rows[t - 1], wide_rows[t]);
                    }
                }
        }
    }
}

}  // namespace
}  // namespace colljac
