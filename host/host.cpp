#include "host/host.h"

#include "host/mex_api.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>

static_assert(std::is_same_v<colljac::host::Index, mwIndex>, "host index type");

#if defined(COLLJAC_HOST_OCTAVE)
#define COLLJAC_FIELD_BY_NUMBER mxGetFieldByNumber
#define COLLJAC_CREATE_SPARSE mxCreateSparse
#define COLLJAC_ROW_INDICES mxGetIr
#define COLLJAC_COLUMN_STARTS mxGetJc
#define COLLJAC_CAPACITY mxGetNzmax
#define COLLJAC_CREATE_DOUBLES mxCreateDoubleMatrix
#define COLLJAC_CALL(nlhs, plhs, nrhs, prhs, name) mexCallMATLAB(nlhs, plhs, nrhs, prhs, name)
// Octave only: storage of a sparse array replaced by blocks from mxCalloc,
// which the array then owns.
extern "C" {
void mxSetPr(mxArray* array, double* values);
void mxSetIr(mxArray* array, mwIndex* rows);
void mxSetNzmax(mxArray* array, mwSize capacity);
}
#else
#define COLLJAC_FIELD_BY_NUMBER mxGetFieldByNumber_730
#define COLLJAC_CREATE_SPARSE mxCreateSparse_730
#define COLLJAC_ROW_INDICES mxGetIr_730
#define COLLJAC_COLUMN_STARTS mxGetJc_730
#define COLLJAC_CAPACITY mxGetNzmax_730
#define COLLJAC_CREATE_DOUBLES mxCreateDoubleMatrix_730
#define COLLJAC_CALL(nlhs, plhs, nrhs, prhs, name) \
    mexCallMATLABWithObject(nlhs, plhs, nrhs, prhs, name)
#endif


