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
#include <vector>

namespace colljac_test {

// Whether the build made this plug-in (it is one of the build's plug-ins and
// its file is there), and the loaded file.
bool built(Kind kind);
const standin::Plugin& plugin(Kind kind);
std::string plugin_path(Kind kind);

// The build's plug-ins (COLLJAC_PLUGIN_NAMES).
std::vector<std::string> built_names();

// Every row of the table is a plug-in of the build: one that is missing
// fails the test that needs it, it is never skipped.
#define COLLJAC_REQUIRE_BUILT(kind)                                                       \
    ASSERT_TRUE(::colljac_test::built(kind)) << ::colljac_test::name(kind) << " is not built: no " \
                                             << ::colljac_test::plugin_path(kind)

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

// Copies of all the outputs the row returns, from a call that must succeed.
std::vector<standin::ArrayPtr> outputs_of(Kind kind, const Call& call);

// runs_like_reference for a row that returns the matrix; for another (the
// multipliers), a clean call whose first output is a complex n × 1 column,
// and the same outputs, bit for bit, from two calls with all outputs, and
// as `expected` when given.
::testing::AssertionResult runs_right(const Problem& problem, Kind kind, HostModel& host,
                                      const std::vector<standin::ArrayPtr>* expected = nullptr);

}  // namespace colljac_test
