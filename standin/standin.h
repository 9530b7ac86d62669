// The stand-in host: a small C++ implementation of the host's C interface
// (libmx.so, libmex.so) plus what a test or benchmark needs to drive a
// plug-in file the way the host would. Arrays made outside a plug-in call
// belong to the caller (ArrayPtr); arrays and mxCalloc blocks made during a
// call and not released by the plug-in are reclaimed, and counted, when the
// call returns, as the real host does. At a host error the host reclaims the
// call's arrays and blocks itself, in one of two orders (ErrorOrder); a
// plug-in that frees, destroys or reads one of them afterwards commits a
// fault, which is counted and reported.
#pragma once

#include "host/mex_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct ArrayDeleter {
    void operator()(mxArray* array) const noexcept;
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// ---- building inputs (owned by the caller) --------------------------------
ArrayPtr matrix(std::size_t rows, std::size_t columns, const std::vector<double>& column_major);
ArrayPtr column(const std::vector<double>& values);  // values.size() x 1
ArrayPtr scalar(double value);
ArrayPtr empty();                                   // 0 x 0 double
ArrayPtr complex_matrix(std::size_t rows, std::size_t columns, const std::vector<double>& real,
                        const std::vector<double>& imaginary);
ArrayPtr sparse_matrix(std::size_t rows, std::size_t columns, const std::vector<std::int64_t>& p,
                       const std::vector<std::int64_t>& i, const std::vector<double>& x);
ArrayPtr char_array(const std::string& text);
ArrayPtr logical_scalar(bool value);
ArrayPtr int32_matrix(std::size_t rows, std::size_t columns, const std::vector<std::int32_t>& values);
ArrayPtr cell_array(std::size_t count);
// A 1x1 structure with field_count fields, all empty (null) until set.
ArrayPtr structure(int field_count);
// A 1x1 structure with these named fields, all empty until set.
ArrayPtr named_structure(const std::vector<std::string>& names);
// A structure array with `elements` elements (0 allowed).
ArrayPtr structure_array(std::size_t elements, int field_count);
// Puts value into field `field` of element 0; the structure takes ownership.
void set_field(mxArray* structure, int field, ArrayPtr value);
// An opaque host value (a function handle, say) that carries a name.
ArrayPtr opaque(const std::string& name);
// The name of an opaque value, or "" for any other array.
std::string opaque_name(const mxArray* array);

// Deep copy of any array, outside a call.
ArrayPtr copy(const mxArray* array);

// ---- host functions by name -----------------------------------------------
// A host function receives the plug-in's arguments and writes its result to
// plhs[0] (created with the mx* creators). It fails by calling
// mexErrMsgIdAndTxt, as a real host function would raise an error.
using HostFunction =
    std::function<void(int nlhs, mxArray* plhs[], int nrhs, mxArray* const prhs[])>;
void register_function(const std::string& name, HostFunction function);
void clear_functions();

// ---- reading results -------------------------------------------------------
struct Sparse {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::size_t capacity = 0;
    std::vector<std::int64_t> p;  // columns + 1 column starts
    std::vector<std::int64_t> i;  // p.back() row indices
    std::vector<double> x;        // p.back() values
};
// Copies a real sparse array; throws std::invalid_argument for anything else.
Sparse read_sparse(const mxArray* array);
// Empty string when the matrix is canonical column-compressed (starts from 0,
// non-decreasing, last start within capacity, rows strictly ascending within
// each column and below the row count); otherwise what is wrong.
std::string check_canonical(const Sparse& matrix);

// ---- calling a plug-in file ------------------------------------------------
struct HostWarning {
    std::string id;       // identifier passed to mexWarnMsgIdAndTxt
    std::string message;  // formatted message
};

struct CallResult {
    bool ok = false;             // false: the call raised a host error
    std::string error_id;        // identifier passed to mexErrMsgIdAndTxt
    std::string error_message;   // formatted message
    std::vector<HostWarning> warnings;  // mexWarnMsgIdAndTxt during the call, in order
    std::vector<ArrayPtr> outputs;  // nlhs slots; null where the plug-in set none
    std::size_t arrays_reclaimed = 0;  // arrays made in the call and left behind
    std::size_t blocks_reclaimed = 0;  // mxCalloc blocks left behind
    // Frees, destroys or reads of what the host reclaimed at its error
    // (MATLAB's order); each is also printed to stderr.
    std::size_t faults = 0;
    std::string first_fault;  // operation and problem of the first
};

