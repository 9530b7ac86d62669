// sparse_bench: cost of a large sparse system. cyclemat through the
// stand-in host for a reaction–diffusion-like field on a 1-D grid (each f_l
// coupled to x_(l−1), x_l, x_(l+1): a tridiagonal Jacobian), N = 20, m = 4,
// n = 10², 10³, 10⁴, with basis_derivatives and the "cjac" results sparse.
// Per size: the best time of the call, its time per output entry, the store
// loop's time per entry on the same column layout, and the call's peak of
// live bytes against output + host results + D.
//
//     sparse_bench                 the scaling table
//     sparse_bench zeros <n> <z> [m]  one dense call (dense D and results)
//                                  at n with every z-th Jacobian value 0
//                                  (z = 0: none), for instruction counts per
//                                  stored entry under callgrind
//     sparse_bench forms <n> <m>   the call's time per entry with a dense D
//                                  and dense results (the whole and the
//                                  non-zeros forms of S), for the threshold
#include "baselines.h"
#include "memory.h"

#include "core/record_fields.h"
#include "standin/standin.h"
#include "support/collocation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace colljac_bench {
namespace {

namespace field = colljac::field;
using Clock = std::chrono::steady_clock;

struct Setup {
    int n = 100;
    int N = 20;
    int m = 4;
    bool sparse_D = true;
    bool sparse_results = true;
    // Has an effect only when sparse_results is false, because the sparse branch of cjac does not
    // read it.
    int zero_every = 0;  // dense results: every z-th Jacobian value 0
};

// f_l = x_(l−1) − 2·x_l + x_(l+1) + p·x_l − x_l³ (zero outside the grid).
struct Grid {
    Setup setup;
    // Runs on across points and across calls of cjac on the same Grid, so the pattern of zeros
    // does not restart: with zero_every = 3 the values 3, 6, 9 and so on of the whole sequence
    // become 0. It is not advanced when zero_every is 0.
    long jacobian_values = 0;

