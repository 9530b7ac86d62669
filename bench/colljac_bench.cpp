// colljac_bench: every plug-in file called through the stand-in host, side
// by side with triplet assembly (Eigen, counting sort) and with the store
// loop that writes the same bytes, on the same entries, into new and into
// resident memory.
//
// One benchmark per plug-in, size and kind of memory:
//     <plug-in>/<n>x<N>x<m>/<pages>
// pages "fresh" (every new array's pages are faulted in, as a host's new
// output is) or "touched" (arrays land in memory the process has already
// written); see memory.h. Each iteration is a round that runs, back to back,
//   plugin    the plug-in file, one call through the stand-in host
//   create    the stand-in making an empty output of that size (the host's
//             share of the call: allocation and zero-fill)
//   hostcalls the plug-in's host calls alone, made as often as it makes them
//   store     the store loop writing the output's bytes
//   csort     counting sort of the row-ordered triplets into new arrays
//   eigen     Eigen::SparseMatrix::setFromTriplets of the same triplets
//   uniform   (cyclemat, touched) the plug-in on a mesh of equal intervals
//   batched   the plug-in with the option batch: one call of each host
//             function for all points (its matrix checked against plugin's)
// so that every ratio compares times taken moments apart, whatever else
// the machine is doing. The benchmark's own time is the plug-in's; each
// method's time per call and the ratios are counters. Times are of the
// assembly alone: releasing a matrix is outside the timed region for every
// method.
#include "baselines.h"
#include "memory.h"
#include "problem.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

enum Method { plugin_call, create, hostcalls, store_loop, csort, eigen, uniform, batched, method_count };
const char* const method_names[] = {"plugin", "create", "hostcalls", "store", "csort", "eigen", "uniform", "batched"};
// --methods=plugin,store,… runs only those in each round (profiling one).
bool selected[method_count] = {true, true, true, true, true, true, true};

bool select_methods(const std::string& list) {
    for (bool& s : selected) s = false;
    std::size_t begin = 0;
    while (begin <= list.size()) {
        const std::size_t end = std::min(list.find(',', begin), list.size());
        const std::string word = list.substr(begin, end - begin);
        bool known = false;
        for (int m = 0; m < method_count; ++m)
            if (word == method_names[m]) selected[m] = known = true;
        if (!known) return false;
        begin = end + 1;
    }
    return selected[plugin_call];
}

bool method_selected(Method method) { return selected[method]; }

// One plug-in's call for one size, and its matrix. Benchmarks run in the
// order they are registered, the two of one (plug-in, size) together, so
// one data set is alive at a time.
struct Dataset {
    Kind kind;
    Size size;
    std::unique_ptr<Call> call;
    std::unique_ptr<Call> uniform_call;
    std::unique_ptr<Call> batched_call;
    standin::Sparse matrix;
    std::int64_t entries = 0;       // stored entries
    double output_bytes = 0;        // values, row indices and column starts
    double scratch_bytes = 0;       // one interval's scratch of the walk
    std::map<std::string, std::size_t> host_calls;
    std::size_t host_call_total = 0;
    std::vector<Triplet> triplets;  // row by row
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
    if (method_selected(uniform)) d->uniform_call = std::make_unique<Call>(kind, size, true);
    if (method_selected(batched)) d->batched_call = std::make_unique<Call>(kind, size, false, true);
    standin::reset_host_call_counts();
    standin::CallResult result = plugin(kind).call(d->call->inputs());
    if (!result.ok)
        throw std::runtime_error(std::string(name(kind)) + " failed: " + result.error_id + ": " +
                                 result.error_message);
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
    if (method_selected(csort) || method_selected(eigen)) d->triplets = triplets_by_row(d->matrix);
    current = std::move(d);
    return *current;
}

// Runs the methods of one round and accumulates their times.
class Round {
public:
    Round(Dataset& d, Pages pages) : d_(d), pages_(pages), columns_(static_cast<std::int64_t>(d.matrix.columns)) {
        use_pages(pages);
        next_.resize(columns_ + 1);
        copy_.resize(static_cast<std::size_t>(d.size.n) * d.size.n + 8 * d.size.n);
        if (pages == Pages::touched) {
            resident_.emplace(d.entries, columns_);
            // One of each first: from now on every block they need is resident.
            for (int method = 0; method < method_count; ++method)
                if (runs(static_cast<Method>(method))) time(static_cast<Method>(method));
        }
    }

    bool runs(Method method) const {
        return selected[method] && (method != uniform || (d_.kind == Kind::cyclemat && pages_ == Pages::touched));
    }

