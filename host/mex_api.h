// The subset of the host's C interface that the plug-ins use, declared from
// what each call site relies on. Two flavours share this header:
//   - the MATLAB binary interface (default): 64-bit sizes, the "_730" names;
//   - GNU Octave (COLLJAC_HOST_OCTAVE): the unsuffixed names and Octave's
//     own size type.
// Only host/ and the stand-in host include it.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

extern "C" {

struct mxArray_tag;
typedef struct mxArray_tag mxArray;

#if defined(COLLJAC_HOST_OCTAVE)
#if defined(COLLJAC_OCTAVE_INDEX64)
typedef std::int64_t mwSize;
typedef std::int64_t mwIndex;
#else
typedef int mwSize;
typedef int mwIndex;
#endif
#else
typedef std::size_t mwSize;
typedef std::size_t mwIndex;
#endif

// Real, as opposed to complex, storage: the last argument of the creators.
enum { mxREAL = 0 };
// Complex storage: a real and an imaginary part (mxGetPr, mxGetPi).
enum { mxCOMPLEX = 1 };

// Plug-in entry and version query, defined by every plug-in.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexfilerequiredapiversion(unsigned int* built_by, unsigned int* target);

// Inspection.
double* mxGetPr(const mxArray* array);
double* mxGetPi(const mxArray* array);
std::size_t mxGetM(const mxArray* array);
std::size_t mxGetN(const mxArray* array);
std::size_t mxGetNumberOfElements(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);
bool mxIsStruct(const mxArray* array);
int mxGetNumberOfFields(const mxArray* array);
const char* mxGetFieldNameByNumber(const mxArray* structure, int field);
bool mxIsLogical(const mxArray* array);
void* mxGetData(const mxArray* array);

// Memory the host can reclaim if a call is aborted.
void* mxCalloc(std::size_t count, std::size_t element_size);
void mxFree(void* block);
void mxDestroyArray(mxArray* array);

// Errors: does not return.
[[noreturn]] void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...);
// Warnings: returns, unless the host makes this warning an error.
void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...);

#if defined(COLLJAC_HOST_OCTAVE) || defined(COLLJAC_POLL_OCTAVE_SIGNALS)
// Octave's pending-signal state (its quit.h, C linkage): the signal handler
// sets the flag; octave_handle_signal raises Octave's interrupt when Ctrl+C
// is among the signals caught, and returns otherwise.
extern volatile sig_atomic_t octave_signal_caught;
void octave_handle_signal(void);
#endif

#if defined(COLLJAC_HOST_OCTAVE)
mxArray* mxGetFieldByNumber(const mxArray* structure, mwIndex element, int field);
mxArray* mxCreateSparse(mwSize rows, mwSize columns, mwSize capacity, int complexity);
mwIndex* mxGetIr(const mxArray* sparse);
mwIndex* mxGetJc(const mxArray* sparse);
mwSize mxGetNzmax(const mxArray* sparse);
mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize columns, int complexity);
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
#else
mxArray* mxGetFieldByNumber_730(const mxArray* structure, mwIndex element, int field);
mxArray* mxCreateSparse_730(mwSize rows, mwSize columns, mwSize capacity, int complexity);
mwIndex* mxGetIr_730(const mxArray* sparse);
mwIndex* mxGetJc_730(const mxArray* sparse);
mwSize mxGetNzmax_730(const mxArray* sparse);
mxArray* mxCreateDoubleMatrix_730(mwSize rows, mwSize columns, int complexity);
int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                            const char* name);
#endif

}  // extern "C"
