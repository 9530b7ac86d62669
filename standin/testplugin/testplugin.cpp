// A plug-in for testing the stand-in host: each mode exercises one rule of
// the host interface (ownership, reclaiming, errors, host calls).
#include "host/mex_api.h"
#include "host/static_runtime.h"
#include "modes.h"

#include <stdexcept>

namespace {

// Lives as long as the loaded library, so kGuardedCount can report in a later call what
// kGuardedCall counted; nothing here resets it.
int guard_destructions = 0;

double value(const mxArray* array, int k) { return mxGetPr(array)[k]; }

mxArray* scalar(double v) {
    mxArray* a = mxCreateDoubleMatrix_730(1, 1, mxREAL);
    *mxGetPr(a) = v;
    return a;
}

// Reads and releases its array and block when the call unwinds through it:
// right after Octave's host error, three faults after MATLAB's.
class Guard {
public:
    // The members are made in declaration order, array first. If mxCalloc raises, the guard was
    // never fully constructed, so its destructor does not run and the array is left to the host.
    Guard() : array_(mxCreateDoubleMatrix_730(3, 1, mxREAL)), block_(mxCalloc(4, 8)) {}
    ~Guard() {
        // Read before anything is released, since it needs the array; a count other than 3 skips
        // both releases and leaves the counter as it was.
        if (mxGetNumberOfElements(array_) != 3) return;
        mxDestroyArray(array_);
        mxFree(block_);
        ++guard_destructions;
    }
    // A copy would hold the same two pointers and release them a second time.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    mxArray* array_;
    void* block_;
};

// Passes on the inputs after the mode number: nrhs = 4 gives three arguments, prhs[1] to prhs[3].
// At most eight go through and further ones are dropped. The host writes its result through
// `result`, which then belongs to the calling mode.
void call_host(int nrhs, const mxArray* prhs[], mxArray** result) {
    mxArray* args[8] = {};
    int count = 0;
    for (int k = 1; k < nrhs && count < 8; ++k) args[count++] = const_cast<mxArray*>(prhs[k]);
    mexCallMATLABWithObject(1, result, count, args, testplugin::kHostFunction);
}

}  // namespace


