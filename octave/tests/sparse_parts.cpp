// [starts, rows, values] = colljac_sparse_parts(S)
// The stored entries of a real sparse matrix as they are kept, explicit
// zeros included: column starts (columns + 1), 0-based row indices and
// values, each a column.
#include "host/mex_api.h"

#include <cstdint>

// Copies the sparse input's three internal arrays unchanged into double columns, so a test can see
// exactly what is stored, zeros included. The input is checked first, then all three columns are
// built, and those the caller did not request are destroyed.
extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs,
                                                                   const mxArray* prhs[]) {
    // The count is tested first, so prhs[0] is not read when there is no input; the error call
    // does not return.
    if (nrhs != 1 || !mxIsSparse(prhs[0]) || !mxIsDouble(prhs[0]) || mxIsComplex(prhs[0]))
        mexErrMsgIdAndTxt("colljac_sparse_parts:input", "expects one real sparse matrix");
    const mxArray* matrix = prhs[0];
    const std::size_t columns = mxGetN(matrix);
    const mwIndex* starts = mxGetJc(matrix);
    const mwIndex* rows = mxGetIr(matrix);
    const double* values = mxGetPr(matrix);
    // The last column start is the number of entries in use, which may be below the allocated
    // capacity: starts 0, 1, 3 for two columns give 3.
    const std::size_t count = static_cast<std::size_t>(starts[columns]);

    mxArray* out_starts = mxCreateDoubleMatrix(static_cast<mwSize>(columns + 1), 1, mxREAL);
    mxArray* out_rows = mxCreateDoubleMatrix(static_cast<mwSize>(count), 1, mxREAL);
    mxArray* out_values = mxCreateDoubleMatrix(static_cast<mwSize>(count), 1, mxREAL);
    for (std::size_t k = 0; k <= columns; ++k)
        mxGetPr(out_starts)[k] = static_cast<double>(starts[k]);
    for (std::size_t k = 0; k < count; ++k) {
        mxGetPr(out_rows)[k] = static_cast<double>(rows[k]);
        mxGetPr(out_values)[k] = values[k];
    }
    mxArray* outputs[3] = {out_starts, out_rows, out_values};
    for (int k = 0; k < 3; ++k) {
        // With nlhs = 0 the first output is still handed back, as the host allows for ans.
        if (k < (nlhs < 1 ? 1 : nlhs))
            plhs[k] = outputs[k];
        else
            mxDestroyArray(outputs[k]);
    }
}
