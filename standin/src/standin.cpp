// The stand-in library: builders, readers and the plug-in loader.
#include "standin/standin.h"

#include "runtime.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace standin {
namespace {

using detail::Kind;

// Counts the allocation before registering the array, so an injected failure leaves nothing in the
// registry: the array is still held by the parameter and is freed as the error passes. Builders
// run their argument checks before they get here, so a rejected argument is not counted as an
// allocation.
ArrayPtr make(std::unique_ptr<mxArray_tag> array) {
    detail::count_builder_allocation();
    return ArrayPtr(detail::adopt(std::move(array)));
}

// Sets kind and dimensions only. Every storage vector stays empty, and the builder must fill the
// one its kind uses to the matching length before calling make.
std::unique_ptr<mxArray_tag> shaped(Kind kind, std::size_t rows, std::size_t columns) {
    auto a = std::make_unique<mxArray_tag>();
    a->kind = kind;
    a->rows = rows;
    a->columns = columns;
    return a;
}

// Reports a misuse by the caller as a std::exception, which keeps it apart from a HostError:
// catch_host_error lets it through.
void require(bool condition, const char* what) {
    if (!condition) throw std::invalid_argument(what);
}

// Compares bytes rather than values, so a NaN matches an identical NaN while 0.0 and -0.0 differ.
// The zero-count test keeps memcmp away from the null data pointer an empty vector may have.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b, std::size_t count) {
    return a.size() >= count && b.size() >= count &&
           (count == 0 || std::memcmp(a.data(), b.data(), count * sizeof(double)) == 0);
}

}  // namespace

// Values are stored as given, column after column: for 2 by 3, the element at row 1, column 2
// (from zero) is column_major[2*2+1], the last of six.
ArrayPtr matrix(std::size_t rows, std::size_t columns, const std::vector<double>& column_major) {
    require(column_major.size() == rows * columns, "matrix: need rows*columns values");
    auto a = shaped(Kind::Double, rows, columns);
    a->real = column_major;
    return make(std::move(a));
}

ArrayPtr column(const std::vector<double>& values) { return matrix(values.size(), 1, values); }

ArrayPtr scalar(double value) { return matrix(1, 1, {value}); }

ArrayPtr empty() { return matrix(0, 0, {}); }

ArrayPtr complex_matrix(std::size_t rows, std::size_t columns, const std::vector<double>& real,
                        const std::vector<double>& imaginary) {
    require(real.size() == rows * columns && imaginary.size() == rows * columns,
            "complex_matrix: need rows*columns real and imaginary parts");
    auto a = shaped(Kind::Double, rows, columns);
    a->complex = true;
    a->real = real;
    a->imag = imaginary;
    return make(std::move(a));
}

// Checks only the lengths and the last column start. Order of the starts, row ranges and ascending
// rows are not tested here; check_canonical tests them on what read_sparse returns.
ArrayPtr sparse_matrix(std::size_t rows, std::size_t columns, const std::vector<std::int64_t>& p,
                       const std::vector<std::int64_t>& i, const std::vector<double>& x) {
    require(p.size() == columns + 1, "sparse_matrix: need columns + 1 column starts");
    require(i.size() == x.size(), "sparse_matrix: need as many row indices as values");
    require(p.back() == static_cast<std::int64_t>(i.size()),
            "sparse_matrix: the last column start must equal the number of entries");
    auto a = shaped(Kind::Double, rows, columns);
    a->sparse = true;
    a->capacity = x.size();
    // An array without entries still gets one element of storage, so ir and real are never empty,
    // while capacity stays 0 and shows that no entry fits.
    const std::size_t room = x.empty() ? 1 : x.size();
    a->real.assign(room, 0.0);
    a->ir.assign(room, 0);
    std::copy(x.begin(), x.end(), a->real.begin());
    for (std::size_t k = 0; k < i.size(); ++k) a->ir[k] = static_cast<mwIndex>(i[k]);
    a->jc.assign(p.begin(), p.end());
    return make(std::move(a));
}

ArrayPtr char_array(const std::string& text) {
    auto a = shaped(Kind::Char, 1, text.size());
    a->text = text;
    return make(std::move(a));
}

ArrayPtr logical_scalar(bool value) {
    auto a = shaped(Kind::Logical, 1, 1);
    a->logicals.assign(1, value ? 1 : 0);
    return make(std::move(a));
}

ArrayPtr int32_matrix(std::size_t rows, std::size_t columns, const std::vector<std::int32_t>& values) {
    require(values.size() == rows * columns, "int32_matrix: need rows*columns values");
    auto a = shaped(Kind::Int32, rows, columns);
    a->int32s = values;
    return make(std::move(a));
}