class Plugin {
public:
    // Opens the shared library (dlopen) and finds mexFunction and
    // mexfilerequiredapiversion; throws std::runtime_error if either is missing.
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Calls mexFunction with these inputs (null entries allowed) and nlhs
    // output slots. Host errors, whether raised by the plug-in or by a host
    // function during the call, end the call and are reported in the result.
    CallResult call(const std::vector<const mxArray*>& inputs, int nlhs = 1) const;

    // The two numbers mexfilerequiredapiversion writes.
    std::pair<unsigned, unsigned> api_version() const;

private:
    void* handle_ = nullptr;
    void (*entry_)(int, mxArray*[], int, const mxArray*[]) = nullptr;
    void (*version_)(unsigned*, unsigned*) = nullptr;
};

// Arrays and mxCalloc blocks alive right now, in or out of a call; a test
// compares these before and after to see that nothing leaks.
std::size_t live_arrays();
std::size_t live_blocks();
// The largest mxCalloc block, in bytes, since reset_largest_block.
std::size_t largest_block();
void reset_largest_block();

// ---- fault injection -------------------------------------------------------
// The k-th (1-based) allocation counted from now raises the host error
// standin:outOfMemory; 0 switches it off. Counted allocations: every mxCalloc
// and mxCreate* call, and every array the builders above make while a
// plug-in call runs (inside a host function, say); builders used outside a
// call are not counted, so inputs can be built after arming. Only that one
// allocation fails; the count restarts at every fail_allocation_at call.
void fail_allocation_at(std::size_t k);
// Allocations counted since the last fail_allocation_at call (the failed
// one included).
std::size_t allocation_count();

// The k-th (1-based) host function call counted from now is interrupted, as
// by Ctrl+C: it raises standin:interrupt before the function runs. 0
// switches it off.
void interrupt_at_host_call(std::size_t k);

// Ctrl+C during a computation that makes no host call, as Octave sees it:
// the plug-in polls the pending-signal state (octave_signal_caught, then
// octave_handle_signal, as octave_quit does), and the k-th (1-based) poll
// counted from now raises standin:interrupt there. While armed every poll
// is counted (the flag stays set); 0 switches it off, and the flag with it.
void interrupt_at_poll(std::size_t k);
// Polls counted since the last interrupt_at_poll call (the interrupted one
// included).
std::size_t poll_count();

// Whether mexWarnMsgIdAndTxt raises its warning as a host error, as the host
// does for a warning made an error by its identifier (off at start).
void warnings_as_errors(bool on);

// ---- the host's order at its own error -------------------------------------
// A host error (a failing host function, a failed allocation, an interrupt,
// mexErrMsgIdAndTxt) that reaches a plug-in's code ends the call, and the
// host reclaims every array and block the call made, its output included:
//   matlab  first, then unwinds the plug-in (the default). A destructor of
//           the plug-in that frees any of them then frees it twice: each such
//           mxFree or mxDestroyArray, and any read of a reclaimed array, is
//           a fault (the memory stays untouched until the call ends).
//   octave  after the plug-in has unwound, when its destructors have run.
// Either way arrays_reclaimed and blocks_reclaimed count what was reclaimed.
enum class ErrorOrder { matlab, octave };
void set_error_order(ErrorOrder order);
ErrorOrder error_order();
// Faults since the program started, in every call.
std::size_t fault_count();

// ---- further helpers -------------------------------------------------------
// How often the host function `name` was called through
// mexCallMATLABWithObject since the last clear_functions or
// reset_host_call_counts (unknown names count too).
std::size_t host_call_count(const std::string& name);
void reset_host_call_counts();

// Runs action and returns the host error it raised, or nothing if it
// returned normally. Lets a test drive a host function, or an mx* creator
// under fault injection, outside a plug-in call.
struct HostErrorInfo {
    std::string id;
    std::string message;
};
std::optional<HostErrorInfo> catch_host_error(const std::function<void()>& action);

// Deep equality: class, shape, storage flags, sparse capacity and stored
// entries, doubles compared bit for bit, fields and cells recursively. Lets a
// test check that a call left its inputs untouched.
bool same_array(const mxArray* a, const mxArray* b);

}  // namespace standin
