// colljac_bench: every plug-in file called through the stand-in host, side
// by side with triplet assembly (Eigen, counting sort) and with the store
// loop that writes the same bytes, on the same entries, into new and into
// resident memory. Times are of the assembly alone: releasing the matrix is
// outside the timed region for every method.
//
// Names: <plug-in>/<n>x<N>x<m>/<method>/<pages>, method one of
//   plugin    the plug-in file, one call through the stand-in host
//   create    the stand-in making an empty output of the same size (its
//             share of a plug-in call)
//   store     the store loop
//   csort     counting sort of the row-ordered triplets
//   eigen     Eigen::SparseMatrix::setFromTriplets of the same triplets
//   hostcalls the plug-in's host calls alone, made the same number of times
// and pages "fresh" (a new output's pages are faulted in) or "touched" (the
// output lands in memory the process has already written); see memory.h.
#include "baselines.h"
#include "memory.h"
#include "problem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace colljac_bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point begin, Clock::time_point end) {
    return std::chrono::duration<double>(end - begin).count();
}

const standin::Plugin& plugin(Kind kind) {
    static std::map<Kind, std::unique_ptr<standin::Plugin>> loaded;
    std::unique_ptr<standin::Plugin>& slot = loaded[kind];
    if (!slot) slot = std::make_unique<standin::Plugin>(plugin_path(kind));
    return *slot;
}

const char* const host_functions[] = {"feval", "cjac", "cjacp", "cjacbr"};

// One plug-in's call for one size, and its matrix. Benchmarks run in the
// order they are registered, all of one (plug-in, size) together, so one
// data set is alive at a time.
struct Dataset {
    Kind kind;
    Size size;
    std::unique_ptr<Call> call;
    standin::Sparse matrix;
    std::int64_t entries = 0;       // stored entries
    double output_bytes = 0;        // values, row indices and column starts
    double scratch_bytes = 0;       // one interval's scratch of the walk
    std::map<std::string, std::size_t> host_calls;
    std::size_t host_call_total = 0;
    std::vector<Triplet> triplets;  // built on first use
};

std::unique_ptr<Dataset> current;

Dataset& dataset(Kind kind, Size size) {
    if (current && current->kind == kind && current->size.n == size.n && current->size.N == size.N &&
        current->size.m == size.m)
        return *current;
    current.reset();
    auto d = std::make_unique<Dataset>();
    d->kind = kind;
    d->size = size;
    register_host_functions(size.n);
    d->call = std::make_unique<Call>(kind, size);
    standin::reset_host_call_counts();
    standin::CallResult result = plugin(kind).call(d->call->inputs());
    if (!result.ok) throw std::runtime_error(std::string(name(kind)) + " failed: " + result.error_id + ": " + result.error_message);
    for (const char* function : host_functions) {
        d->host_calls[function] = standin::host_call_count(function);
        d->host_call_total += standin::host_call_count(function);
    }
    d->matrix = standin::read_sparse(result.outputs[0].get());
    d->entries = static_cast<std::int64_t>(d->matrix.i.size());
    d->output_bytes = 16.0 * d->entries + 8.0 * (d->matrix.columns + 1);
    // S = D / h (a full block), the point Jacobians, one block column, the
    // held-back columns of the shared mesh point, f and ∂f/∂p at the points.
    const Size mesh = mesh_of(kind, size);
    const double mn = double(mesh.m) * mesh.n, columns = double(mesh.m + 1) * mesh.n;
    d->scratch_bytes = 8.0 * (mn * columns + mesh.m * double(mesh.n) * mesh.n + mn + mesh.n * mn + 3 * mn);
    current = std::move(d);
    return *current;
}

void set_counters(benchmark::State& state, const Dataset& d, double total_seconds) {
    const double per_call = total_seconds / static_cast<double>(state.iterations());
    state.counters["entries"] = double(d.entries);
    state.counters["ns_per_entry"] = per_call * 1e9 / double(d.entries);
    state.counters["GB_per_s"] = d.output_bytes / per_call * 1e-9;
}

// ---- the plug-in and the stand-in's share --------------------------------------

void run_plugin(benchmark::State& state, Kind kind, Size size, Pages pages) {
    Dataset& d = dataset(kind, size);
    const standin::Plugin& file = plugin(kind);
    use_pages(pages);
    if (pages == Pages::touched) file.call(d.call->inputs());  // the output's block is resident from now on
    double total = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        if (pages == Pages::fresh) release_free_pages();
        const std::size_t base = live_bytes();
        reset_peak();
        const auto begin = Clock::now();
        standin::CallResult result = file.call(d.call->inputs());
        const auto end = Clock::now();
        peak = std::max(peak, peak_bytes() - base);
        if (!result.ok) {
            state.SkipWithError(result.error_id.c_str());
            break;
        }
        state.SetIterationTime(seconds(begin, end));
        total += seconds(begin, end);
    }
    set_counters(state, d, total);
    state.counters["peak_MB"] = double(peak) * 1e-6;
    state.counters["output_MB"] = d.output_bytes * 1e-6;
    state.counters["scratch_MB"] = d.scratch_bytes * 1e-6;
    state.counters["host_calls"] = double(d.host_call_total);
}

