// Calling a plug-in file through the stand-in and judging what came back:
// the matrix against the reference, bit for bit, and the host's books
// (nothing left for the host to reclaim, nothing alive that was not).
#pragma once

#include "reference/reference.h"
#include "standin/standin.h"
#include "support/inputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace colljac_test {

// Whether the build made this plug-in, and the loaded file.
bool built(Kind kind);
const standin::Plugin& plugin(Kind kind);
std::string plugin_path(Kind kind);

#define COLLJAC_REQUIRE_BUILT(kind)                                                          \
    do {                                                                                    \
        if (!::colljac_test::built(kind)) GTEST_SKIP() << name(kind) << " is not built yet"; \
    } while (0)

struct Outcome {
    bool ok = false;
    std::string error_id;
    std::string error_message;
    std::optional<standin::Sparse> matrix;  // output 0, when it is a sparse matrix
    std::string output_problem;             // why matrix is empty on success
    std::size_t outputs = 0;                // non-null output slots
    std::size_t arrays_reclaimed = 0;
    std::size_t blocks_reclaimed = 0;
    std::size_t arrays_before = 0, blocks_before = 0;
    std::size_t arrays_after = 0, blocks_after = 0;  // after the outputs are destroyed
    std::size_t arrays_with_outputs = 0, blocks_with_outputs = 0;  // right after the call
};

Outcome run(Kind kind, const Call& call);

// Nothing was left behind: no array or block reclaimed by the host, the live
// counts back to where they were (the output aside), one output on success.
::testing::AssertionResult clean(const Outcome& outcome);

// Success, a canonical matrix, and the same shape, capacity, column starts,
// rows and value bits as the reference.
::testing::AssertionResult matches(const Outcome& outcome, const Compressed& expected);

// The usual case: build, run, check clean and against the reference.
::testing::AssertionResult runs_like_reference(const Problem& problem, Kind kind, HostModel& host);

}  // namespace colljac_test
