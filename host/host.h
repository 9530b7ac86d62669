// The thin C++ layer over the host's arrays, memory and named functions.
// Nothing outside host/ sees a host function name.
//
// Who frees what, when a call ends:
//   - The plug-in leaves a call by returning, by its own Error or by its own
//     std::bad_alloc: every owner below (OwnedArray, Scratch, and the types
//     made of them) frees what it holds before mexFunction returns or
//     raises.
//   - The host raises inside one of its own operations (a host function's
//     error, an interrupt, its out-of-memory handler in mxCalloc or
//     mxCreate*): nothing is freed. The host reclaims every array and block
//     of the call itself, before unwinding the plug-in (MATLAB) or after
//     (Octave); freeing them as well would free them twice. The Octave
//     flavour alone frees its mxCalloc blocks as the error unwinds them
//     (Octave keeps a record of each block it reclaims, for the session);
//     arrays stay Octave's.
// Enforced in host.cpp, in one place: every call into the host runs inside
// host_operation(), which marks "inside the host" before the call and clears
// the mark when the host returns. An error unwinding out of the host leaves
// the mark set, and release(), the one function every owner frees through,
// frees nothing while it is set. mexFunction clears the mark at entry
// (begin_call) and, returning, puts back what it found (end_call): a host
// function may run this same file, nested, and the outer call is still
// inside that host operation when the nested one returns. A host that does
// not return at all runs no destructor, which is as safe. Nothing here
// catches what the host throws.
#pragma once

#include "core/memory.h"
#include "core/output.h"
#include "host/error.h"

#include <cstddef>
#include <cstdint>
#include <utility>

struct mxArray_tag;

namespace colljac::host {

using RawArray = mxArray_tag;

// The host's integer type for row indices and column starts: the one the
// core writes (core/output.h).
using Index = colljac::Index;

// Largest entry count, row or column count the host's index type can carry.
std::int64_t max_index();

// First thing in every mexFunction: no host operation is running. Returns
// the mark as it was (set when this call is nested in a host operation of
// an outer call of the same file).
bool begin_call() noexcept;
// Last thing before mexFunction returns normally: the mark begin_call found.
void end_call(bool outer) noexcept;
// The one place where owners give memory back to the host: destroys `array`
// and frees `block` (either may be null), unless the host has raised inside
// one of its operations, which reclaims them itself (Octave: the block is
// freed even then).
void release(RawArray* array, void* block) noexcept;
// Raises the host error `identifier` with `message`; does not return.
[[noreturn]] void raise_error(const char* identifier, const char* message);
// Lets the host raise a pending interrupt (Ctrl+C) inside a computation that
// makes no host call, as it would at the next one; cheap: a flag is read.
// Octave raises its own interrupt here. MATLAB documents no C call that polls
// for Ctrl+C, so in its flavour this does nothing and the interrupt waits
// for the next host call, or the end of the call.
void poll_interrupt();
// Issues the host warning `identifier` with `message`. The host may make it
// an error, raised inside the call like any other host error.
void warn(const char* identifier, const char* message);

// Read-only view of a host array the plug-in does not own.
class Array {
public:
    Array() = default;
    explicit Array(const RawArray* array) : array_(array) {}

    bool present() const { return array_ != nullptr; }
    const RawArray* raw() const { return array_; }

    bool is_struct() const;
    // Real, dense, double: the only class whose numbers the plug-ins read.
    bool is_real_dense_double() const;
    // What the array is, for messages: "char", "complex double", ...
    const char* describe() const;

    std::size_t rows() const;
    std::size_t columns() const;
    std::size_t count() const;
    const double* doubles() const;

    // Real, sparse, double: its values are doubles() at the positions
    // sparse_rows() gives, column c from sparse_starts()[c] to
    // sparse_starts()[c + 1] (columns() + 1 starts). Rows and values have
    // room for sparse_capacity() entries (the host's nzmax), which the
    // column starts need not respect.
    bool is_real_sparse_double() const;
    const Index* sparse_rows() const;
    const Index* sparse_starts() const;
    std::int64_t sparse_capacity() const;

