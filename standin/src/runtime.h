// Internals shared by libmx, libmex and the stand-in library: the layout of
// an array, the registry of live arrays and blocks, call scopes, and the
// host's own error. Not for plug-ins, tests or benchmarks.
#pragma once

#include "host/mex_api.h"
#include "standin/standin.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standin::detail {

enum class Kind { Double, Char, Logical, Int32, Cell, Struct, Opaque };

// Owner of an array or block: 0 is the caller (outside every plug-in call),
// d > 0 the plug-in call running at nesting depth d; arrays held in a cell
// or a structure are owned by it.
constexpr int kContained = -1;

// A host error (mexErrMsgIdAndTxt, a failed allocation, an unknown host
// function). Deliberately not a std::exception: plug-in code that catches
// std::exception must let it pass, as with the real host. The out-of-line
// destructor gives the type one type_info, in libmx.
class HostError {
public:
    HostError(std::string id, std::string message);
    HostError(const HostError&) = default;
    HostError& operator=(const HostError&) = default;
    virtual ~HostError();
    const std::string& id() const { return id_; }
    const std::string& message() const { return message_; }

private:
    std::string id_;
    std::string message_;
};

// Raises a host error. Raised straight into the plug-in's code (not inside a
// host function, which may still catch it) in MATLAB's order, it first
// reclaims everything the current call made.
[[noreturn]] void raise(const std::string& id, const std::string& message);
// Prints "standin: <operation>: <problem> (<pointer>)" to stderr and aborts.
[[noreturn]] void fatal(const char* operation, const void* pointer, const char* problem);

}  // namespace standin::detail

struct mxArray_tag {
    standin::detail::Kind kind = standin::detail::Kind::Double;
    std::size_t rows = 0;
    std::size_t columns = 0;
    bool complex = false;
    bool sparse = false;
    std::size_t capacity = 0;          // sparse: as requested at creation
    std::vector<double> real;          // dense: rows*columns; sparse: max(capacity, 1)
    std::vector<double> imag;          // complex only, same length as real
    std::vector<mwIndex> ir;           // sparse: max(capacity, 1)
    std::vector<mwIndex> jc;           // sparse: columns + 1
    std::vector<std::int32_t> int32s;  // int32: rows*columns
    std::vector<std::uint8_t> logicals;
    std::string text;                  // char contents, or an opaque value's name
    int field_count = 0;               // structure
    std::vector<std::string> field_names;  // structure: "" for a field made without a name
    std::vector<mxArray*> slots;       // cell elements; structure element e, field f at e*field_count+f
    int owner = 0;
};

namespace standin::detail {

// A live array, or one the host reclaimed at its error during the current
// calls (kept readable until the call ends, so that touching it is reported
// as a fault rather than a crash).
mxArray_tag* find_reclaimed(const mxArray* array);

// Registers a new array as owned by the current scope.
mxArray* adopt(std::unique_ptr<mxArray_tag> array);
bool is_live(const mxArray* array);
// The array behind a live pointer; aborts with a diagnostic otherwise.
mxArray_tag* checked(const mxArray* array, const char* operation);
// Releases an array and everything it contains; returns how many arrays.
std::size_t destroy_tree(mxArray* array);
// A deep copy owned by the current scope.
mxArray* deep_copy(const mxArray* array);
// Makes a contained array of a parent: the parent then destroys it.
void contain(mxArray* array);

// Fault injection: counts one allocation, raising standin:outOfMemory when
// it is the armed one.
void count_allocation();
// Counts one allocation made by a builder (only inside a call).
void count_builder_allocation();

// Call scopes.
int depth();
int enter_call();
struct Reclaimed {
    std::size_t arrays = 0;
    std::size_t blocks = 0;
    std::size_t faults = 0;   // reclaimed arrays or blocks the plug-in touched afterwards
    std::string first_fault;
};
// A host function runs for the current call (errors inside it are not yet
// the plug-in's).
void enter_function();
void leave_function();
// A host error leaves a host function into the plug-in's code.
void error_reaches_plugin();
// A plug-in touching what the host reclaimed at its error: counted for the
// call, reported on stderr.
void fault(const char* operation, const void* pointer, const char* problem);
// The block of a call that the host reclaimed at its error, or null.
bool is_reclaimed_block(const void* block);
// Reclaims everything the current scope still owns and leaves it.
Reclaimed leave_call();
// An array a scope hands to its caller: one it owns moves to the caller;
// any other live array (an input, a field of one) is copied for the caller.
mxArray* hand_to_caller(mxArray* array, const char* operation);
// A host function's result for the current scope: one the scope owns stays;
// any other live array is copied into the scope.
mxArray* take_into_scope(mxArray* array, const char* operation);

// The warnings mexWarnMsgIdAndTxt has recorded from the `first`-th on, which
// it then forgets; warning_count() tells where a call starts.
std::size_t warning_count();
std::vector<HostWarning> take_warnings(std::size_t first);

// Entry point of libmex used by the stand-in library, so that every program
// that can load a plug-in has libmex loaded as well.
void mex_loaded();

}  // namespace standin::detail
