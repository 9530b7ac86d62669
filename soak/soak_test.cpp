// Many consecutive calls of one plug-in file in one process, through the
// stand-in host, on a small problem. Every call must return the same outputs
// (the matrix, or the multipliers and the monodromy matrix) bit for bit,
// leave nothing for the host to reclaim and bring the host's
// live arrays and blocks back to where they were; and the process's resident
// memory, sampled after a warm-up, must not grow by more than a small bound.
// A leak of a few bytes per call that no reclaiming sees (the C library's
// allocator, the C++ runtime inside the plug-in) shows as growth here.
//
// Options after the GoogleTest ones:
//   --iterations=N      calls after the first (default 100000)
//   --warmup=N          calls before the first memory sample (default 2000)
//   --rss-bound-kib=K   allowed growth of VmRSS in KiB; 0 turns the check off
//                       (default 1024)
#include "support/small_problem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using colljac_small::Kind;

struct Options {
    long iterations = 100000;
    long warmup = 2000;
    long rss_bound_kib = 1024;
};

Options& options() {
    static Options instance;
    return instance;
}

// Resident set size of this process in KiB, from /proc/self/status.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string plugin_path(Kind kind) {
    return std::string(COLLJAC_SOAK_MEX_DIR) + "/" + colljac_small::name(kind) + ".mexa64";
}

class Soak : public ::testing::TestWithParam<Kind> {};

TEST_P(Soak, ManyCallsKeepMemoryFlat) {
    const Kind kind = GetParam();
    const std::string path = plugin_path(kind);
    ASSERT_TRUE(std::ifstream(path).good()) << path << " is not built";

    colljac_small::register_host_functions();
    // Three intervals of two points in two dimensions: shared mesh points,
    // the carry between intervals, every host function and bordering part.
    const colljac_small::Sizes sizes{2, 3, 2, 1, 2};
    const colljac_small::Call call = colljac_small::make_call(kind, sizes);
    const std::vector<const mxArray*> inputs = call.inputs();
    const standin::Plugin plugin(path);

    // Every output the row returns, kept (as copies) from the first call.
    const int outputs = colljac_small::plugin_row(kind).row->output_limit;
    std::vector<standin::ArrayPtr> first;
    const std::size_t blocks_before = standin::live_blocks();
    {
        const std::size_t arrays = standin::live_arrays();
        {
            standin::CallResult result = plugin.call(inputs, outputs);
            ASSERT_TRUE(result.ok) << result.error_id << ": " << result.error_message;
            ASSERT_EQ(result.outputs.size(), static_cast<std::size_t>(outputs));
            for (const auto& output : result.outputs) {
                ASSERT_TRUE(output);
                first.push_back(standin::copy(output.get()));
            }
        }
        ASSERT_EQ(standin::live_arrays(), arrays + first.size());
    }
    if (colljac_small::returns_matrix(kind)) {
        const standin::Sparse matrix = standin::read_sparse(first[0].get());
        ASSERT_EQ(standin::check_canonical(matrix), "");
        const auto shape = colljac_small::matrix_shape(kind, colljac_small::dims(sizes));
        ASSERT_EQ(matrix.rows, static_cast<std::size_t>(shape.first));
        ASSERT_EQ(matrix.columns, static_cast<std::size_t>(shape.second));
    } else {
        ASSERT_TRUE(mxIsComplex(first[0].get()));
        ASSERT_EQ(mxGetM(first[0].get()), static_cast<std::size_t>(sizes.n));
    }
    const std::size_t arrays_before = standin::live_arrays();
    ASSERT_EQ(standin::live_blocks(), blocks_before);

    const Options& o = options();
    long baseline_kib = -1;
    long peak_kib = -1;
    for (long k = 1; k <= o.iterations; ++k) {
        {
            standin::CallResult result = plugin.call(inputs, outputs);
            if (!result.ok || result.arrays_reclaimed != 0 || result.blocks_reclaimed != 0 ||
                result.outputs.size() != first.size()) {
                FAIL() << "call " << k << ": ok=" << result.ok << " (" << result.error_id << ": "
                       << result.error_message << "), arrays reclaimed " << result.arrays_reclaimed
                       << ", blocks reclaimed " << result.blocks_reclaimed;
            }
            for (std::size_t j = 0; j < first.size(); ++j)
                if (!result.outputs[j] || !standin::same_array(result.outputs[j].get(), first[j].get()))
                    FAIL() << "call " << k << " returned an output " << j + 1 << " that differs from the first call's";
        }
        if (standin::live_arrays() != arrays_before || standin::live_blocks() != blocks_before)
            FAIL() << "after call " << k << ": " << standin::live_arrays() << " live arrays and "
                   << standin::live_blocks() << " live blocks; before the calls " << arrays_before << " and "
                   << blocks_before;
        if (k == o.warmup) baseline_kib = peak_kib = resident_kib();
        if (k > o.warmup && k % 1000 == 0) {
            const long now = resident_kib();
            if (now > peak_kib) peak_kib = now;
        }
    }
    if (baseline_kib >= 0) {
        const long growth = peak_kib - baseline_kib;
        RecordProperty("rss_baseline_kib", std::to_string(baseline_kib));
        RecordProperty("rss_growth_kib", std::to_string(growth));
        std::printf("%s: %ld calls, VmRSS %ld KiB after %ld calls, growth %ld KiB\n",
                    colljac_small::name(kind).c_str(), o.iterations + 1, baseline_kib, o.warmup, growth);
        if (o.rss_bound_kib > 0) {
            EXPECT_LE(growth, o.rss_bound_kib)
                << "resident memory grew by " << growth << " KiB over " << (o.iterations - o.warmup)
                << " calls";
        }
    }
}