    mxArray* feval(const mxArray* x_array, const mxArray* p_array) const {
        const std::size_t n = mxGetM(x_array), points = mxGetN(x_array);
        const double* x = mxGetPr(x_array);
        const double p = mxGetPr(p_array)[0];
        mxArray* out = mxCreateDoubleMatrix_730(n, points, mxREAL);
        double* f = mxGetPr(out);
        for (std::size_t t = 0; t < points; ++t)
            for (std::size_t l = 0; l < n; ++l) {
                const double* y = x + t * n;
                // The grid ends have no outer neighbour. The tests supply 0 there and also keep
                // the reads inside this point's column, which would otherwise reach into the next
                // or previous state.
                const double left = l > 0 ? y[l - 1] : 0.0, right = l + 1 < n ? y[l + 1] : 0.0;
                f[t * n + l] = left - 2.0 * y[l] + right + p * y[l] - y[l] * y[l] * y[l];
            }
        return out;
    }
    mxArray* cjac(const mxArray* x_array) {
        const std::size_t n = mxGetM(x_array), points = mxGetN(x_array);
        const double* x = mxGetPr(x_array);
        // This comes to −1.5 − 3·x², for example −2.25 at x = 0.5. It is negative for any real x,
        // so the diagonal brings no zeros into either form of the result.
        const auto diagonal = [&](std::size_t t, std::size_t l) { return -2.0 + 0.5 - 3.0 * x[t * n + l] * x[t * n + l]; };
        if (!setup.sparse_results) {
            mxArray* out = mxCreateDoubleMatrix_730(n, n * points, mxREAL);
            double* J = mxGetPr(out);
            for (std::size_t t = 0; t < points; ++t)
                for (std::size_t k = 0; k < n; ++k)
                    for (std::size_t l = 0; l < n; ++l) {
                        // Outside the three diagonals the value runs from 0.1 to 0.16 instead of
                        // being 0, so the dense matrix is full and its zeros come from zero_every
                        // alone.
                        double value = l == k ? diagonal(t, l) : 0.1 + 0.01 * static_cast<double>((l + 3 * k) % 7);
                        if (l + 1 == k || l == k + 1) value = 1.0;
                        // This comes after the other assignments so that the diagonal and its
                        // neighbours can be zeroed too.
                        if (setup.zero_every > 0 && ++jacobian_values % setup.zero_every == 0) value = 0.0;
                        J[(t * n + k) * n + l] = value;
                    }
            return out;
        }
        const std::size_t columns = n * points;
        // Three entries per column is an upper bound: the first and last column of each point lack
        // a neighbour, so a point with n = 100 uses 298 of its 300 places.
        mxArray* out = mxCreateSparse_730(n, columns, 3 * columns, mxREAL);
        mwIndex* jc = mxGetJc_730(out);
        mwIndex* ir = mxGetIr_730(out);
        double* v = mxGetPr(out);
        std::size_t e = 0;
        for (std::size_t t = 0; t < points; ++t)
            for (std::size_t k = 0; k < n; ++k) {
                // The column start is noted before any entry of the column is written. The entries
                // then follow in rising row order, k − 1, k, k + 1, as the compressed column
                // format requires.
                jc[t * n + k] = e;
                // The comma operator orders the two writes: the row index goes to place e first,
                // and the value's e++ moves on only afterwards.
                if (k > 0) ir[e] = k - 1, v[e++] = 1.0;
                ir[e] = k, v[e++] = diagonal(t, k);
                if (k + 1 < n) ir[e] = k + 1, v[e++] = 1.0;
            }
        // The closing entry holds the total count, which also marks the end of the last column.
        jc[columns] = e;
        return out;
    }
    mxArray* cjacp(const mxArray* x_array) const {
        const std::size_t n = mxGetM(x_array), points = mxGetN(x_array);
        mxArray* out = mxCreateDoubleMatrix_730(n, points, mxREAL);
        // The parameter enters f_l only as p·x_l, so the derivative is the state itself and a copy
        // is enough.
        std::memcpy(mxGetPr(out), mxGetPr(x_array), sizeof(double) * n * points);
        return out;
    }
};

// The inputs of one cyclemat call.
struct Inputs {
    // Must live as long as inputs is used, since inputs holds plain pointers to these arrays.
    std::vector<standin::ArrayPtr> owned;
    std::vector<const mxArray*> inputs;
    std::size_t host_result_bytes = 0;  // every host result of the call, as the stand-in holds it
    std::size_t D_bytes = 0;
};

Inputs make_inputs(const Setup& s) {
    const int n = s.n, N = s.N, m = s.m;
    const std::size_t P = static_cast<std::size_t>(N) * m + 1, G = P * n;
    const std::vector<double> tau = colljac_test::gauss_points(m);
    const std::vector<double> nodes = colljac_test::mesh_points(m);
    const std::vector<double> weights = colljac_test::mesh_weights(m);
    std::vector<double> basis_values((m + 1) * m);
    // Column c holds the m + 1 values at tau[c], one per node j.
    for (int c = 0; c < m; ++c)
        for (int j = 0; j <= m; ++j) basis_values[c * (m + 1) + j] = colljac_test::lagrange(nodes, j, tau[c]);
    std::vector<double> phase_weights(static_cast<std::size_t>(m + 1) * n);
    // Each node's weight is repeated n times, once per state component.
    for (int j = 0; j <= m; ++j)
        for (int k = 0; k < n; ++k) phase_weights[j * n + k] = weights[j];
    std::vector<double> widths(N);
    for (int i = 0; i < N; ++i) widths[i] = (1.0 + 0.3 * std::sin(1.0 + i)) / N;
    std::vector<double> state(G), reference(G);
    for (std::size_t g = 0; g < G; ++g) {
        state[g] = 0.5 * std::sin(0.37 * static_cast<double>(g));
        reference[g] = std::cos(0.21 * static_cast<double>(g));
    }

    Inputs in;
    standin::ArrayPtr record = standin::structure(field::record_field_count);
    auto set = [&](colljac::RecordField f, standin::ArrayPtr value) { standin::set_field(record.get(), f.number, std::move(value)); };
    set(field::dim, standin::scalar(n));
    set(field::active_params, standin::scalar(1));
    set(field::mesh_intervals, standin::scalar(N));
    set(field::colloc_points, standin::scalar(m));
    set(field::time_points, standin::scalar(static_cast<double>(P)));
    set(field::coord_count, standin::scalar(static_cast<double>(G)));
    set(field::interval_widths, standin::column(widths));
    set(field::ref_derivative, standin::column(reference));
    set(field::basis_values, standin::matrix(m + 1, m, basis_values));
    set(field::stored_period, standin::scalar(2.0));
    set(field::phase_weights, standin::column(phase_weights));
    // D(c·n + l, j·n + k) = δ_lk · L_j'(τ_c).
    const std::size_t rows = static_cast<std::size_t>(m) * n, columns = static_cast<std::size_t>(m + 1) * n;
    // Each column of D has only m entries that are not structurally zero. For n = 100, m = 4 that
    // is 2000 entries in 500 columns, against 200000 in the dense form; at n = 10000 the dense
    // array would take 16 GB.
    if (s.sparse_D) {
        std::vector<std::int64_t> p = {0}, i;
        std::vector<double> x;
        for (int j = 0; j <= m; ++j)
            for (int k = 0; k < n; ++k) {
                // Going through c in rising order gives rising row numbers c·n + k within the
                // column.
                for (int c = 0; c < m; ++c) {
                    i.push_back(static_cast<std::int64_t>(c) * n + k);
                    x.push_back(colljac_test::lagrange_derivative(nodes, j, tau[c]));
                }
                p.push_back(static_cast<std::int64_t>(x.size()));
            }
        // An entry takes 8 bytes for its row and 8 for its value, and a column start takes 8: 2000
        // · 16 + 501 · 8 = 36008 bytes for n = 100, m = 4.
        in.D_bytes = x.size() * 16 + p.size() * 8;
        set(field::basis_derivatives, standin::sparse_matrix(rows, columns, p, i, x));
    } else {
        std::vector<double> D(rows * columns);
        for (int j = 0; j <= m; ++j)
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < m; ++c)
                    D[(static_cast<std::size_t>(j) * n + k) * rows + c * n + k] =
                        colljac_test::lagrange_derivative(nodes, j, tau[c]);
        in.D_bytes = D.size() * 8;
        set(field::basis_derivatives, standin::matrix(rows, columns, D));
    }
    const std::size_t points = static_cast<std::size_t>(N) * m;
    const std::size_t jacobian_bytes = s.sparse_results ? (3 * n * 16 + (n + 1) * 8) : n * n * 8;
    // Each point has one Jacobian and two dense columns of n values, from "feval" and "cjacp". A
    // sparse Jacobian counts with its reserved 3·n entries: for n = 100 that is 5608 + 1600 = 7208
    // bytes per point, or 576640 for the 80 points.
    in.host_result_bytes = points * (jacobian_bytes + 2 * n * 8);

