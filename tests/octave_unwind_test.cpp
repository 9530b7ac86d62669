// The Octave build at a host error: Octave unwinds the plug-in before it
// reclaims the call, and keeps a record of every mxCalloc block it reclaims
// itself for the rest of the session, so that build frees its blocks as the
// error unwinds it and leaves its arrays to the host. Here cyclemat and
// foldmat built with that rule (COLLJAC_FREE_BLOCKS_AT_HOST_ERROR) against
// the stand-in, at every host call failing, interrupted or out of memory:
// in Octave's order no fault, no block left to reclaim and exactly the
// arrays the shipped file leaves; in MATLAB's order the same file frees what
// MATLAB has reclaimed, which is why the shipped file keeps to freeing
// nothing.
#include "support/host.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace colljac_test {
namespace {

struct Failing {
    const char* what;
    const char* id;
    // Arms the k-th (0-based) host call or allocation to raise.
    std::function<void(HostFunctions&, std::size_t)> arm;
};

const Failing failings[] = {
    {"host function", host_failure_id, [](HostFunctions& f, std::size_t k) { f.fail_at(static_cast<int>(k)); }},
    {"interrupt", "standin:interrupt", [](HostFunctions&, std::size_t k) { standin::interrupt_at_host_call(k + 1); }},
    {"out of memory", "standin:outOfMemory", [](HostFunctions&, std::size_t k) { standin::fail_allocation_at(k + 1); }},
};

standin::CallResult failing_call(const standin::Plugin& file, const Call& call, HostModel& host,
                                 const Failing& failing, std::size_t k) {
    HostFunctions functions(host);
    failing.arm(functions, k);
    standin::CallResult result = file.call(call.inputs(), 1);
    standin::fail_allocation_at(0);
    standin::interrupt_at_host_call(0);
    return result;
}

TEST(OctaveUnwind, BlocksFreedAsTheHostErrorUnwindsArraysLeft) {
    const Problem p = make_problem({2, 2, 2, 1, 2}, 11);
    for (Kind kind : {Kind::cyclemat, Kind::foldmat}) {
        COLLJAC_REQUIRE_BUILT(kind);
        const std::string path = std::string(COLLJAC_OCTAVE_UNWIND_DIR) + "/" + name(kind) + ".mexa64";
        ASSERT_TRUE(std::ifstream(path).good()) << "no " << path;
        const standin::Plugin file(path);
        const Call call(p, kind);
        HostModel host(nonlinear_system());
        std::size_t calls = 0, allocations = 0;
        {
            HostFunctions functions(host);
            standin::fail_allocation_at(0);
            const standin::CallResult plain = file.call(call.inputs(), 1);
            ASSERT_TRUE(plain.ok) << plain.error_message;
            calls = functions.calls().size();
            allocations = standin::allocation_count();
        }
        ASSERT_GT(calls, 1u);
        std::size_t matlab_faults = 0, blocks_freed = 0;
        for (const Failing& failing : failings) {
            const std::size_t points = &failing == &failings[2] ? allocations : calls;
            for (std::size_t k = 0; k < points; ++k) {
                SCOPED_TRACE(name(kind) + ", " + failing.what + " at " + std::to_string(k));
                standin::set_error_order(standin::ErrorOrder::octave);
                const standin::CallResult shipped = failing_call(plugin(kind), call, host, failing, k);
                const std::size_t arrays = standin::live_arrays(), blocks = standin::live_blocks();
                const standin::CallResult octave = failing_call(file, call, host, failing, k);
                EXPECT_FALSE(octave.ok);
                EXPECT_EQ(octave.error_id, failing.id) << octave.error_message;
                EXPECT_EQ(octave.faults, 0u) << octave.first_fault;
                EXPECT_EQ(octave.blocks_reclaimed, 0u) << "blocks left to Octave";
                EXPECT_EQ(octave.arrays_reclaimed, shipped.arrays_reclaimed) << "arrays freed on the way";
                EXPECT_EQ(standin::live_arrays(), arrays);
                EXPECT_EQ(standin::live_blocks(), blocks);
                blocks_freed += shipped.blocks_reclaimed;

                standin::set_error_order(standin::ErrorOrder::matlab);
                const standin::CallResult matlab = failing_call(file, call, host, failing, k);
                EXPECT_EQ(matlab.error_id, failing.id) << matlab.error_message;
                matlab_faults += matlab.faults;
            }
        }
        EXPECT_GT(blocks_freed, 0u) << name(kind) << ": no failure point held a block";
        EXPECT_GT(matlab_faults, 0u) << name(kind) << ": freeing at MATLAB's error went unnoticed";
        HostFunctions functions(host);
        EXPECT_TRUE(file.call(call.inputs(), 1).ok);
    }
}

}  // namespace
}  // namespace colljac_test