extern "C" __attribute__((visibility("default"))) void mexfilerequiredapiversion(unsigned int* built_by, unsigned int* target) {
    *built_by = 131610;
    *target = 120586240;
}

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace testplugin;
    // prhs[0] must be present, and prhs[1] too in the modes that read it; nrhs only matters to
    // call_host. The cast truncates, so 2.7 selects mode 2.
    switch (static_cast<int>(value(prhs[0], 0))) {
    case kEcho: {
        const mxArray* in = prhs[1];
        plhs[0] = mxCreateDoubleMatrix_730(mxGetM(in), mxGetN(in), mxREAL);
        for (std::size_t k = 0; k < mxGetNumberOfElements(in); ++k) mxGetPr(plhs[0])[k] = 2.0 * value(in, static_cast<int>(k));
        return;
    }
    case kLeave: {
        const int dense = static_cast<int>(value(prhs[1], 0));
        const int sparse = static_cast<int>(value(prhs[1], 1));
        const int blocks = static_cast<int>(value(prhs[1], 2));
        // The returned pointers are dropped so that only the host can reclaim these. Input [2, 1,
        // 3] leaves 3 arrays and 3 blocks behind.
        for (int k = 0; k < dense; ++k) mxCreateDoubleMatrix_730(2, 2, mxREAL);
        for (int k = 0; k < sparse; ++k) mxCreateSparse_730(3, 3, 4, mxREAL);
        for (int k = 0; k < blocks; ++k) mxCalloc(10, 8);
        // This array and the block below are released at once, so they must not show up in the
        // reclaimed counts.
        mxDestroyArray(mxCreateDoubleMatrix_730(1, 1, mxREAL));
        mxFree(mxCalloc(1, 4));
        plhs[0] = scalar(1.0);
        return;
    }
    case kRaise:
        plhs[0] = scalar(1.0);
        mxCreateDoubleMatrix_730(1, 1, mxREAL);
        mxCalloc(2, 4);
        // Leaves the call by its error; the case has no return and would otherwise run on into
        // kCallHost.
        mexErrMsgIdAndTxt("testplugin:raised", "raised %d of %s", 7, "eight");
    case kCallHost:
        call_host(nrhs, prhs, &plhs[0]);
        return;
    case kCallHostDestroy: {
        mxArray* result = nullptr;
        call_host(nrhs, prhs, &result);
        // The value is copied out first because the result is gone after the next line.
        const double first = value(result, 0);
        mxDestroyArray(result);
        plhs[0] = scalar(first);
        return;
    }
    case kCallMissing: {
        mxArray* result = nullptr;
        mexCallMATLABWithObject(1, &result, 0, nullptr, kMissingFunction);
        plhs[0] = result;
        return;
    }
    case kThrow:
        throw std::runtime_error("plug-in bug");
    case kGuardedCall: {
        try {
            // Declared inside the try block, so an unwinding error runs the destructor before any
            // handler is entered. A normal return runs it too and is counted the same way.
            Guard guard;
            call_host(nrhs, prhs, &plhs[0]);
        } catch (const std::exception&) {
            plhs[0] = scalar(-1.0);  // wrong: a host error is not the plug-in's to catch
        }
        return;
    }
    case kDestroyTwice: {
        mxArray* a = mxCreateDoubleMatrix_730(1, 1, mxREAL);
        mxDestroyArray(a);
        mxDestroyArray(a);
        return;
    }
    case kDestroyInput:
        mxDestroyArray(const_cast<mxArray*>(prhs[1]));
        return;
    case kFreeGarbage: {
        double local = 0.0;
        mxFree(&local);
        return;
    }
    case kFreeTwice: {
        void* block = mxCalloc(1, 8);
        mxFree(block);
        mxFree(block);
        return;
    }
    case kAllocate: {
        // Nothing is released until all five allocations are made, in the order array, block,
        // sparse array, block, output. fail_allocation_at(3), armed just before the call,
        // therefore hits the sparse array while two earlier allocations are still held.
        mxArray* a = mxCreateDoubleMatrix_730(4, 1, mxREAL);
        void* b = mxCalloc(4, 8);
        mxArray* c = mxCreateSparse_730(4, 4, 4, mxREAL);
        void* d = mxCalloc(4, 4);
        plhs[0] = scalar(5.0);
        mxFree(d);
        mxDestroyArray(c);
        mxFree(b);
        mxDestroyArray(a);
        return;
    }
    case kSparse: {
        const mwSize n = static_cast<mwSize>(value(prhs[1], 0));
        const mwSize capacity = static_cast<mwSize>(value(prhs[1], 1));
        mxArray* s = mxCreateSparse_730(n, n, capacity, mxREAL);
        mwIndex* ir = mxGetIr_730(s);
        mwIndex* jc = mxGetJc_730(s);
        double* x = mxGetPr(s);
        // Writes one entry per column, so capacity must be at least n. For n = 3 the rows are 0,
        // 1, 2, the values 1, 2, 3 and the starts 0, 1, 2, 3; jc[0] is not written here and must
        // already be 0 from creation.
        for (mwSize c = 0; c < n; ++c) {
            ir[c] = c;
            x[c] = static_cast<double>(c + 1);
            jc[c + 1] = c + 1;
        }
        plhs[0] = s;
        return;
    }
    case kReturnInput:
        plhs[0] = const_cast<mxArray*>(prhs[1]);
        return;
    case kDestroyField:
        mxDestroyArray(mxGetFieldByNumber_730(prhs[1], 0, 0));
        return;
    case kCallOnTemporary: {
        mxArray* temporary = scalar(5.0);
        mxArray* result = nullptr;
        mexCallMATLABWithObject(1, &result, 1, &temporary, kHostFunction);
        const double first = value(result, 0);
        mxDestroyArray(result);
        mxDestroyArray(temporary);
        plhs[0] = scalar(first);
        return;
    }
    case kGuardedCount:
        plhs[0] = scalar(guard_destructions);
        return;
    default:
        mexErrMsgIdAndTxt("testplugin:mode", "unknown mode %g", value(prhs[0], 0));
    }
}
