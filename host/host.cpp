#include "host/host.h"

#include "host/mex_api.h"

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <type_traits>

static_assert(std::is_same_v<colljac::host::Index, mwIndex>, "host index type");

#if defined(COLLJAC_HOST_OCTAVE)
#define COLLJAC_FIELD_BY_NUMBER mxGetFieldByNumber
#define COLLJAC_CREATE_SPARSE mxCreateSparse
#define COLLJAC_ROW_INDICES mxGetIr
#define COLLJAC_COLUMN_STARTS mxGetJc
#define COLLJAC_CREATE_DOUBLES mxCreateDoubleMatrix
#define COLLJAC_CALL(nlhs, plhs, nrhs, prhs, name) mexCallMATLAB(nlhs, plhs, nrhs, prhs, name)
#else
#define COLLJAC_FIELD_BY_NUMBER mxGetFieldByNumber_730
#define COLLJAC_CREATE_SPARSE mxCreateSparse_730
#define COLLJAC_ROW_INDICES mxGetIr_730
#define COLLJAC_COLUMN_STARTS mxGetJc_730
#define COLLJAC_CREATE_DOUBLES mxCreateDoubleMatrix_730
#define COLLJAC_CALL(nlhs, plhs, nrhs, prhs, name) \
    mexCallMATLABWithObject(nlhs, plhs, nrhs, prhs, name)
#endif

namespace colljac {

void fail(const char* reason, const char* format, ...) {
    Error error{};
    std::snprintf(error.reason, sizeof error.reason, "%s", reason);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(error.message, sizeof error.message, format, arguments);
    va_end(arguments);
    throw error;
}

}  // namespace colljac

namespace colljac::host {

std::int64_t max_index() {
    using Limits = std::numeric_limits<Index>;
    constexpr auto largest = static_cast<unsigned long long>(Limits::max());
    constexpr auto cap = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(largest < cap ? largest : cap);
}

bool Array::is_struct() const { return array_ && mxIsStruct(array_); }

bool Array::is_real_dense_double() const {
    return array_ && mxIsDouble(array_) && !mxIsComplex(array_) && !mxIsSparse(array_);
}

const char* Array::describe() const {
    if (!array_) return "missing";
    if (mxIsStruct(array_)) return "a structure";
    if (mxIsDouble(array_)) {
        if (mxIsSparse(array_)) return "a sparse double array";
        if (mxIsComplex(array_)) return "a complex double array";
        return "a real double array";
    }
    return "not a double array";
}

std::size_t Array::rows() const { return mxGetM(array_); }
std::size_t Array::columns() const { return mxGetN(array_); }
std::size_t Array::count() const { return mxGetNumberOfElements(array_); }
const double* Array::doubles() const { return mxGetPr(array_); }
int Array::field_count() const { return mxGetNumberOfFields(array_); }

Array Array::field(int number) const {
    return Array(COLLJAC_FIELD_BY_NUMBER(array_, 0, number));
}

OwnedArray& OwnedArray::operator=(OwnedArray&& other) noexcept {
    std::swap(array_, other.array_);
    return *this;
}

OwnedArray::~OwnedArray() {
    if (array_) mxDestroyArray(array_);
}

OwnedArray OwnedArray::column(std::int64_t rows) {
    if (rows < 0 || rows > max_index()) fail("tooLarge", "a host column of %lld values is beyond the host's sizes", static_cast<long long>(rows));
    RawArray* array = COLLJAC_CREATE_DOUBLES(static_cast<mwSize>(rows), 1, mxREAL);
    if (!array) fail("outOfMemory", "the host could not create a column of %lld values", static_cast<long long>(rows));
    return OwnedArray(array);
}

double* OwnedArray::doubles() const { return mxGetPr(array_); }

OwnedArrays::~OwnedArrays() {
    for (std::int64_t k = 0; k < arrays_.size(); ++k) OwnedArray destroyed_with_this(arrays_[k]);
}

SparseOutput::SparseOutput(std::int64_t rows, std::int64_t columns, std::int64_t capacity) {
    const std::int64_t limit = max_index();
    if (rows > limit || columns > limit || capacity > limit)
        fail("tooLarge",
             "the matrix (%lld x %lld with up to %lld entries) is beyond the host's index range",
             static_cast<long long>(rows), static_cast<long long>(columns),
             static_cast<long long>(capacity));
    RawArray* array = COLLJAC_CREATE_SPARSE(static_cast<mwSize>(rows), static_cast<mwSize>(columns),
                                            static_cast<mwSize>(capacity), mxREAL);
    if (!array) fail("outOfMemory", "the host could not create the output matrix");
    array_ = OwnedArray(array);
    values_ = mxGetPr(array);
    row_indices_ = COLLJAC_ROW_INDICES(array);
    column_starts_ = COLLJAC_COLUMN_STARTS(array);
    column_starts_[0] = 0;
}

void* allocate_zeroed(std::size_t count, std::size_t element_size) {
    if (element_size != 0 && count > std::numeric_limits<std::size_t>::max() / element_size / 2)
        fail("tooLarge", "scratch of %zu elements is beyond this machine's address space", count);
    void* block = mxCalloc(count, element_size);
    if (!block && count != 0) fail("outOfMemory", "the host could not allocate %zu bytes of scratch", count * element_size);
    return block;
}

void release_block(void* block) noexcept {
    if (block) mxFree(block);
}

OwnedArray ArgumentList::call(const char* name) const {
    RawArray* result = nullptr;
    // The host reads the arguments only; its interface is not const-correct.
    auto** arguments = const_cast<RawArray**>(slots_.data());
    COLLJAC_CALL(1, &result, static_cast<int>(slots_.size()), arguments, name);
    if (!result) fail("badResult", "the host function \"%s\" returned no result", name);
    return OwnedArray(result);
}

}  // namespace colljac::host