    int field_count() const;
    Array field(int number) const;  // of element 0; absent when unset
    const char* field_name(int number) const;  // "" when the host gives none

    bool is_logical() const;
    // The first value of a logical array with at least one value.
    bool first_logical() const;

private:
    const RawArray* array_ = nullptr;
};

// A host array the plug-in owns: destroyed unless released to the host.
class OwnedArray {
public:
    OwnedArray() = default;
    explicit OwnedArray(RawArray* array) : array_(array) {}
    OwnedArray(OwnedArray&& other) noexcept : array_(std::exchange(other.array_, nullptr)) {}
    OwnedArray& operator=(OwnedArray&& other) noexcept;
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;
    ~OwnedArray();

    // A real rows x 1 double column, zero-filled.
    static OwnedArray column(std::int64_t rows);
    // A real rows x columns double matrix, zero-filled.
    static OwnedArray matrix(std::int64_t rows, std::int64_t columns);
    // A complex rows x 1 double column, zero-filled: doubles() holds the
    // real parts, imaginary() the imaginary parts.
    static OwnedArray complex_column(std::int64_t rows);

    RawArray* get() const { return array_; }
    Array view() const { return Array(array_); }
    double* doubles() const;
    double* imaginary() const;
    RawArray* release() { return std::exchange(array_, nullptr); }

private:
    RawArray* array_ = nullptr;
};

// The output: a real sparse matrix whose arrays the plug-in fills in place.
class SparseOutput {
public:
    // rows x columns with room for exactly `capacity` entries; all column
    // starts are 0. In Octave a large one is Octave's own matrix, written
    // in place, which Octave returns without a copy.
    SparseOutput(std::int64_t rows, std::int64_t columns, std::int64_t capacity);

    double* values() const { return values_; }
    Index* row_indices() const { return row_indices_; }
    Index* column_starts() const { return column_starts_; }
    RawArray* release() { return array_.release(); }

private:
    OwnedArray array_;
    double* values_ = nullptr;
    Index* row_indices_ = nullptr;
    Index* column_starts_ = nullptr;
};

// Zero-filled memory from the host's allocator, which reclaims it should a
// host call abort the plug-in. The core's Scratch blocks come from here
// (core/memory.h, implemented in host.cpp).
void* allocate_zeroed(std::size_t count, std::size_t element_size);

template <class T>
using Scratch = colljac::Scratch<T>;

// Host arrays owned as a group, e.g. one scalar per parameter value.
class OwnedArrays {
public:
    explicit OwnedArrays(std::int64_t count) : arrays_(count) {}
    OwnedArrays(const OwnedArrays&) = delete;
    OwnedArrays& operator=(const OwnedArrays&) = delete;
    ~OwnedArrays();
    // Slot k takes `array` (the slot is empty).
    void adopt(std::int64_t k, OwnedArray array) { arrays_[k] = array.release(); }
    // Slot k's array, if any, is destroyed; the slot is empty.
    void drop(std::int64_t k);
    RawArray* operator[](std::int64_t k) const { return arrays_[k]; }

private:
    Scratch<RawArray*> arrays_;
};

// The arguments of one named host function, built once per call. Slots hold
// borrowed arrays: inputs of the call or temporaries the plug-in owns.
class ArgumentList {
public:
    explicit ArgumentList(std::int64_t count) : slots_(count) {}
    void set(std::int64_t slot, const RawArray* array) { slots_[slot] = array; }
    std::int64_t size() const { return slots_.size(); }

    // Calls `name` with these arguments for one result, which the caller owns.
    // A host error inside the function ends the plug-in call (and is not
    // ours to catch).
    OwnedArray call(const char* name) const;

private:
    Scratch<const RawArray*> slots_;
};

}  // namespace colljac::host