// The plug-in run again from inside its own "cjac", returning normally,
// after which that host function raises: in either host's order the outer
// call may free nothing the host reclaims, and many such calls leave the
// host's arrays and blocks and the resident memory where they were.
TEST_P(Soak, NestedCallsThenHostErrorsKeepMemoryFlat) {
    const Kind kind = GetParam();
    const std::string path = plugin_path(kind);
    ASSERT_TRUE(std::ifstream(path).good()) << path << " is not built";

    colljac_small::register_host_functions();
    const colljac_small::Call call = colljac_small::make_call(kind, colljac_small::Sizes{2, 3, 2, 1, 2});
    const std::vector<const mxArray*> inputs = call.inputs();
    const standin::Plugin plugin(path);

    bool nest = false;
    long inner_failures = 0;
    standin::register_function("cjac", [&](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
        if (nest) {
            nest = false;
            {
                const standin::CallResult inner = plugin.call(inputs);
                if (!inner.ok || inner.faults != 0 || inner.arrays_reclaimed != 0 || inner.blocks_reclaimed != 0)
                    ++inner_failures;
            }
            mexErrMsgIdAndTxt("soakhost:afterNested", "cjac raised after a nested call of the same file");
        }
        colljac_small::answer("cjac", plhs, nrhs, prhs);
    });

    const Options& o = options();
    const long calls = std::max(o.iterations / 4, o.warmup + 1);
    for (standin::ErrorOrder order : {standin::ErrorOrder::matlab, standin::ErrorOrder::octave}) {
        standin::set_error_order(order);
        const char* order_name = order == standin::ErrorOrder::matlab ? "MATLAB's order" : "Octave's order";
        const std::size_t arrays_before = standin::live_arrays();
        const std::size_t blocks_before = standin::live_blocks();
        const std::size_t faults_before = standin::fault_count();
        long baseline_kib = -1, peak_kib = -1;
        for (long k = 1; k <= calls; ++k) {
            nest = true;
            {
                const standin::CallResult outer = plugin.call(inputs);
                if (outer.ok || outer.error_id != "soakhost:afterNested" || outer.faults != 0)
                    FAIL() << order_name << ", call " << k << ": ok=" << outer.ok << " (" << outer.error_id
                           << ": " << outer.error_message << "), faults " << outer.faults << " "
                           << outer.first_fault;
            }
            if (inner_failures != 0) FAIL() << order_name << ", call " << k << ": the nested call failed";
            if (standin::live_arrays() != arrays_before || standin::live_blocks() != blocks_before ||
                standin::fault_count() != faults_before)
                FAIL() << order_name << ", after call " << k << ": " << standin::live_arrays()
                       << " live arrays, " << standin::live_blocks() << " live blocks, "
                       << standin::fault_count() - faults_before << " faults";
            if (k == o.warmup) baseline_kib = peak_kib = resident_kib();
            if (k > o.warmup && k % 1000 == 0) peak_kib = std::max(peak_kib, resident_kib());
        }
        if (baseline_kib >= 0 && o.rss_bound_kib > 0) {
            EXPECT_LE(peak_kib - baseline_kib, o.rss_bound_kib)
                << order_name << ": resident memory grew over " << calls - o.warmup << " nested calls";
        }
    }
    standin::set_error_order(standin::ErrorOrder::matlab);
    colljac_small::register_host_functions();
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, Soak, ::testing::ValuesIn(colljac_small::all_kinds()),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return colljac_small::name(info.param);
                         });

bool parse_option(const char* argument, const char* name, long& value) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
    char* end = nullptr;
    value = std::strtol(argument + length + 1, &end, 10);
    return end != nullptr && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Options& o = options();
    for (int k = 1; k < argc; ++k) {
        if (parse_option(argv[k], "--iterations", o.iterations) || parse_option(argv[k], "--warmup", o.warmup) ||
            parse_option(argv[k], "--rss-bound-kib", o.rss_bound_kib))
            continue;
        std::fprintf(stderr, "soak_test: unknown option %s\n", argv[k]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