void run_create(benchmark::State& state, Kind kind, Size size, Pages pages) {
    Dataset& d = dataset(kind, size);
    use_pages(pages);
    auto make = [&] { return mxCreateSparse_730(d.matrix.rows, d.matrix.columns, d.matrix.capacity, mxREAL); };
    if (pages == Pages::touched) mxDestroyArray(make());
    double total = 0;
    for (auto _ : state) {
        if (pages == Pages::fresh) release_free_pages();
        const auto begin = Clock::now();
        mxArray* output = make();
        const auto end = Clock::now();
        mxDestroyArray(output);
        state.SetIterationTime(seconds(begin, end));
        total += seconds(begin, end);
    }
    set_counters(state, d, total);
}

void run_host_calls(benchmark::State& state, Kind kind, Size size) {
    Dataset& d = dataset(kind, size);
    use_pages(Pages::touched);
    const std::size_t n = static_cast<std::size_t>(size.n);
    std::vector<double> copy(n * n + 8 * n);
    auto one_round = [&] {
        for (const char* function : host_functions) {
            const std::size_t count = d.host_calls[function];
            if (count == 0) continue;
            const std::vector<mxArray*>& arguments = d.call->arguments(function);
            auto** argv = const_cast<mxArray**>(arguments.data());
            for (std::size_t c = 0; c < count; ++c) {
                mxArray* result = nullptr;
                mexCallMATLABWithObject(1, &result, static_cast<int>(arguments.size()), argv, function);
                std::memcpy(copy.data(), mxGetPr(result), sizeof(double) * mxGetNumberOfElements(result));
                mxDestroyArray(result);
            }
        }
    };
    one_round();
    double total = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        one_round();
        const auto end = Clock::now();
        state.SetIterationTime(seconds(begin, end));
        total += seconds(begin, end);
    }
    set_counters(state, d, total);
    state.counters["host_calls"] = double(d.host_call_total);
    state.counters["ns_per_host_call"] = total / double(state.iterations()) * 1e9 / double(d.host_call_total);
}

// ---- the physical limit -----------------------------------------------------------

void run_store(benchmark::State& state, Kind kind, Size size, Pages pages) {
    Dataset& d = dataset(kind, size);
    use_pages(pages);
    const auto columns = static_cast<std::int64_t>(d.matrix.columns);
    const std::int64_t* layout = d.matrix.p.data();
    std::optional<Arrays> resident;
    if (pages == Pages::touched) {
        resident.emplace(d.entries, columns);
        store(layout, columns, resident->p(), resident->i(), resident->x());
    }
    double total = 0;
    for (auto _ : state) {
        if (pages == Pages::fresh) {
            release_free_pages();
            const auto begin = Clock::now();
            Arrays arrays(d.entries, columns);
            store(layout, columns, arrays.p(), arrays.i(), arrays.x());
            benchmark::DoNotOptimize(arrays.x());
            const auto end = Clock::now();
            state.SetIterationTime(seconds(begin, end));
            total += seconds(begin, end);
        } else {
            const auto begin = Clock::now();
            store(layout, columns, resident->p(), resident->i(), resident->x());
            benchmark::DoNotOptimize(resident->x());
            benchmark::ClobberMemory();
            const auto end = Clock::now();
            state.SetIterationTime(seconds(begin, end));
            total += seconds(begin, end);
        }
    }
    set_counters(state, d, total);
}

// ---- triplets -------------------------------------------------------------------

const std::vector<Triplet>& triplets(Dataset& d) {
    if (d.triplets.empty()) d.triplets = triplets_by_row(d.matrix);
    return d.triplets;
}