namespace colljac::host {
namespace {

// Set from just before a call into the host until the host returns; left set
// when the host raises out of the call. volatile: the store before a call
// must stay even though only an unwinding destructor reads it.
volatile bool inside_host = false;

template <class Operation>
auto host_operation(Operation operation) -> decltype(operation()) {
    inside_host = true;
    if constexpr (std::is_void_v<decltype(operation())>) {
        operation();
        inside_host = false;
    } else {
        auto result = operation();
        inside_host = false;
        return result;
    }
}

// Every call into the host, each through host_operation. Below this block
// the host's names are poisoned: a new host call must be added here.
#define COLLJAC_THROUGH_HOST(call) host_operation([&] { return call; })

bool is_struct(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxIsStruct(a)); }
bool is_double(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxIsDouble(a)); }
bool is_complex(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxIsComplex(a)); }
bool is_sparse(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxIsSparse(a)); }
std::size_t rows_of(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxGetM(a)); }
std::size_t columns_of(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxGetN(a)); }
std::size_t count_of(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxGetNumberOfElements(a)); }
double* doubles_of(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxGetPr(a)); }
int field_count_of(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxGetNumberOfFields(a)); }
const char* field_name_of(const RawArray* a, int number) {
    return COLLJAC_THROUGH_HOST(mxGetFieldNameByNumber(a, number));
}
bool is_logical(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxIsLogical(a)); }
void* data_of(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxGetData(a)); }
RawArray* field_of(const RawArray* a, int number) {
    return COLLJAC_THROUGH_HOST(COLLJAC_FIELD_BY_NUMBER(a, 0, number));
}
RawArray* create_doubles(std::int64_t rows) {
    return COLLJAC_THROUGH_HOST(COLLJAC_CREATE_DOUBLES(static_cast<mwSize>(rows), 1, mxREAL));
}
RawArray* create_matrix(std::int64_t rows, std::int64_t columns) {
    return COLLJAC_THROUGH_HOST(COLLJAC_CREATE_DOUBLES(static_cast<mwSize>(rows), static_cast<mwSize>(columns), mxREAL));
}
RawArray* create_complex_column(std::int64_t rows) {
    return COLLJAC_THROUGH_HOST(COLLJAC_CREATE_DOUBLES(static_cast<mwSize>(rows), 1, mxCOMPLEX));
}
double* imaginary_of(const RawArray* a) { return COLLJAC_THROUGH_HOST(mxGetPi(a)); }
RawArray* create_sparse(std::int64_t rows, std::int64_t columns, std::int64_t capacity) {
    return COLLJAC_THROUGH_HOST(COLLJAC_CREATE_SPARSE(static_cast<mwSize>(rows), static_cast<mwSize>(columns),
                                                      static_cast<mwSize>(capacity), mxREAL));
}
Index* row_indices_of(RawArray* a) { return COLLJAC_THROUGH_HOST(COLLJAC_ROW_INDICES(a)); }
Index* column_starts_of(RawArray* a) { return COLLJAC_THROUGH_HOST(COLLJAC_COLUMN_STARTS(a)); }
const Index* input_row_indices_of(const RawArray* a) { return COLLJAC_THROUGH_HOST(COLLJAC_ROW_INDICES(a)); }
const Index* input_column_starts_of(const RawArray* a) { return COLLJAC_THROUGH_HOST(COLLJAC_COLUMN_STARTS(a)); }
std::int64_t capacity_of(const RawArray* a) {
    return static_cast<std::int64_t>(COLLJAC_THROUGH_HOST(COLLJAC_CAPACITY(a)));
}
#if defined(COLLJAC_HOST_OCTAVE)
void attach_storage(RawArray* a, double* values, Index* rows, std::int64_t capacity) {
    host_operation([&] {
        mxSetPr(a, values);
        mxSetIr(a, rows);
        mxSetNzmax(a, static_cast<mwSize>(capacity));
    });
}
#endif
void* calloc_block(std::size_t count, std::size_t element_size) {
    return COLLJAC_THROUGH_HOST(mxCalloc(count, element_size));
}
void destroy(RawArray* a) { host_operation([&] { mxDestroyArray(a); }); }
void free_block(void* block) { host_operation([&] { mxFree(block); }); }
void call_named(RawArray** result, int count, RawArray** arguments, const char* name) {
    host_operation([&] { COLLJAC_CALL(1, result, count, arguments, name); });
}
[[noreturn]] void raise_host_error(const char* identifier, const char* message) {
    host_operation([&] { mexErrMsgIdAndTxt(identifier, "%s", message); });
    __builtin_unreachable();
}
void host_warning(const char* identifier, const char* message) {
    host_operation([&] { mexWarnMsgIdAndTxt(identifier, "%s", message); });
}
#if defined(COLLJAC_HOST_OCTAVE) || defined(COLLJAC_POLL_OCTAVE_SIGNALS)
// Octave's own poll (octave_quit): its interrupt unwinds from inside the host.
void handle_pending_signal() {
    if (!octave_signal_caught) return;
    host_operation([] {
        octave_signal_caught = 0;
        octave_handle_signal();
    });
}
#else
void handle_pending_signal() {}
#endif

#undef COLLJAC_THROUGH_HOST
#undef COLLJAC_FIELD_BY_NUMBER
#undef COLLJAC_CREATE_SPARSE
#undef COLLJAC_ROW_INDICES
#undef COLLJAC_COLUMN_STARTS
#undef COLLJAC_CAPACITY
#undef COLLJAC_CREATE_DOUBLES
#undef COLLJAC_CALL

}  // namespace

#pragma GCC poison mxGetPr mxGetM mxGetN mxGetNumberOfElements mxIsDouble mxIsComplex mxIsSparse
#pragma GCC poison mxIsStruct mxGetNumberOfFields mxCalloc mxFree mxDestroyArray mexErrMsgIdAndTxt
#pragma GCC poison mxGetFieldByNumber mxCreateSparse mxGetIr mxGetJc mxCreateDoubleMatrix mexCallMATLAB
#pragma GCC poison mxGetFieldByNumber_730 mxCreateSparse_730 mxGetIr_730 mxGetJc_730
#pragma GCC poison mxCreateDoubleMatrix_730 mexCallMATLABWithObject mxSetPr mxSetIr mxSetNzmax
#pragma GCC poison mxGetFieldNameByNumber mxIsLogical mxGetData
#pragma GCC poison mxGetPi mexWarnMsgIdAndTxt mxGetNzmax mxGetNzmax_730
#pragma GCC poison octave_handle_signal

