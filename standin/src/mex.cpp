// libmex: host errors and warnings, and calls of host functions by name.
#include <algorithm>
#include "runtime.h"
#include "standin/standin.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace standin {
namespace {

// Keeps a table of host functions registered by name and runs them when plug-in code calls through
// the C interface. One shared instance holds the functions, their call counts, the armed
// interrupts and the pending warnings, so settings made between plug-in calls persist into the
// next ones. Host errors leave through detail::raise as C++ exceptions. Results of a called
// function are normalised into arrays that the calling scope owns.
struct Functions {
    std::map<std::string, HostFunction> by_name;
    std::map<std::string, std::size_t> calls;
    std::size_t interrupt_at = 0;  // 1-based, counted from arming; 0: off
    std::size_t counted = 0;
    std::size_t interrupt_at_poll = 0;  // 1-based, counted from arming; 0: off
    std::size_t polls = 0;
    std::vector<HostWarning> warnings;
    bool warnings_raise = false;
};

Functions& functions() {
    static Functions instance;
    return instance;
}

// printf-style formatting of a host message.
std::string format_message(const char* format, va_list arguments) {
    // The first vsnprintf only measures and consumes the argument list, so the second needs its
    // own copy. A zero or negative length leaves the message empty. A five-character text needs a
    // buffer of six, because vsnprintf also writes a terminator that assign leaves out.
    std::string message;
    if (format == nullptr) return message;
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    if (length > 0) {
        std::vector<char> text(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        message.assign(text.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    return message;
}

}  // namespace

void register_function(const std::string& name, HostFunction function) {
    functions().by_name[name] = std::move(function);
}

// Armed interrupts and pending warnings survive this; only registrations and call counts go.
void clear_functions() {
    functions().by_name.clear();
    functions().calls.clear();
}

std::size_t host_call_count(const std::string& name) {
    // Looks up with find because operator[] would insert a zero entry for a name that was never
    // called.
    auto found = functions().calls.find(name);
    return found == functions().calls.end() ? 0 : found->second;
}

void reset_host_call_counts() { functions().calls.clear(); }

void interrupt_at_host_call(std::size_t k) {
    functions().interrupt_at = k;
    functions().counted = 0;
}

void interrupt_at_poll(std::size_t k) {
    functions().interrupt_at_poll = k;
    functions().polls = 0;
    // Raising the flag makes code that tests it before polling call octave_handle_signal; zero
    // lowers it and disarms.
    octave_signal_caught = k != 0;
}

std::size_t poll_count() { return functions().polls; }

void warnings_as_errors(bool on) { functions().warnings_raise = on; }

namespace detail {
void mex_loaded() {}

std::size_t warning_count() { return functions().warnings.size(); }

// Removes and returns the warnings from index first onwards, leaving earlier ones pending. With
// five stored and first at 3, two are returned and three stay. The clamp makes a too large index
// yield an empty list.
std::vector<HostWarning> take_warnings(std::size_t first) {
    std::vector<HostWarning>& all = functions().warnings;
    first = std::min(first, all.size());
    std::vector<HostWarning> taken(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    all.resize(first);
    return taken;
}

}  // namespace detail

}  // namespace standin

extern "C" {

volatile sig_atomic_t octave_signal_caught = 0;

void octave_handle_signal(void) {
    auto& table = standin::functions();
    if (table.interrupt_at_poll == 0) return;
    // Armed with 3, polls one and two set the flag again so that polling continues, and the third
    // disarms and raises. The count then stays at 3 for poll_count.
    if (++table.polls == table.interrupt_at_poll) {
        table.interrupt_at_poll = 0;
        standin::detail::raise("standin:interrupt", "Operation terminated by user during a computation.");
    }
    octave_signal_caught = 1;
}

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string message = standin::format_message(format, arguments);
    // Must come before raise, which throws and would skip it.
    va_end(arguments);
    standin::detail::raise(identifier != nullptr ? identifier : "", message);
}

void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    standin::HostWarning warning{identifier != nullptr ? identifier : "",
                                 standin::format_message(format, arguments)};
    va_end(arguments);
    // A warning turned into an error is not stored as well.
    if (standin::functions().warnings_raise) standin::detail::raise(warning.id, warning.message);
    standin::functions().warnings.push_back(std::move(warning));
}

int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
    using standin::detail::raise;
    const std::string key = name != nullptr ? name : "";
    auto& table = standin::functions();
    // Counted before the interrupt and the lookup, so interrupted and unknown calls are included.
    ++table.calls[key];
    if (table.interrupt_at != 0 && ++table.counted == table.interrupt_at) {
        // Disarmed first, so the calls made after this error run normally.
        table.interrupt_at = 0;
        raise("standin:interrupt", "Operation terminated by user during " + key + ".");
    }
    auto found = table.by_name.find(key);
    if (found == table.by_name.end())
        raise("standin:unknownFunction", "Undefined function '" + key + "'.");
    // A copy: the function may re-register or clear the table while it runs.
    const standin::HostFunction function = found->second;

    // With no output requested the function may still set one answer value,
    // which is dropped.
    mxArray* answer[1] = {nullptr};
    const int slots = nlhs > 0 ? nlhs : 0;
    mxArray** out = slots > 0 ? plhs : answer;
    // Cleared slots let the checks after the call tell an assigned output from an untouched one.
    for (int k = 0; k < (slots > 0 ? slots : 1); ++k) out[k] = nullptr;

    standin::detail::enter_function();
    try {
        function(nlhs, out, nrhs, prhs);
    } catch (const standin::detail::HostError&) {
        // The function must be marked as finished before the error is reported: reclaiming does
        // nothing while one is still running for this call. The same order holds in the other
        // handlers.
        standin::detail::leave_function();
        standin::detail::error_reaches_plugin();
        throw;
    } catch (const std::exception& error) {
        standin::detail::leave_function();
        raise("standin:hostFunctionFailed", key + ": " + error.what());
    } catch (...) {
        standin::detail::leave_function();
        raise("standin:hostFunctionFailed", key + ": unknown exception");
    }
    standin::detail::leave_function();

    for (int k = 0; k < (slots > 0 ? slots : 1); ++k) {
        if (out[k] == nullptr) continue;
        // A function that returns one of its arguments gives the caller a new
        // array, as the real host does: the caller owns what it receives.
        if (std::find(prhs, prhs + (nrhs > 0 ? nrhs : 0), out[k]) != prhs + (nrhs > 0 ? nrhs : 0))
            out[k] = standin::detail::deep_copy(out[k]);
        // An array already owned by this depth passes through; one owned elsewhere is copied, so
        // the caller may destroy what it gets.
        out[k] = standin::detail::take_into_scope(out[k], "mexCallMATLABWithObject result");
    }
    if (slots == 0) {
        standin::detail::destroy_tree(answer[0]);
    } else if (out[0] == nullptr) {
        // Only the first output is mandatory; later requested ones may remain null.
        raise("standin:outputNotAssigned",
              "The function '" + key + "' did not assign its first output.");
    }
    return 0;
}

}  // extern "C"