// Elements start as null pointers, meaning not set; same_array treats two such elements as equal.
ArrayPtr cell_array(std::size_t count) {
    auto a = shaped(Kind::Cell, 1, count);
    a->slots.assign(count, nullptr);
    return make(std::move(a));
}

ArrayPtr structure(int field_count) { return structure_array(1, field_count); }

// Builds the unnamed structure first and then attaches the names, so field f is called names[f]. A
// structure made by the other builders keeps an empty name list.
ArrayPtr named_structure(const std::vector<std::string>& names) {
    ArrayPtr s = structure_array(1, static_cast<int>(names.size()));
    s.get()->field_names = names;
    return s;
}

ArrayPtr structure_array(std::size_t elements, int field_count) {
    // Must come before the cast below, which would turn a negative count into a huge unsigned one.
    require(field_count >= 0, "structure: negative field count");
    auto a = shaped(Kind::Struct, 1, elements);
    a->field_count = field_count;
    // Fields of one element lie together: with 3 elements of 2 fields there are 6 slots, and field
    // 1 of element 2 is slot 2*2+1 = 5.
    a->slots.assign(elements * static_cast<std::size_t>(field_count), nullptr);
    return make(std::move(a));
}

// Takes ownership of value and puts it in element 0 only. If a check throws, value still belongs
// to the parameter and the structure is unchanged. A null value clears the field.
void set_field(mxArray* structure, int field, ArrayPtr value) {
    mxArray_tag* s = detail::checked(structure, "set_field");
    require(s->kind == Kind::Struct, "set_field: not a structure");
    require(field >= 0 && field < s->field_count, "set_field: no such field");
    require(s->rows * s->columns >= 1, "set_field: structure array has no element 0");
    require(value == nullptr || value.get() != structure, "set_field: a structure cannot hold itself");
    // Element 0 starts at slot 0, so the field number is the slot index without any offset.
    mxArray*& slot = s->slots[static_cast<std::size_t>(field)];
    detail::destroy_tree(slot);
    // Release comes before contain: from here the structure owns the array, and an ArrayPtr still
    // holding it would destroy it a second time. The old contents went first, since this
    // assignment drops the last pointer to them here.
    slot = value.release();
    if (slot != nullptr) detail::contain(slot);
}

ArrayPtr opaque(const std::string& name) {
    auto a = shaped(Kind::Opaque, 1, 1);
    a->text = name;
    return make(std::move(a));
}

// Null and arrays of another kind give an empty string, but a pointer that is not live aborts in
// checked.
std::string opaque_name(const mxArray* array) {
    if (array == nullptr) return "";
    const mxArray_tag* a = detail::checked(array, "opaque_name");
    return a->kind == Kind::Opaque ? a->text : "";
}

ArrayPtr copy(const mxArray* array) {
    if (array == nullptr) return nullptr;
    detail::count_builder_allocation();
    return ArrayPtr(detail::deep_copy(array));
}

// Takes a snapshot that no longer depends on the array. Null or the wrong kind throws, whereas a
// dead pointer aborts. The column starts are copied unaltered, even when inconsistent, so that
// check_canonical can report them.
Sparse read_sparse(const mxArray* array) {
    if (array == nullptr) throw std::invalid_argument("read_sparse: null array");
    const mxArray_tag* a = detail::checked(array, "read_sparse");
    if (a->kind != Kind::Double || !a->sparse || a->complex)
        throw std::invalid_argument("read_sparse: not a real sparse array");
    Sparse s;
    s.rows = a->rows;
    s.columns = a->columns;
    s.capacity = a->capacity;
    s.p.assign(a->jc.begin(), a->jc.end());
    // Copy no more than the storage holds, whatever the last start claims;
    // check_canonical reports a start beyond the capacity.
    std::size_t count = a->jc.empty() ? 0 : static_cast<std::size_t>(a->jc.back());
    // With capacity 4 and a last start of 6, four entries are copied while p still ends in 6.
    if (count > a->capacity) count = a->capacity;
    s.i.assign(a->ir.begin(), a->ir.begin() + static_cast<std::ptrdiff_t>(count));
    s.x.assign(a->real.begin(), a->real.begin() + static_cast<std::ptrdiff_t>(count));
    return s;
}