bool begin_call() noexcept {
    const bool outer = inside_host;
    inside_host = false;
    return outer;
}

void end_call(bool outer) noexcept { inside_host = outer; }

void release(RawArray* array, void* block) noexcept {
    if (inside_host) {
#if defined(COLLJAC_HOST_OCTAVE) || defined(COLLJAC_FREE_BLOCKS_AT_HOST_ERROR)
        // Octave's error is a C++ exception passing through here before
        // Octave reclaims the call, and a block it reclaims leaves a 40-byte
        // record behind for the rest of the session. So blocks are freed as
        // the error passes (mxFree takes them off Octave's list, which then
        // cannot free them again); arrays are left to Octave. The mark stays
        // set for the owners still to unwind. (The second macro: the same
        // rule in files built for the stand-in's Octave order.)
        if (block) {
            free_block(block);
            inside_host = true;
        }
#endif
        return;
    }
    if (array) destroy(array);
    if (block) free_block(block);
}

void raise_error(const char* identifier, const char* message) { raise_host_error(identifier, message); }

void warn(const char* identifier, const char* message) { host_warning(identifier, message); }

void poll_interrupt() { handle_pending_signal(); }

std::int64_t max_index() {
    using Limits = std::numeric_limits<Index>;
    constexpr auto largest = static_cast<unsigned long long>(Limits::max());
    constexpr auto cap = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(largest < cap ? largest : cap);
}

bool Array::is_struct() const { return array_ && host::is_struct(array_); }

bool Array::is_real_dense_double() const {
    return array_ && is_double(array_) && !is_complex(array_) && !is_sparse(array_);
}

bool Array::is_real_sparse_double() const {
    return array_ && is_double(array_) && !is_complex(array_) && is_sparse(array_);
}

const Index* Array::sparse_rows() const { return input_row_indices_of(array_); }
const Index* Array::sparse_starts() const { return input_column_starts_of(array_); }
std::int64_t Array::sparse_capacity() const { return capacity_of(array_); }

const char* Array::describe() const {
    if (!array_) return "missing";
    if (host::is_struct(array_)) return "a structure";
    if (is_double(array_)) {
        if (is_sparse(array_)) return "a sparse double array";
        if (is_complex(array_)) return "a complex double array";
        return "a real double array";
    }
    return "not a double array";
}

std::size_t Array::rows() const { return rows_of(array_); }
std::size_t Array::columns() const { return columns_of(array_); }
std::size_t Array::count() const { return count_of(array_); }
const double* Array::doubles() const { return doubles_of(array_); }
int Array::field_count() const { return field_count_of(array_); }

Array Array::field(int number) const { return Array(field_of(array_, number)); }

const char* Array::field_name(int number) const {
    const char* name = field_name_of(array_, number);
    return name ? name : "";
}

bool Array::is_logical() const { return array_ && host::is_logical(array_); }

bool Array::first_logical() const {
    // A logical value is one byte in every host.
    const auto* values = static_cast<const unsigned char*>(data_of(array_));
    return values && values[0] != 0;
}

OwnedArray& OwnedArray::operator=(OwnedArray&& other) noexcept {
    std::swap(array_, other.array_);
    return *this;
}

OwnedArray::~OwnedArray() { host::release(array_, nullptr); }

OwnedArray OwnedArray::column(std::int64_t rows) {
    if (rows < 0 || rows > max_index()) fail("tooLarge", "a host column of %lld values is beyond the host's sizes", static_cast<long long>(rows));
    RawArray* array = create_doubles(rows);
    if (!array) fail("outOfMemory", "the host could not create a column of %lld values", static_cast<long long>(rows));
    return OwnedArray(array);
}

