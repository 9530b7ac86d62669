// The fuzz target of one plug-in file (COLLJAC_FUZZ_KIND, loaded from
// COLLJAC_FUZZ_PLUGIN_FILE through the stand-in host). The bytes become a
// call (fuzz_call.h) and a script for the host functions; the oracle is:
//   - nothing left for the host to reclaim when the call returns or raises
//     its own error; at the host's own error (a failing host function, a
//     failed allocation), in either order the host takes, nothing freed or
//     read that the host reclaims (no fault of the stand-in); either way the
//     live arrays and blocks back where they were, the inputs unchanged;
//   - a call whose inputs are valid, whose host functions all answered well
//     and in which no allocation failed returns a canonical column-compressed
//     matrix of the plug-in's shape, or for the multipliers a complex n × 1
//     column and, asked for, a real n × n monodromy matrix;
//   - any other call raises a host error: "<plugin>:<reason>" for a reason
//     its inputs give (the message naming the input or field), the host
//     function's own error, "<plugin>:badResult" for a bad host result, or
//     the host's out-of-memory error when the armed allocation failed;
//   - every host call gets the arguments the call contract fixes (the
//     call's own host values, the state as a column of dim values, time 0,
//     each parameter value as a scalar, the truncated parameter numbers);
//   - no host function is called after one has failed.
// A violation prints what was called and aborts, which the fuzzer reports.
#include "fuzz_call.h"

#include "host/mex_api.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef COLLJAC_FUZZ_KIND
#error "COLLJAC_FUZZ_KIND names the plug-in"
#endif
#ifndef COLLJAC_FUZZ_PLUGIN_FILE
#error "COLLJAC_FUZZ_PLUGIN_FILE is the plug-in file"
#endif