    // Seconds of one run of the method.
    double time(Method method) {
        if (pages_ == Pages::fresh) release_free_pages();
        switch (method) {
        case plugin_call: return time_plugin(*d_.call, true);
        case uniform: return time_plugin(*d_.uniform_call, false);
        case batched: return time_plugin(*d_.batched_call, false, true);
        case create: {
            const auto begin = Clock::now();
            mxArray* output = mxCreateSparse_730(d_.matrix.rows, d_.matrix.columns, d_.matrix.capacity, mxREAL);
            const auto end = Clock::now();
            mxDestroyArray(output);
            return seconds(begin, end);
        }
        case hostcalls: return time_host_calls();
        case store_loop: {
            if (resident_) {
                const auto begin = Clock::now();
                store(d_.matrix.p.data(), columns_, resident_->p(), resident_->i(), resident_->x());
                benchmark::ClobberMemory();
                return seconds(begin, Clock::now());
            }
            const auto begin = Clock::now();
            Arrays arrays(d_.entries, columns_);
            store(d_.matrix.p.data(), columns_, arrays.p(), arrays.i(), arrays.x());
            benchmark::ClobberMemory();
            return seconds(begin, Clock::now());
        }
        case csort: {
            if (resident_) {
                const auto begin = Clock::now();
                counting_sort(d_.triplets, columns_, resident_->p(), resident_->i(), resident_->x(), next_.data());
                benchmark::ClobberMemory();
                const auto end = Clock::now();
                same_ = same_ && same_entries(d_.matrix, resident_->p(), resident_->i(), resident_->x());
                return seconds(begin, end);
            }
            const auto begin = Clock::now();
            Arrays arrays(d_.entries, columns_);
            counting_sort(d_.triplets, columns_, arrays.p(), arrays.i(), arrays.x(), next_.data());
            const auto end = Clock::now();
            same_ = same_ && same_entries(d_.matrix, arrays.p(), arrays.i(), arrays.x());
            return seconds(begin, end);
        }
        case eigen: {
            std::optional<EigenMatrix> matrix;
            const auto begin = Clock::now();
            matrix.emplace(static_cast<std::int64_t>(d_.matrix.rows), columns_);
            matrix->setFromTriplets(d_.triplets.begin(), d_.triplets.end());
            const auto end = Clock::now();
            same_ = same_ && matrix->isCompressed() &&
                    same_entries(d_.matrix, matrix->outerIndexPtr(), matrix->innerIndexPtr(), matrix->valuePtr());
            return seconds(begin, end);
        }
        case method_count: break;
        }
        return 0;
    }

    std::size_t peak() const { return peak_; }
    // Pages faulted in during the plug-in's calls so far.
    double faults() const { return static_cast<double>(faults_); }
    // Empty when every method reproduced the plug-in's matrix.
    std::string error() const {
        if (!failure_.empty()) return failure_;
        return same_ ? "" : "a triplet assembly does not reproduce the plug-in's matrix";
    }

private:
    // `same`: the matrix must be the per-point call's, entry for entry.
    double time_plugin(const Call& call, bool track_peak, bool same = false) {
        const std::size_t base = live_bytes();
        reset_peak();
        const long faults = minor_faults();
        const auto begin = Clock::now();
        standin::CallResult result = plugin(d_.kind).call(call.inputs());
        const auto end = Clock::now();
        if (track_peak) {
            peak_ = std::max(peak_, peak_bytes() - base);
            faults_ += minor_faults() - faults;
        }
        if (!result.ok) failure_ = result.error_id + ": " + result.error_message;
        if (result.ok && same) {
            const standin::Sparse matrix = standin::read_sparse(result.outputs[0].get());
            if (matrix.p != d_.matrix.p || matrix.i != d_.matrix.i ||
                std::memcmp(matrix.x.data(), d_.matrix.x.data(), sizeof(double) * matrix.x.size()) != 0)
                failure_ = "the batched call's matrix is not the per-point call's";
        }
        return seconds(begin, end);
    }

    // The plug-in's host calls, as it makes them: the call, the copy of the
    // result's values, the release of the result.
    double time_host_calls() {
        const auto begin = Clock::now();
        for (const char* function : host_functions) {
            const std::size_t count = d_.host_calls[function];
            if (count == 0) continue;
            const std::vector<mxArray*>& arguments = d_.call->arguments(function);
            auto** argv = const_cast<mxArray**>(arguments.data());
            for (std::size_t c = 0; c < count; ++c) {
                mxArray* result = nullptr;
                mexCallMATLABWithObject(1, &result, static_cast<int>(arguments.size()), argv, function);
                std::memcpy(copy_.data(), mxGetPr(result), sizeof(double) * mxGetNumberOfElements(result));
                mxDestroyArray(result);
            }
        }
        return seconds(begin, Clock::now());
    }