    // The plug-in tells its inputs apart by position, so the order of these lines is part of the
    // call.
    in.owned.push_back(standin::opaque("system"));
    in.owned.push_back(standin::column(state));
    in.owned.push_back(standin::column({0.3}));
    in.owned.push_back(standin::scalar(2.0));
    in.owned.push_back(standin::empty());
    in.owned.push_back(standin::empty());
    in.owned.push_back(std::move(record));
    in.owned.push_back(standin::opaque("param_list"));
    in.owned.push_back(standin::opaque("jacobian"));
    in.owned.push_back(standin::empty());
    in.owned.push_back(standin::opaque("param_jacobian"));
    for (const standin::ArrayPtr& a : in.owned) in.inputs.push_back(a.get());
    return in;
}

// The functions keep a reference to grid, so it must stay alive until they are cleared or
// replaced. Argument 2 is the state and argument 3 the first parameter.
void register_grid(Grid& grid) {
    standin::register_function("feval", [&grid](int, mxArray* plhs[], int, mxArray* const prhs[]) {
        plhs[0] = grid.feval(prhs[2], prhs[3]);
    });
    standin::register_function("cjac", [&grid](int, mxArray* plhs[], int, mxArray* const prhs[]) {
        plhs[0] = grid.cjac(prhs[2]);
    });
    standin::register_function("cjacp", [&grid](int, mxArray* plhs[], int, mxArray* const prhs[]) {
        plhs[0] = grid.cjacp(prhs[2]);
    });
}

