// mexFunction for every plug-in: runs the plug-in's build, and turns a
// failure into a host error only after everything the call made is gone.
#include "host/entry.h"

#include "host/mex_api.h"
#include "host/static_runtime.h"

#include <cstdio>
#include <new>

namespace {

// Set when the build fails; filled in the handler, raised after unwinding.
struct Failure {
    bool failed = false;
    colljac::Error error{};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexfilerequiredapiversion(
    unsigned int* built_by, unsigned int* target) {
    *built_by = 131610;   // 0x0002021A
    *target = 120586240;  // 0x07300000: 64-bit sizes
}

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs,
                                                                   const mxArray* prhs[]) {
    const bool outer = colljac::host::begin_call();
    Failure failure;
    try {
        const bool several = &colljac::plugin::build_outputs != nullptr &&
                             &colljac::plugin::output_limit != nullptr;
        const int limit = several ? colljac::plugin::output_limit : 1;
        if (nlhs > limit) {
            if (limit == 1)
                colljac::fail("nargout", "%s returns one matrix; %d outputs were requested",
                              colljac::plugin::name, nlhs);
            colljac::fail("nargout", "%s returns at most %d outputs; %d were requested",
                          colljac::plugin::name, limit, nlhs);
        }
        const colljac::Inputs inputs{nrhs < 0 ? 0 : nrhs, prhs};
        if (several)
            colljac::plugin::build_outputs(inputs, nlhs < 1 ? 1 : nlhs, plhs);
        else
            plhs[0] = colljac::plugin::build(inputs);
    } catch (const colljac::Error& error) {
        failure.failed = true;
        failure.error = error;
    } catch (const std::bad_alloc&) {
        failure.failed = true;
        std::snprintf(failure.error.reason, sizeof failure.error.reason, "outOfMemory");
        std::snprintf(failure.error.message, sizeof failure.error.message,
                      "out of memory while building the matrix");
    }
    // Host errors raised inside a host operation are not caught above: they
    // pass through to the host, which reclaims what the call made (host.h).
    if (!failure.failed) {
        colljac::host::end_call(outer);
        return;
    }
    char identifier[sizeof failure.error.reason + 64];
    std::snprintf(identifier, sizeof identifier, "%s:%s", colljac::plugin::name, failure.error.reason);
    // The host names the plug-in beside the message itself; raising marks the
    // host operation, as an outer call of this file needs.
    colljac::host::raise_error(identifier, failure.error.message);
}