    Dataset& d_;
    Pages pages_;
    std::int64_t columns_;
    std::optional<Arrays> resident_;  // store and csort output, touched rounds
    std::vector<std::int64_t> next_;
    std::vector<double> copy_;
    std::size_t peak_ = 0;
    long faults_ = 0;
    bool same_ = true;
    std::string failure_;
};

void run_round(benchmark::State& state, Kind kind, Size size, Pages pages) {
    Dataset& d = dataset(kind, size);
    Round round(d, pages);
    double total[method_count] = {};
    for (auto _ : state) {
        double plugin_seconds = 0;
        for (int m = 0; m < method_count; ++m) {
            const auto method = static_cast<Method>(m);
            if (!round.runs(method)) continue;
            const double t = round.time(method);
            total[m] += t;
            if (method == plugin_call) plugin_seconds = t;
        }
        state.SetIterationTime(plugin_seconds);
    }
    if (!round.error().empty()) {
        state.SkipWithError(round.error().c_str());
        return;
    }
    const double calls = static_cast<double>(state.iterations());
    const double entries = static_cast<double>(d.entries);
    for (int m = 0; m < method_count; ++m)
        if (round.runs(static_cast<Method>(m))) state.counters[std::string(method_names[m]) + "_us"] = total[m] / calls * 1e6;
    const double p = total[plugin_call];
    auto ratio = [&](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    const double own = p - total[hostcalls] - total[create];  // the plug-in's own share
    state.counters["entries"] = entries;
    state.counters["ns_per_entry"] = p / calls * 1e9 / entries;
    state.counters["GB_per_s"] = d.output_bytes / (p / calls) * 1e-9;
    state.counters["own_ns_per_entry"] = own / calls * 1e9 / entries;
    state.counters["store_ns_per_entry"] = total[store_loop] / calls * 1e9 / entries;
    state.counters["eigen_x"] = ratio(total[eigen], p);          // setFromTriplets ÷ plug-in
    state.counters["csort_x"] = ratio(total[csort], p);          // counting sort ÷ plug-in
    state.counters["store_x"] = ratio(p, total[store_loop]);     // plug-in ÷ store loop
    state.counters["own_eigen_x"] = ratio(total[eigen], own);
    state.counters["own_csort_x"] = ratio(total[csort], own);
    state.counters["own_store_x"] = ratio(own, total[store_loop]);
    state.counters["host_share"] = total[hostcalls] / p;
    state.counters["create_share"] = total[create] / p;
    if (round.runs(uniform)) state.counters["uniform_x"] = ratio(total[uniform], p);  // equal widths ÷ adapted mesh
    if (round.runs(batched)) {
        state.counters["batched_ns_per_entry"] = total[batched] / calls * 1e9 / entries;
        state.counters["batched_store_x"] = ratio(total[batched], total[store_loop]);  // batched ÷ store loop
        state.counters["batched_x"] = ratio(p, total[batched]);                        // per point ÷ batched
    }
    state.counters["host_calls"] = static_cast<double>(d.host_call_total);
    // Per call: shows whether the output landed in new or resident pages.
    state.counters["page_faults"] = round.faults() / calls;
    state.counters["peak_MB"] = static_cast<double>(round.peak()) * 1e-6;
    state.counters["output_MB"] = d.output_bytes * 1e-6;
    state.counters["scratch_MB"] = d.scratch_bytes * 1e-6;
}

const Size sizes[] = {{2, 100, 4}, {10, 100, 4}, {10, 1000, 4}, {50, 200, 4}, {100, 100, 5}, {4, 10000, 4}};
// For the time per entry across N, cyclemat only.
const Size scaling_sizes[] = {{4, 100, 4}, {4, 1000, 4}, {10, 10000, 4}};

void add(Kind kind, Size size) {
    for (Pages pages : {Pages::fresh, Pages::touched}) {
        const std::string name_ = std::string(name(kind)) + "/" + label(size) + "/" + name(pages);
        benchmark::RegisterBenchmark(name_.c_str(), [=](benchmark::State& s) { run_round(s, kind, size, pages); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

void register_all() {
    for (const Size& size : sizes)
        for (Kind kind : kinds()) add(kind, size);
    for (const Size& size : scaling_sizes) add(Kind::cyclemat, size);
}

}  // namespace
}  // namespace colljac_bench

int main(int argc, char** argv) {
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument.rfind("--methods=", 0) == 0) {
            if (!colljac_bench::select_methods(argument.substr(10))) {
                std::fprintf(stderr, "--methods: a comma-separated list of plugin (required), create, hostcalls, "
                                     "store, csort, eigen, uniform, batched\n");
                return 1;
            }
        } else {
            argv[kept++] = argv[k];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    colljac_bench::register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    colljac_bench::current.reset();
    return 0;
}
