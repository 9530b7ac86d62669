#include "support/run.h"

#include "support/host.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace colljac_test {

std::string plugin_path(Kind kind) { return std::string(COLLJAC_MEX_DIR) + "/" + name(kind) + ".mexa64"; }

namespace {

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // Empty pieces are dropped: "a,,b" gives a and b. The last name has no comma after it, so
    // std::min turns npos into the list's size, and start then moves to size + 1, which ends the
    // loop.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (end > start) names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace

std::vector<std::string> built_names() { return split(COLLJAC_PLUGIN_NAMES); }

bool built(Kind kind) {
    const std::vector<std::string> names = built_names();
    // A file that is present but not in the build's list, such as one left from an earlier build,
    // does not count as built.
    if (std::find(names.begin(), names.end(), name(kind)) == names.end()) return false;
    return std::ifstream(plugin_path(kind)).good();
}

const standin::Plugin& plugin(Kind kind) {
    // The map keeps each plug-in loaded until the program ends, so the returned reference stays
    // valid. If loading throws, the slot remains null and the next request tries again.
    static std::map<Kind, std::unique_ptr<standin::Plugin>> loaded;
    auto& slot = loaded[kind];
    if (!slot) slot = std::make_unique<standin::Plugin>(plugin_path(kind));
    return *slot;
}

Outcome run(Kind kind, const Call& call) {
    const standin::Plugin& p = plugin(kind);
    Outcome o;
    o.arrays_before = standin::live_arrays();
    o.blocks_before = standin::live_blocks();
    {
        // result lives only inside this block. Its outputs are released at the closing brace, so
        // the counts taken after it show what the call itself left alive; moving those two lines
        // inside would count the outputs as leaks.
        standin::CallResult result = p.call(call.inputs(), call.outputs());
        // Taken before the output is read, while the host still holds the outputs.
        o.arrays_with_outputs = standin::live_arrays();
        o.blocks_with_outputs = standin::live_blocks();
        o.ok = result.ok;
        o.error_id = result.error_id;
        o.error_message = result.error_message;
        o.arrays_reclaimed = result.arrays_reclaimed;
        o.blocks_reclaimed = result.blocks_reclaimed;
        for (const auto& out : result.outputs) o.outputs += out != nullptr;
        if (!result.outputs.empty() && result.outputs[0]) {
            // An output that cannot be read as sparse is recorded, not thrown, so the counts below
            // are still taken and a row that returns something else can go through run() too.
            try {
                o.matrix = standin::read_sparse(result.outputs[0].get());
            } catch (const std::exception& e) {
                o.output_problem = e.what();
            }
        } else {
            o.output_problem = "output slot 0 is empty";
        }
    }
    o.arrays_after = standin::live_arrays();
    o.blocks_after = standin::live_blocks();
    return o;
}

::testing::AssertionResult clean(const Outcome& o) {
    // Collects every discrepancy before failing, so one message shows the whole state of the
    // books.
    std::ostringstream why;
    if (o.arrays_reclaimed != 0) why << o.arrays_reclaimed << " arrays left for the host to reclaim; ";
    if (o.blocks_reclaimed != 0) why << o.blocks_reclaimed << " scratch blocks left for the host to reclaim; ";
    if (o.arrays_after != o.arrays_before)
        why << "live arrays " << o.arrays_before << " before, " << o.arrays_after << " after; ";
    if (o.blocks_after != o.blocks_before)
        why << "live blocks " << o.blocks_before << " before, " << o.blocks_after << " after; ";
    // A failed call must leave every output slot null; a successful one must fill exactly one.
    const std::size_t expected_outputs = o.ok ? 1 : 0;
    if (o.outputs != expected_outputs) why << o.outputs << " outputs set; ";
    // Each output may account for one live array only: with 5 arrays before and one output, 6 must
    // be alive right after the call.
    if (o.arrays_with_outputs != o.arrays_before + o.outputs)
        why << "right after the call " << o.arrays_with_outputs << " arrays live, expected "
            << o.arrays_before + o.outputs << "; ";
    if (why.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why.str();
}

namespace {

// Comparing bits tells 0.0 from -0.0, which == treats as equal, and lets a NaN match an identical
// NaN, which == never does.
std::uint64_t bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

::testing::AssertionResult matches(const Outcome& o, const Compressed& e) {
    if (!o.ok) return ::testing::AssertionFailure() << "call failed: " << o.error_id << ": " << o.error_message;
    if (!o.matrix) return ::testing::AssertionFailure() << "no sparse output: " << o.output_problem;
    const standin::Sparse& s = *o.matrix;
    const std::string canonical = standin::check_canonical(s);
    if (!canonical.empty()) return ::testing::AssertionFailure() << "not canonical: " << canonical;
    // The shape has to agree before the loop below, which indexes the plug-in's column starts by
    // the reference's column count.
    if (s.rows != e.rows || s.columns != e.columns)
        return ::testing::AssertionFailure() << "shape " << s.rows << " x " << s.columns << ", expected " << e.rows
                                             << " x " << e.columns;
    if (s.capacity != e.candidates)
        return ::testing::AssertionFailure() << "capacity " << s.capacity << ", expected " << e.candidates;
    // There is one start more than there are columns, the last being the total number of entries.
    // At the first difference c the earlier starts agree, so column c - 1 is the one with the
    // wrong number of entries, and its rows are listed.
    for (std::size_t c = 0; c <= e.columns; ++c)
        if (s.p[c] != e.p[c]) {
            ::testing::AssertionResult r = ::testing::AssertionFailure();
            r << "column start " << c << " is " << s.p[c] << ", expected " << e.p[c];
            if (c > 0) {
                r << "; column " << c - 1 << " rows got:";
                // The second bound keeps the listing within the stored rows when a start is too
                // large.
                for (std::int64_t k = s.p[c - 1]; k < s.p[c] && k < static_cast<std::int64_t>(s.i.size()); ++k)
                    r << " " << s.i[k];
                r << "; expected:";
                for (std::int64_t k = e.p[c - 1]; k < e.p[c]; ++k) r << " " << e.i[k];
            }
            return r;
        }
    // Equal column starts imply equal entry counts, so k is a valid index on both sides.
    for (std::size_t k = 0; k < e.i.size(); ++k) {
        if (s.i[k] != e.i[k] || bits(s.x[k]) != bits(e.x[k])) {
            // Finds the column holding entry k, stepping over empty ones: with starts 0, 2, 2, 5,
            // entry 2 lies in column 2.
            std::size_t column = 0;
            while (static_cast<std::int64_t>(k) >= e.p[column + 1]) ++column;
            return ::testing::AssertionFailure()
                   << "entry " << k << " (column " << column << "): row " << s.i[k] << " value " << s.x[k]
                   << " (bits " << std::hex << bits(s.x[k]) << std::dec << "), expected row " << e.i[k]
                   << " value " << e.x[k] << " (bits " << std::hex << bits(e.x[k]) << std::dec << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult runs_like_reference(const Problem& problem, Kind kind, HostModel& host) {
    // Not used by name again, but alive until the method returns, so it spans both the reference
    // and the plug-in call.
    HostFunctions functions(host);
    const Compressed expected = reference(problem, kind, host);
    const Call call(problem, kind);
    std::vector<standin::ArrayPtr> before;
    // Copies are taken before the call, since a plug-in writing into its input would alter the
    // only original. Null inputs keep their place so that the indices still line up.
    for (const mxArray* input : call.inputs()) before.push_back(input ? standin::copy(input) : nullptr);
    const Outcome o = run(kind, call);
    ::testing::AssertionResult same = matches(o, expected);
    if (!same) return same;
    const std::vector<const mxArray*> after = call.inputs();
    for (std::size_t k = 0; k < after.size(); ++k)
        if (after[k] && !standin::same_array(before[k].get(), after[k]))
            return ::testing::AssertionFailure() << "the call changed input " << k;
    return clean(o);
}

std::vector<standin::ArrayPtr> outputs_of(Kind kind, const Call& call) {
    std::vector<standin::ArrayPtr> copies;
    // Asks for as many outputs as the row can return. A failed call gives an empty vector, while a
    // null output on success stays as a null entry in its position.
    const standin::CallResult result = plugin(kind).call(call.inputs(), plugin_row(kind).row->output_limit);
    if (result.ok)
        for (const auto& output : result.outputs) copies.push_back(output ? standin::copy(output.get()) : nullptr);
    return copies;
}

::testing::AssertionResult runs_right(const Problem& problem, Kind kind, HostModel& host,
                                      const std::vector<standin::ArrayPtr>* expected) {
    // expected plays no part for a matrix row, which is judged against the reference instead.
    if (returns_matrix(kind)) return runs_like_reference(problem, kind, host);
    HostFunctions functions(host);
    const Call call(problem, kind);
    const Outcome o = run(kind, call);
    if (!o.ok) return ::testing::AssertionFailure() << "call failed: " << o.error_id << ": " << o.error_message;
    ::testing::AssertionResult tidy = clean(o);
    if (!tidy) return tidy;
    const int outputs = plugin_row(kind).row->output_limit;
    // The first result is still held while the second call runs, so the two sets of outputs can be
    // compared directly.
    const standin::CallResult first = plugin(kind).call(call.inputs(), outputs);
    const standin::CallResult second = plugin(kind).call(call.inputs(), outputs);
    if (!first.ok || !second.ok || first.outputs.size() != static_cast<std::size_t>(outputs) ||
        second.outputs.size() != first.outputs.size())
        return ::testing::AssertionFailure() << "a call with " << outputs << " outputs failed";
    // The size check above makes this index valid, and the null test comes first in the condition
    // below so that the mx queries get a real array.
    const mxArray* values = first.outputs[0].get();
    if (!values || !mxIsDouble(values) || !mxIsComplex(values) || mxIsSparse(values) ||
        mxGetN(values) != 1 || mxGetM(values) != static_cast<std::size_t>(problem.n))
        return ::testing::AssertionFailure() << "output 1 is not a complex " << problem.n << " x 1 column";
    for (std::size_t k = 0; k < first.outputs.size(); ++k)
        if (!first.outputs[k] || !second.outputs[k] ||
            !standin::same_array(first.outputs[k].get(), second.outputs[k].get()))
            return ::testing::AssertionFailure() << "output " << k + 1 << " differs between two calls";
    if (expected) {
        // Sizes are compared first because the loop indexes expected by the call's own output
        // count.
        if (expected->size() != first.outputs.size())
            return ::testing::AssertionFailure() << expected->size() << " outputs expected";
        for (std::size_t k = 0; k < first.outputs.size(); ++k)
            if (!(*expected)[k] || !standin::same_array(first.outputs[k].get(), (*expected)[k].get()))
                return ::testing::AssertionFailure() << "output " << k + 1 << " differs from the expected one";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace colljac_test