// Returns an empty string for a well-formed matrix, otherwise a description of the first problem
// found. The order of the tests matters, because each one makes the indexing in the later ones
// valid.
std::string check_canonical(const Sparse& m) {
    if (m.p.size() != m.columns + 1)
        return "expected " + std::to_string(m.columns + 1) + " column starts, found " +
               std::to_string(m.p.size());
    // The length test above ensures at least one start, so p[0] and p.back() exist even with no
    // columns.
    if (m.p[0] != 0) return "first column start is " + std::to_string(m.p[0]) + ", not 0";
    for (std::size_t c = 0; c < m.columns; ++c)
        if (m.p[c + 1] < m.p[c])
            return "column starts decrease at column " + std::to_string(c) + " (" +
                   std::to_string(m.p[c]) + " then " + std::to_string(m.p[c + 1]) + ")";
    // Starting at 0 and never decreasing, the last start cannot be negative, so the casts to
    // size_t below keep its value.
    const std::int64_t count = m.p.back();
    if (count > static_cast<std::int64_t>(m.capacity))
        return "last column start " + std::to_string(count) + " exceeds the capacity " +
               std::to_string(m.capacity);
    if (m.i.size() != static_cast<std::size_t>(count) || m.x.size() != static_cast<std::size_t>(count))
        return "expected " + std::to_string(count) + " row indices and values, found " +
               std::to_string(m.i.size()) + " and " + std::to_string(m.x.size());
    // The starts now stay within 0..count and i has count elements, so each k is a valid index.
    for (std::size_t c = 0; c < m.columns; ++c)
        for (std::int64_t k = m.p[c]; k < m.p[c + 1]; ++k) {
            const std::int64_t row = m.i[static_cast<std::size_t>(k)];
            if (row < 0 || row >= static_cast<std::int64_t>(m.rows))
                return "row index " + std::to_string(row) + " out of range in column " +
                       std::to_string(c) + " (entry " + std::to_string(k) + ")";
            // The first entry of a column has no predecessor to compare with, so rows may drop
            // from one column to the next. Equal rows fail too: p = {0, 2} with i = {1, 1} is
            // reported at entry 1 as "1 then 1".
            if (k > m.p[c] && row <= m.i[static_cast<std::size_t>(k - 1)])
                return "row indices not strictly ascending in column " + std::to_string(c) +
                       " (entry " + std::to_string(k) + ": " +
                       std::to_string(m.i[static_cast<std::size_t>(k - 1)]) + " then " +
                       std::to_string(row) + ")";
        }
    return "";
}

// ---- plug-in files ---------------------------------------------------------

namespace {

// A plug-in linked with its own copy of the unwinder (-static-libgcc) throws
// with that copy, which then runs this program's personality routine, which
// uses the process's shared unwinder on the plug-in's context; the shared
// unwinder must have unwound once before, or it aborts. One throw makes
// sure it has.
void prime_shared_unwinder() {
    // A function-local static is initialised once, so the throw happens on the first load only,
    // even with several threads.
    static const bool primed = [] {
        try {
            throw 0;
        } catch (int) {
        }
        return true;
    }();
    (void)primed;
}

}  // namespace

// Both preparations must precede dlopen: RTLD_NOW resolves the plug-in's undefined functions at
// once and fails if one is not found. RTLD_LOCAL keeps its symbols from serving libraries loaded
// later, so several plug-ins can each export mexFunction.
Plugin::Plugin(const std::string& path) {
    detail::mex_loaded();
    prime_shared_unwinder();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (why ? why : "unknown error"));
    }
    entry_ = reinterpret_cast<decltype(entry_)>(dlsym(handle_, "mexFunction"));
    version_ = reinterpret_cast<decltype(version_)>(dlsym(handle_, "mexfilerequiredapiversion"));
    if (entry_ == nullptr || version_ == nullptr) {
        const std::string missing = entry_ == nullptr ? "mexFunction" : "mexfilerequiredapiversion";
        // The destructor does not run for a constructor that throws, so the library has to be
        // closed here.
        dlclose(handle_);
        handle_ = nullptr;
        throw std::runtime_error(path + " does not export " + missing);
    }
}

Plugin::~Plugin() {
    // Closing may unmap the plug-in's code, so entry_ and version_ must not be used afterwards.
    if (handle_ != nullptr) dlclose(handle_);
}