double seconds_since(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

struct Measured {
    // Starts far above any real time, so the first repetition replaces it. store_seconds keeps
    // this value when the store loop is not run.
    double seconds = 1e300;
    double store_seconds = 1e300;
    std::size_t entries = 0;
    std::size_t output_bytes = 0;
    std::size_t peak = 0;
};

Measured measure(const standin::Plugin& plugin, const Setup& setup, int repetitions, bool with_store) {
    Grid grid{setup};
    register_grid(grid);
    const Inputs in = make_inputs(setup);
    Measured result;
    for (int r = 0; r < repetitions; ++r) {
        // The inputs are already allocated here, so subtracting this base leaves what the call
        // itself adds. reset_peak has to follow directly, or an earlier, higher peak would be
        // reported.
        const std::size_t base = live_bytes();
        reset_peak();
        const Clock::time_point begin = Clock::now();
        standin::CallResult call = plugin.call(in.inputs, 1);
        const double took = seconds_since(begin);
        if (!call.ok) {
            std::fprintf(stderr, "%s: %s\n", call.error_id.c_str(), call.error_message.c_str());
            std::exit(1);
        }
        // The largest peak but the shortest time is kept over the repetitions: the peak is to be
        // held against a bound, while the minimum time is the one least disturbed by other work.
        result.peak = std::max(result.peak, peak_bytes() - base);
        result.seconds = std::min(result.seconds, took);
        const standin::Sparse matrix = standin::read_sparse(call.outputs[0].get());
        // The last column start equals the number of entries.
        result.entries = matrix.p.back();
        // Counted by capacity rather than by entries, since reserved but unused places take up
        // memory as well.
        result.output_bytes = matrix.capacity * 16 + matrix.p.size() * 8;
        if (with_store) {
            const auto columns = static_cast<std::int64_t>(matrix.columns);
            // Constructed before the clock starts, so that the time covers the store loop and not
            // the setting up of its arrays.
            Arrays arrays(static_cast<std::int64_t>(result.entries), columns);
            const Clock::time_point store_begin = Clock::now();
            store(matrix.p.data(), columns, arrays.p(), arrays.i(), arrays.x());
            result.store_seconds = std::min(result.store_seconds, seconds_since(store_begin));
        }
    }
    // The registered functions refer to the local grid, so they must be gone before it is
    // destroyed on return.
    standin::clear_functions();
    return result;
}

int scaling(const standin::Plugin& plugin) {
    std::printf("| n | entries | call ms | ns per entry | store ns per entry | ratio | peak MB | bound MB |\n");
    std::printf("|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (int n : {100, 1000, 10000}) {
        Setup setup;
        setup.n = n;
        const Measured r = measure(plugin, setup, n == 10000 ? 3 : 10, true);
        // measure keeps its inputs to itself, so they are built again here just for their byte
        // counts.
        const Inputs in = make_inputs(setup);
        const double per_entry = r.seconds / static_cast<double>(r.entries) * 1e9;
        const double store_per_entry = r.store_seconds / static_cast<double>(r.entries) * 1e9;
        const double bound = static_cast<double>(r.output_bytes + in.host_result_bytes + in.D_bytes);
        std::printf("| %d | %zu | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f |\n", n, r.entries, r.seconds * 1e3,
                    per_entry, store_per_entry, per_entry / store_per_entry, static_cast<double>(r.peak) * 1e-6,
                    bound * 1e-6);
    }
    return 0;
}

}  // namespace
}  // namespace colljac_bench

int main(int argc, char** argv) {
    using namespace colljac_bench;
    const standin::Plugin plugin(std::string(COLLJAC_MEX_DIR) + "/cyclemat.mexa64");
    const std::string mode = argc > 1 ? argv[1] : "scaling";
    if (mode == "scaling") return scaling(plugin);
    // The mode needs both n and z. With one missing, control falls through to the usage message
    // and exit status 2.
    if (mode == "zeros" && argc > 3) {
        Setup setup;
        setup.n = std::atoi(argv[2]);
        // Both forms are made dense, because zero_every works only on dense results.
        setup.sparse_D = false;
        setup.sparse_results = false;
        setup.zero_every = std::atoi(argv[3]);
        if (argc > 4) setup.m = std::atoi(argv[4]);
        // One repetition without the store loop, so that an instruction count is not mixed with
        // repeated calls or the baseline.
        const Measured r = measure(plugin, setup, 1, false);
        std::printf("entries %zu\n", r.entries);
        return 0;
    }
    if (mode == "forms" && argc > 3) {
        Setup setup;
        setup.n = std::atoi(argv[2]);
        setup.m = std::atoi(argv[3]);
        setup.sparse_D = false;
        setup.sparse_results = false;
        // The best of 20 repetitions is reported, and the store loop is left out because only the
        // call's own time per entry is printed.
        const Measured r = measure(plugin, setup, 20, false);
        std::printf("n %d m %d entries %zu ns per entry %.3f\n", setup.n, setup.m, r.entries,
                    r.seconds / static_cast<double>(r.entries) * 1e9);
        return 0;
    }
    std::fprintf(stderr, "usage: sparse_bench [scaling | zeros <n> <z> [m] | forms <n> <m>]\n");
    return 2;
}