void run_counting_sort(benchmark::State& state, Kind kind, Size size, Pages pages) {
    Dataset& d = dataset(kind, size);
    const std::vector<Triplet>& t = triplets(d);
    use_pages(pages);
    const auto columns = static_cast<std::int64_t>(d.matrix.columns);
    std::optional<Arrays> resident;
    std::vector<std::int64_t> next(columns + 1);
    if (pages == Pages::touched) {
        resident.emplace(d.entries, columns);
        counting_sort(t, columns, resident->p(), resident->i(), resident->x(), next.data());
    }
    double total = 0;
    bool same = true;
    for (auto _ : state) {
        if (pages == Pages::fresh) {
            release_free_pages();
            const auto begin = Clock::now();
            Arrays arrays(d.entries, columns);
            counting_sort(t, columns, arrays.p(), arrays.i(), arrays.x(), next.data());
            const auto end = Clock::now();
            same = same && same_entries(d.matrix, arrays.p(), arrays.i(), arrays.x());
            state.SetIterationTime(seconds(begin, end));
            total += seconds(begin, end);
        } else {
            const auto begin = Clock::now();
            counting_sort(t, columns, resident->p(), resident->i(), resident->x(), next.data());
            benchmark::ClobberMemory();
            const auto end = Clock::now();
            state.SetIterationTime(seconds(begin, end));
            total += seconds(begin, end);
        }
    }
    if (resident) same = same_entries(d.matrix, resident->p(), resident->i(), resident->x());
    if (!same) state.SkipWithError("the counting sort does not reproduce the plug-in's matrix");
    set_counters(state, d, total);
}

void run_eigen(benchmark::State& state, Kind kind, Size size, Pages pages) {
    Dataset& d = dataset(kind, size);
    const std::vector<Triplet>& t = triplets(d);
    use_pages(pages);
    const auto rows = static_cast<std::int64_t>(d.matrix.rows);
    const auto columns = static_cast<std::int64_t>(d.matrix.columns);
    if (pages == Pages::touched) {
        EigenMatrix warm(rows, columns);
        warm.setFromTriplets(t.begin(), t.end());
    }
    double total = 0;
    bool same = true;
    for (auto _ : state) {
        if (pages == Pages::fresh) release_free_pages();
        std::optional<EigenMatrix> matrix;
        const auto begin = Clock::now();
        matrix.emplace(rows, columns);
        matrix->setFromTriplets(t.begin(), t.end());
        const auto end = Clock::now();
        same = same && matrix->isCompressed() &&
               same_entries(d.matrix, matrix->outerIndexPtr(), matrix->innerIndexPtr(), matrix->valuePtr());
        state.SetIterationTime(seconds(begin, end));
        total += seconds(begin, end);
    }
    if (!same) state.SkipWithError("setFromTriplets does not reproduce the plug-in's matrix");
    set_counters(state, d, total);
}

// ---- registration -----------------------------------------------------------------

const Size sizes[] = {{2, 100, 4}, {10, 100, 4}, {10, 1000, 4}, {50, 200, 4}, {100, 100, 5}, {4, 10000, 4}};
// For the time per entry across N, cyclemat only.
const Size scaling_sizes[] = {{4, 100, 4}, {4, 1000, 4}, {10, 10000, 4}};

template <class Function>
void add(const std::string& name, Function function) {
    benchmark::RegisterBenchmark(name.c_str(), function)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

void register_all() {
    for (const Size& size : sizes)
        for (Kind kind : kinds) {
            const std::string prefix = std::string(name(kind)) + "/" + label(size) + "/";
            for (Pages pages : {Pages::fresh, Pages::touched}) {
                const std::string suffix = std::string("/") + name(pages);
                add(prefix + "plugin" + suffix, [=](benchmark::State& s) { run_plugin(s, kind, size, pages); });
                add(prefix + "create" + suffix, [=](benchmark::State& s) { run_create(s, kind, size, pages); });
                add(prefix + "store" + suffix, [=](benchmark::State& s) { run_store(s, kind, size, pages); });
                add(prefix + "csort" + suffix, [=](benchmark::State& s) { run_counting_sort(s, kind, size, pages); });
                add(prefix + "eigen" + suffix, [=](benchmark::State& s) { run_eigen(s, kind, size, pages); });
            }
            add(prefix + "hostcalls/touched", [=](benchmark::State& s) { run_host_calls(s, kind, size); });
        }
    for (const Size& size : scaling_sizes) {
        const Kind kind = Kind::cyclemat;
        const std::string prefix = std::string(name(kind)) + "/" + label(size) + "/";
        for (Pages pages : {Pages::fresh, Pages::touched}) {
            const std::string suffix = std::string("/") + name(pages);
            add(prefix + "plugin" + suffix, [=](benchmark::State& s) { run_plugin(s, kind, size, pages); });
            add(prefix + "store" + suffix, [=](benchmark::State& s) { run_store(s, kind, size, pages); });
        }
        add(prefix + "hostcalls/touched", [=](benchmark::State& s) { run_host_calls(s, kind, size); });
    }
}

}  // namespace
}  // namespace colljac_bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    colljac_bench::register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    colljac_bench::current.reset();
    return 0;
}