namespace {

// Leaves the call scope however the call ends.
class CallScope {
public:
    CallScope() { detail::enter_call(); }
    ~CallScope() {
        if (!left_) detail::leave_call();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    detail::Reclaimed leave() {
        // Set before leaving, so that the destructor does not leave the scope a second time, which
        // would close the caller's scope instead.
        left_ = true;
        return detail::leave_call();
    }

private:
    bool left_ = false;
};

}  // namespace

// Runs the plug-in in its own scope and turns whatever it throws into error fields. Outputs are
// handed over first, then the scope reclaims what is left, then warnings are collected. Nothing is
// handed over after an error, so arrays the plug-in had already put in plhs are reclaimed with the
// rest.
CallResult Plugin::call(const std::vector<const mxArray*>& inputs, int nlhs) const {
    CallResult result;
    const std::size_t requested = nlhs > 0 ? static_cast<std::size_t>(nlhs) : 0;
    // The host always offers one slot, for the answer value.
    std::vector<mxArray*> plhs(requested > 0 ? requested : 1, nullptr);
    // A private copy: the plug-in receives a writable pointer table, and changes to it do not
    // reach the caller's vector.
    std::vector<const mxArray*> prhs(inputs);
    std::vector<mxArray*> handed;
    // Marks where this call's warnings begin, so that earlier ones recorded for an enclosing call
    // are not taken.
    const std::size_t first_warning = detail::warning_count();
    {
        CallScope scope;
        try {
            entry_(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
            result.ok = true;
        } catch (const detail::HostError& error) {
            // HostError needs its own handler because it does not derive from std::exception;
            // without it the last handler would discard its id and message.
            result.error_id = error.id();
            result.error_message = error.message();
        } catch (const std::exception& error) {
            result.error_id = "standin:escapedException";
            result.error_message = error.what();
        } catch (...) {
            result.error_id = "standin:escapedException";
            result.error_message = "an exception of unknown type escaped mexFunction";
        }
        // Has to happen before scope.leave(), which would otherwise reclaim the outputs. A slot
        // the plug-in left null stays null in the result.
        if (result.ok) {
            for (std::size_t k = 0; k < requested; ++k)
                handed.push_back(plhs[k] != nullptr ? detail::hand_to_caller(plhs[k], "output slot") : nullptr);
        }
        // An answer value set with no output requested is the host's, not a leak.
        if (result.ok && requested == 0 && plhs[0] != nullptr && detail::is_live(plhs[0]) &&
            detail::checked(plhs[0], "output slot")->owner == detail::depth())
            detail::destroy_tree(plhs[0]);
        const detail::Reclaimed reclaimed = scope.leave();
        result.arrays_reclaimed = reclaimed.arrays;
        result.blocks_reclaimed = reclaimed.blocks;
        result.faults = reclaimed.faults;
        result.first_fault = reclaimed.first_fault;
    }
    result.warnings = detail::take_warnings(first_warning);
    for (mxArray* array : handed) result.outputs.emplace_back(array);
    // Gives outputs one entry for each requested value on failure as well: with nlhs = 2, a failed
    // call returns two null pointers.
    if (!result.ok) result.outputs.resize(requested);
    return result;
}

// Both numbers start at 0, so one the plug-in does not write is returned as 0.
std::pair<unsigned, unsigned> Plugin::api_version() const {
    unsigned built_by = 0;
    unsigned target = 0;
    version_(&built_by, &target);
    return {built_by, target};
}

// ---- helpers ---------------------------------------------------------------

std::optional<HostErrorInfo> catch_host_error(const std::function<void()>& action) {
    // Only a HostError becomes a value; any other exception from action reaches the caller. No
    // value means that action returned normally.
    try {
        action();
    } catch (const detail::HostError& error) {
        return HostErrorInfo{error.id(), error.message()};
    }
    return std::nullopt;
}

// Deep comparison that ignores the owner, so a copy held by another scope can equal its original.
// Null equals only null.
bool same_array(const mxArray* a, const mxArray* b) {
    if (a == nullptr || b == nullptr) return a == b;
    const mxArray_tag* x = detail::checked(a, "same_array");
    const mxArray_tag* y = detail::checked(b, "same_array");
    if (x->kind != y->kind || x->rows != y->rows || x->columns != y->columns ||
        x->complex != y->complex || x->sparse != y->sparse)
        return false;
    if (x->sparse) {
        if (x->capacity != y->capacity || x->jc != y->jc) return false;
        // Only entries in use are compared, and spare storage may differ: with capacity 5 and a
        // last start of 3, the first three count. The limit to capacity keeps an overlarge start
        // from reading past the storage.
        const std::size_t count = x->jc.back() <= x->capacity ? x->jc.back() : x->capacity;
        return std::equal(x->ir.begin(), x->ir.begin() + static_cast<std::ptrdiff_t>(count), y->ir.begin()) &&
               same_bits(x->real, y->real, count) && (!x->complex || same_bits(x->imag, y->imag, count));
    }
    // same_bits accepts vectors longer than the count, so equal sizes are tested separately.
    // Vectors a kind does not use are empty on both sides, which lets the code below compare them
    // all without looking at the kind.
    if (x->real.size() != y->real.size() || !same_bits(x->real, y->real, x->real.size())) return false;
    if (x->imag.size() != y->imag.size() || !same_bits(x->imag, y->imag, x->imag.size())) return false;
    if (x->int32s != y->int32s || x->logicals != y->logicals || x->text != y->text ||
        x->field_count != y->field_count || x->slots.size() != y->slots.size())
        return false;
    // Recurses into cell elements and fields by position, and stops at the first difference.
    for (std::size_t k = 0; k < x->slots.size(); ++k)
        if (!same_array(x->slots[k], y->slots[k])) return false;
    return true;
}

}  // namespace standin