namespace {

using colljac_fuzz::FuzzCall;
using colljac_small::Kind;

const Kind kind = colljac_small::kind_named(COLLJAC_FUZZ_KIND);

const std::string plugin_name = COLLJAC_FUZZ_KIND;

// The multipliers' iterations can fail on a pencil whose columns differ in
// scale by a hundred decades or more (widths, basis and Jacobian values as
// the fuzzer makes them); the plug-in then says so with its documented
// reason, which is a sound end of the call.
bool no_convergence(const std::string& id) {
    return !colljac_small::returns_matrix(kind) && id == plugin_name + ":noConvergence";
}

// What the host functions did during the current call.
struct HostSession {
    const std::vector<std::uint8_t>* script = nullptr;
    std::size_t calls = 0;
    bool ended = false;           // a host function failed or answered badly
    std::string expected_id;      // the error that must end the call then
    std::size_t calls_after_end = 0;
    std::string log;
    // With valid inputs, every host call's arguments are checked against them.
    const std::vector<const mxArray*>* inputs = nullptr;
    bool check_arguments = false;
    bool batched = false;  // states come n × M
    bool nested = false;   // a call of the same file from inside a host function runs
    colljac_small::Dims dims;
};

HostSession session;

const FuzzCall* current = nullptr;

[[noreturn]] void finding(const char* format, ...) __attribute__((format(printf, 1, 2)));

void finding(const char* format, ...) {
    std::fprintf(stderr, "\n==== colljac fuzz finding (%s) ====\n", plugin_name.c_str());
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    if (current != nullptr) {
        const FuzzCall& f = *current;
        std::fprintf(stderr, "\nsizes n=%d N=%d m=%d a=%d K=%d, nrhs=%d nlhs=%d, fail allocation %zu\n",
                     f.sizes.n, f.sizes.N, f.sizes.m, f.sizes.a, f.sizes.K, f.nrhs, f.nlhs, f.fail_allocation);
        for (const std::string& m : f.mutations) std::fprintf(stderr, "  mutation: %s\n", m.c_str());
    }
    std::fprintf(stderr, "host calls: %zu%s\n", session.calls, session.log.c_str());
    std::fflush(stderr);
    std::abort();
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The values of a real dense double argument, or nothing.
std::vector<double> doubles_of(const mxArray* a) {
    if (a == nullptr || !mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a)) return {};
    const double* p = mxGetPr(a);
    return std::vector<double>(p, p + mxGetNumberOfElements(a));
}

// Parameter numbers as the host receives them: truncated toward zero.
bool truncated_numbers(const mxArray* argument, const mxArray* field) {
    const std::vector<double> got = doubles_of(argument), raw = doubles_of(field);
    if (argument == nullptr || got.size() != raw.size()) return false;
    for (std::size_t k = 0; k < got.size(); ++k)
        if (!same_bits(got[k] + 0.0, std::trunc(raw[k]) + 0.0)) return false;
    return true;
}

const mxArray* record_field(const std::vector<const mxArray*>& inputs, colljac::RecordField field) {
    const mxArray* record = inputs[static_cast<std::size_t>(colljac_small::record_position(kind))];
    return field.number < mxGetNumberOfFields(record) ? mxGetFieldByNumber_730(record, 0, field.number) : nullptr;
}

// The input the plug-in reads under that name (null if it reads none).
const mxArray* input_named(const std::vector<const mxArray*>& inputs, const char* input) {
    const int at = colljac_tools::input_position(kind, input);
    return at >= 0 && static_cast<std::size_t>(at) < inputs.size() ? inputs[static_cast<std::size_t>(at)] : nullptr;
}

// The arguments the call contract fixes for each host function.
void check_arguments(const std::string& function, int nrhs, mxArray* const prhs[]) {
    const std::vector<const mxArray*>& in = *session.inputs;
    const mxArray* param_list = input_named(in, "param_list");
    const mxArray* jacobian_ref = input_named(in, "jacobian_ref");
    auto wrong = [&](const char* what) {
        finding("host function \"%s\" received %s (%d arguments)", function.c_str(), what, nrhs);
    };
    if (nrhs < 3 || prhs[0] != in[0]) wrong("another system_ref than input 1");
    // Per point one column of dim doubles; batched, dim rows and a column per point.
    if (static_cast<std::int64_t>(mxGetM(prhs[2])) != session.dims.n ||
        (mxGetN(prhs[2]) != 1 && !session.batched) || mxGetN(prhs[2]) < 1)
        wrong("a state that is not dim doubles per point");
    if (function == "feval") {
        const std::vector<double> params = doubles_of(input_named(in, "param_values"));
        if (static_cast<std::size_t>(nrhs) != 3 + params.size()) wrong("not 3 + K arguments");
        const std::vector<double> time = doubles_of(prhs[1]);
        if (time.size() != 1 || time[0] != 0.0) wrong("a time that is not the scalar 0");
        for (std::size_t k = 0; k < params.size(); ++k) {
            const std::vector<double> p = doubles_of(prhs[3 + k]);
            if (p.size() != 1 || !same_bits(p[0], params[k])) wrong("a parameter scalar unlike param_values");
        }
        return;
    }
    const bool branch = function == "cjacbr";
    if (nrhs != (branch ? 6 : 5)) wrong("the wrong number of arguments");
    const mxArray* reference = function == "cjac" ? jacobian_ref : input_named(in, "param_jacobian_ref");
    if (prhs[1] != reference) wrong("another jacobian_ref or param_jacobian_ref than the call's");
    if (prhs[3] != param_list) wrong("another param_list than the call's");
    if (!truncated_numbers(prhs[4], record_field(in, colljac::field::active_params))) wrong("an active column unlike active_params truncated");
    if (branch && !truncated_numbers(prhs[5], record_field(in, colljac::field::branch_params)))
        wrong("a branch column unlike branch_params truncated");
}

// Real dense doubles, enough of them per point, exactly n × needed / n for
// a batch; or, for the Jacobians, a real sparse array of exactly n rows and
// needed / n columns (its rows are in order here: the script makes them so).
bool acceptable(const std::string& function, const mxArray* result, std::int64_t needed, const mxArray* x) {
    if (result == nullptr || !mxIsDouble(result) || mxIsComplex(result)) return false;
    const auto n = static_cast<std::int64_t>(mxGetM(x));
    const bool n_by_rest = n > 0 && static_cast<std::int64_t>(mxGetM(result)) == n &&
                           static_cast<std::int64_t>(mxGetN(result)) * n == needed;
    if (!mxIsSparse(result))
        return session.batched ? n_by_rest : static_cast<std::int64_t>(mxGetNumberOfElements(result)) >= needed;
    return function != "feval" && n_by_rest;
}

// Values laid out as a host lays out a result: n rows, a column per value
// of each point (n × n × M counts as n × n·M).
standin::ArrayPtr shaped(const std::vector<double>& values, const mxArray* x) {
    const std::size_t n = mxGetM(x);
    if (n == 0 || values.size() % n != 0) return standin::column(values);
    return standin::matrix(n, values.size() / n, values);
}

void note_end(const std::string& id) {
    if (!session.ended) {
        session.ended = true;
        session.expected_id = id;
    }
}

std::unique_ptr<standin::Plugin>& plugin();

// Actions 6 and 7 first run the same plug-in file on the same inputs from
// inside this host function (its own host calls answered well), which must
// end cleanly, and then raise (6) or answer well (7): the outer call must
// free nothing the host reclaimed for the inner one, nor be confused by it.
void run_nested() {
    if (current == nullptr || current->fail_allocation != 0) return;  // the count would shift
    session.nested = true;
    {
        const standin::CallResult inner = plugin()->call(*session.inputs, 1);
        session.nested = false;
        if (inner.faults != 0) finding("the nested call faulted: %s", inner.first_fault.c_str());
        if (inner.arrays_reclaimed != 0 || inner.blocks_reclaimed != 0)
            finding("the nested call left %zu arrays and %zu blocks for the host to reclaim", inner.arrays_reclaimed,
                    inner.blocks_reclaimed);
        if (session.check_arguments && !inner.ok && !no_convergence(inner.error_id))
            finding("the nested call on valid inputs failed: %s (%s)", inner.error_id.c_str(),
                    inner.error_message.c_str());
    }
    session.log += " after a nested call";
}

// One host function: answers as the script's byte for this call says.
void host_function(const std::string& function, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
    if (session.nested) {
        const std::int64_t needed = colljac_small::needed_values(function, nrhs, prhs);
        if (needed < 0) mexErrMsgIdAndTxt("fuzzhost:nested", "%s: malformed arguments in a nested call", function.c_str());
        plhs[0] = shaped(colljac_small::host_values(function, nrhs, prhs, needed), prhs[2]).release();
        return;
    }
    const std::size_t call = session.calls++;
    if (session.ended) ++session.calls_after_end;
    const std::uint8_t action =
        session.script != nullptr && call < session.script->size() ? (*session.script)[call] : 0;
    const std::int64_t needed = colljac_small::needed_values(function, nrhs, prhs);
    if (needed < 0) finding("host function \"%s\" called with %d malformed arguments", function.c_str(), nrhs);
    if (session.check_arguments) check_arguments(function, nrhs, prhs);
    session.log += "\n  " + function + " (action " + std::to_string(action % 24) + ")";
    const auto count = static_cast<std::size_t>(needed);
    std::vector<double> values = colljac_small::host_values(function, nrhs, prhs, needed);

    standin::ArrayPtr result;
    switch (action % 24) {
        case 6:
            run_nested();
            note_end("fuzzhost:failed");
            mexErrMsgIdAndTxt("fuzzhost:failed", "%s failed at call %zu after a nested call", function.c_str(), call);
        case 7:
            run_nested();
            result = shaped(values, prhs[2]);
            break;
        case 8:
            result = shaped(std::vector<double>(count, std::numeric_limits<double>::quiet_NaN()), prhs[2]);
            break;
        case 9: {
            for (std::size_t k = 0; k < count; ++k) values[k] = colljac_fuzz::special_value(static_cast<std::uint8_t>(k * 7 + action));
            result = shaped(values, prhs[2]);
            break;
        }
        case 10:
            result = standin::column(std::vector<double>(count > 0 ? count - 1 : 0, 1.0));
            break;
        case 11:
            values.resize(count + 3, std::numeric_limits<double>::quiet_NaN());
            result = shaped(values, prhs[2]);
            break;
        case 12:
            result = standin::empty();
            break;
        case 13:
            result = standin::char_array(std::string(count, 'x'));
            break;
        case 14:
            result = standin::logical_scalar(true);
            break;
        case 15:
            result = standin::int32_matrix(count, 1, std::vector<std::int32_t>(count, 1));
            break;
        case 16:
            result = standin::complex_matrix(count, 1, values, std::vector<double>(count, 0.0));
            break;
        case 17: {
            std::vector<std::int64_t> p{0, static_cast<std::int64_t>(count)}, i(count);
            for (std::size_t k = 0; k < count; ++k) i[k] = static_cast<std::int64_t>(k);
            result = standin::sparse_matrix(count, 1, p, i, values);
            break;
        }
        case 18:
            result = standin::cell_array(count);
            break;
        case 19:
            note_end("fuzzhost:failed");
            mexErrMsgIdAndTxt("fuzzhost:failed", "%s failed at call %zu", function.c_str(), call);
        case 20:
            // No output assigned: the host raises its own error.
            note_end("standin:outputNotAssigned");
            return;
        case 21:
            // The state argument itself, copied as a host would.
            result = standin::copy(prhs[2]);
            break;
        case 22:
            result = standin::matrix(1, count, values);
            break;
        case 23:
            for (std::size_t k = 0; k < count; ++k) values[k] = k % 2 ? 0.0 : -0.0;
            result = shaped(values, prhs[2]);
            break;
        default:
            result = shaped(values, prhs[2]);
            break;
    }
    if (!acceptable(function, result.get(), needed, prhs[2])) note_end(plugin_name + ":badResult");
    plhs[0] = result.release();
}

// How the calls ended: "ok" or the error identifier. Printed at exit when
// COLLJAC_FUZZ_STATS is set, to see which paths the inputs reach.
std::map<std::string, std::size_t>& outcomes() {
    static std::map<std::string, std::size_t> counts;
    return counts;
}

void print_outcomes() {
    std::size_t total = 0;
    for (const auto& entry : outcomes()) total += entry.second;
    std::fprintf(stderr, "%s: %zu calls\n", plugin_name.c_str(), total);
    for (const auto& entry : outcomes()) std::fprintf(stderr, "  %-40s %zu\n", entry.first.c_str(), entry.second);
}

std::unique_ptr<standin::Plugin>& plugin() {
    static std::unique_ptr<standin::Plugin> loaded;
    return loaded;
}

bool is_plugin_reason(const std::string& id, const std::vector<colljac_fuzz::Culprit>& culprits,
                      const std::string& message) {
    const std::string prefix = plugin_name + ":";
    if (id.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string reason = id.substr(prefix.size());
    bool any_name = false, named = false, found = false;
    for (const auto& c : culprits) {
        if (c.reason != reason) continue;
        found = true;
        if (c.name.empty()) any_name = true;
        if (!c.name.empty() && message.find(c.name) != std::string::npos) named = true;
    }
    if (!found) return false;
    if (!any_name && !named) finding("error %s: the message \"%s\" names none of the inputs concerned", id.c_str(), message.c_str());
    return true;
}

std::string list(const std::vector<colljac_fuzz::Culprit>& culprits) {
    std::string text;
    for (const auto& c : culprits) text += " " + c.reason + (c.name.empty() ? "" : "(" + c.name + ")");
    return text.empty() ? " none" : text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    plugin() = std::make_unique<standin::Plugin>(COLLJAC_FUZZ_PLUGIN_FILE);
    // The counts are made first so that they outlive the handler that prints them.
    outcomes();
    if (std::getenv("COLLJAC_FUZZ_STATS") != nullptr) std::atexit(print_outcomes);
    // Keep the file mapped until the process ends, so that reports made at
    // exit can still name its functions.
    dlopen(COLLJAC_FUZZ_PLUGIN_FILE, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    for (const char* function : {"feval", "cjac", "cjacp", "cjacbr"}) {
        const std::string name = function;
        standin::register_function(name, [name](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
            host_function(name, plhs, nrhs, prhs);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!plugin()) LLVMFuzzerInitialize(nullptr, nullptr);
    const std::size_t arrays_before = standin::live_arrays();
    const std::size_t blocks_before = standin::live_blocks();
    {
        const FuzzCall f = colljac_fuzz::make_fuzz_call(kind, data, size);
        current = &f;
        const std::vector<const mxArray*> inputs = f.inputs();
        const std::vector<colljac_fuzz::Culprit> culprits = colljac_fuzz::judge_inputs(kind, inputs, f.nlhs);
        std::vector<standin::ArrayPtr> originals;
        for (const mxArray* input : inputs) originals.push_back(standin::copy(input));

        session = HostSession{};
        session.script = &f.host_script;
        session.inputs = &inputs;
        session.check_arguments = culprits.empty();
        session.dims = colljac_fuzz::implied_dims(kind, inputs);
        session.batched = f.batched;
        standin::set_error_order(f.octave_order ? standin::ErrorOrder::octave : standin::ErrorOrder::matlab);
        standin::fail_allocation_at(f.fail_allocation);
        standin::CallResult result = plugin()->call(inputs, f.nlhs);
        const bool allocation_failed = f.fail_allocation != 0 && standin::allocation_count() >= f.fail_allocation;
        standin::fail_allocation_at(0);
        standin::set_error_order(standin::ErrorOrder::matlab);
        ++outcomes()[result.ok ? std::string("ok") : result.error_id];

        const bool host_error = !result.ok && result.error_id.compare(0, plugin_name.size() + 1, plugin_name + ":") != 0;
        if (result.faults != 0)
            finding("%zu frees or reads of what the host reclaimed at its error %s (%s order), the first: %s",
                    result.faults, result.error_id.c_str(), f.octave_order ? "Octave's" : "MATLAB's",
                    result.first_fault.c_str());
        if (!host_error && (result.arrays_reclaimed != 0 || result.blocks_reclaimed != 0))
            finding("%s call left %zu arrays and %zu blocks for the host to reclaim (%s %s)",
                    result.ok ? "successful" : "failed", result.arrays_reclaimed, result.blocks_reclaimed,
                    result.error_id.c_str(), result.error_message.c_str());
        if (session.calls_after_end != 0)
            finding("%zu host calls after a host function failed or answered badly", session.calls_after_end);
        for (std::size_t k = 0; k < inputs.size(); ++k)
            if (!standin::same_array(inputs[k], originals[k].get()))
                finding("input %zu was changed by the call", k);

        if (result.ok) {
            if (!culprits.empty()) finding("the call succeeded although its inputs are bad:%s", list(culprits).c_str());
            if (session.ended) finding("the call succeeded although a host function ended it (%s)", session.expected_id.c_str());
            if (allocation_failed) finding("the call succeeded although allocation %zu failed", f.fail_allocation);
            if (f.nlhs >= 1 && !colljac_small::returns_matrix(kind)) {
                const auto n = static_cast<std::size_t>(colljac_fuzz::implied_dims(kind, inputs).n);
                const mxArray* mu = result.outputs.empty() ? nullptr : result.outputs[0].get();
                if (!mu || !mxIsDouble(mu) || !mxIsComplex(mu) || mxIsSparse(mu) || mxGetM(mu) != n ||
                    mxGetN(mu) != 1)
                    finding("output 1 is not a complex %zu x 1 column", n);
                const mxArray* M = result.outputs.size() > 1 ? result.outputs[1].get() : nullptr;
                if (f.nlhs >= 2 && (!M || !mxIsDouble(M) || mxIsComplex(M) || mxIsSparse(M) || mxGetM(M) != n ||
                                    mxGetN(M) != n))
                    finding("output 2 is not a real %zu x %zu matrix", n, n);
                for (std::size_t k = static_cast<std::size_t>(f.nlhs); k < result.outputs.size(); ++k)
                    if (result.outputs[k]) finding("output %zu is set", k);
            } else if (f.nlhs >= 1) {
                if (result.outputs.empty() || !result.outputs[0]) finding("the call succeeded without an output");
                standin::Sparse matrix;
                try {
                    matrix = standin::read_sparse(result.outputs[0].get());
                } catch (const std::exception& e) {
                    finding("the output is not a real sparse matrix: %s", e.what());
                }
                const std::string why = standin::check_canonical(matrix);
                if (!why.empty()) finding("the output is not canonical: %s", why.c_str());
                const auto shape = colljac_small::matrix_shape(kind, colljac_fuzz::implied_dims(kind, inputs));
                if (static_cast<std::int64_t>(matrix.rows) != shape.first ||
                    static_cast<std::int64_t>(matrix.columns) != shape.second)
                    finding("the output is %zu x %zu; expected %lld x %lld", matrix.rows, matrix.columns,
                            static_cast<long long>(shape.first), static_cast<long long>(shape.second));
                for (std::size_t k = 1; k < result.outputs.size(); ++k)
                    if (result.outputs[k]) finding("output %zu is set", k);
            }
        } else {
            const std::string& id = result.error_id;
            bool allowed = is_plugin_reason(id, culprits, result.error_message);
            if (!allowed && session.ended && id == session.expected_id) allowed = true;
            if (!allowed && allocation_failed && id == "standin:outOfMemory") allowed = true;
            if (!allowed && no_convergence(id)) allowed = true;
            if (!allowed)
                finding("error %s (%s); the inputs give:%s; host: %s; allocation failed: %s", id.c_str(),
                        result.error_message.c_str(), list(culprits).c_str(),
                        session.ended ? session.expected_id.c_str() : "answered well",
                        allocation_failed ? "yes" : "no");
        }
        current = nullptr;
    }
    if (standin::live_arrays() != arrays_before || standin::live_blocks() != blocks_before)
        finding("%zu live arrays and %zu live blocks after the call; %zu and %zu before", standin::live_arrays(),
                standin::live_blocks(), arrays_before, blocks_before);
    return 0;
}