OwnedArray OwnedArray::matrix(std::int64_t rows, std::int64_t columns) {
    if (rows < 0 || columns < 0 || rows > max_index() || columns > max_index() ||
        (columns > 0 && rows > max_index() / columns))
        fail("tooLarge", "a host matrix of %lld x %lld values is beyond the host's sizes",
             static_cast<long long>(rows), static_cast<long long>(columns));
    RawArray* array = create_matrix(rows, columns);
    if (!array)
        fail("outOfMemory", "the host could not create a matrix of %lld x %lld values",
             static_cast<long long>(rows), static_cast<long long>(columns));
    return OwnedArray(array);
}

double* OwnedArray::doubles() const { return doubles_of(array_); }

OwnedArray OwnedArray::complex_column(std::int64_t rows) {
    if (rows < 0 || rows > max_index()) fail("tooLarge", "a host column of %lld values is beyond the host's sizes", static_cast<long long>(rows));
    RawArray* array = create_complex_column(rows);
    if (!array) fail("outOfMemory", "the host could not create a complex column of %lld values", static_cast<long long>(rows));
    return OwnedArray(array);
}

double* OwnedArray::imaginary() const { return imaginary_of(array_); }

void OwnedArrays::drop(std::int64_t k) { OwnedArray destroyed(std::exchange(arrays_[k], nullptr)); }

OwnedArrays::~OwnedArrays() {
    for (std::int64_t k = 0; k < arrays_.size(); ++k) OwnedArray destroyed_with_this(arrays_[k]);
}

#if defined(COLLJAC_HOST_OCTAVE)
namespace {

// From this many entries on, Octave's own matrix is the cheaper output: the
// one host call it takes (tens of microseconds) is less than the copy and
// the second zero-filled block it saves (about 5 ns an entry at this size).
constexpr std::int64_t octave_owned_output_capacity = 1 << 15;

// spalloc (rows, columns, capacity): a sparse matrix of Octave's, zero-filled,
// all column starts 0, whose arrays the plug-in may write until it returns
// the matrix (it holds the only reference).
OwnedArray octave_sparse_matrix(std::int64_t rows, std::int64_t columns, std::int64_t capacity) {
    OwnedArray sizes[3] = {OwnedArray::column(1), OwnedArray::column(1), OwnedArray::column(1)};
    sizes[0].doubles()[0] = static_cast<double>(rows);
    sizes[1].doubles()[0] = static_cast<double>(columns);
    sizes[2].doubles()[0] = static_cast<double>(capacity);
    ArgumentList arguments(3);
    for (int k = 0; k < 3; ++k) arguments.set(k, sizes[k].get());
    OwnedArray matrix = arguments.call("spalloc");
    const Array view = matrix.view();
    if (!view.is_real_sparse_double() || static_cast<std::int64_t>(view.rows()) != rows ||
        static_cast<std::int64_t>(view.columns()) != columns || view.sparse_capacity() < capacity ||
        !doubles_of(matrix.get()) || !row_indices_of(matrix.get()) || !column_starts_of(matrix.get()))
        fail("badResult", "the host function \"spalloc\" did not return a %lld x %lld sparse matrix with room for %lld entries",
             static_cast<long long>(rows), static_cast<long long>(columns), static_cast<long long>(capacity));
    return matrix;
}

}  // namespace
#endif

SparseOutput::SparseOutput(std::int64_t rows, std::int64_t columns, std::int64_t capacity) {
    const std::int64_t limit = max_index();
    if (rows > limit || columns > limit || capacity > limit)
        fail("tooLarge",
             "the matrix (%lld x %lld with up to %lld entries) is beyond the host's index range",
             static_cast<long long>(rows), static_cast<long long>(columns),
             static_cast<long long>(capacity));
#if defined(COLLJAC_HOST_OCTAVE)
    // Octave allocates a sparse array's storage inside mxCreateSparse and
    // loses what it has allocated when part of it fails, for the rest of the
    // session. A trial allocation of the same size first makes a capacity
    // the process cannot hold this plug-in's outOfMemory, not Octave's
    // error.
    if (capacity > 1) {
        const auto count = static_cast<std::size_t>(capacity);
        std::unique_ptr<void, void (*)(void*)> trial_values(std::malloc(count * sizeof(double)), std::free);
        std::unique_ptr<void, void (*)(void*)> trial_rows(std::malloc(count * sizeof(Index)), std::free);
        if (!trial_values || !trial_rows)
            fail("outOfMemory", "the host could not hold the output matrix's %lld entries",
                 static_cast<long long>(capacity));
    }
    RawArray* array = nullptr;
    if (capacity >= octave_owned_output_capacity) {
        // A large output as Octave's own sparse matrix (spalloc), written
        // in place: Octave returns it as it is, where an array of
        // mxCreateSparse is copied entry by entry into a new zero-filled
        // Octave matrix when the call returns.
        array_ = octave_sparse_matrix(rows, columns, capacity);
        array = array_.get();
    } else {
        // A small one: an array with room for one entry, then its storage
        // from mxCalloc, which Octave reclaims at its error like every
        // block of the call.
        array = create_sparse(rows, columns, capacity > 1 ? 1 : capacity);
        if (!array) fail("outOfMemory", "the host could not create the output matrix");
        array_ = OwnedArray(array);
        if (capacity > 1) {
            Scratch<double> values(capacity);
            Scratch<Index> row_indices(capacity);
            double* old_values = doubles_of(array);
            Index* old_rows = row_indices_of(array);
            attach_storage(array, values.data(), row_indices.data(), capacity);
            // The array owns them now, and frees them with itself.
            values.release();
            row_indices.release();
            host::release(nullptr, old_values);
            host::release(nullptr, old_rows);
        }
    }
#else
    RawArray* array = create_sparse(rows, columns, capacity);
    if (!array) fail("outOfMemory", "the host could not create the output matrix");
    array_ = OwnedArray(array);
#endif
    values_ = doubles_of(array);
    row_indices_ = row_indices_of(array);
    column_starts_ = column_starts_of(array);
    column_starts_[0] = 0;
}

void* allocate_zeroed(std::size_t count, std::size_t element_size) {
    if (element_size != 0 && count > std::numeric_limits<std::size_t>::max() / element_size / 2)
        fail("tooLarge", "scratch of %zu elements is beyond this machine's address space", count);
#if defined(COLLJAC_HOST_OCTAVE)
    // Octave's mxCalloc raises its own error, without an identifier, when
    // the C library refuses a block: a trial allocation first, as for the
    // output's storage.
    if (count != 0 && element_size != 0) {
        std::unique_ptr<void, void (*)(void*)> trial(std::malloc(count * element_size), std::free);
        if (!trial)
            fail("outOfMemory", "the host could not allocate %zu bytes of scratch (%zu elements of %zu bytes)",
                 count * element_size, count, element_size);
    }
#endif
    void* block = calloc_block(count, element_size);
    if (!block && count != 0) fail("outOfMemory", "the host could not allocate %zu bytes of scratch", count * element_size);
    return block;
}

OwnedArray ArgumentList::call(const char* name) const {
    RawArray* result = nullptr;
    // The host reads the arguments only; its interface is not const-correct.
    auto** arguments = const_cast<RawArray**>(slots_.data());
    call_named(&result, static_cast<int>(slots_.size()), arguments, name);
    if (!result) fail("badResult", "the host function \"%s\" returned no result", name);
    return OwnedArray(result);
}

}  // namespace colljac::host

// The core's memory seam over the host: its blocks are the host's, under
// the same rule at a host error as every other owner's.
namespace colljac::memory {

void* allocate_zeroed(std::size_t count, std::size_t element_size) {
    return host::allocate_zeroed(count, element_size);
}

void release(void* block) noexcept { host::release(nullptr, block); }

void poll_interrupt() { host::poll_interrupt(); }

}  // namespace colljac::memory
