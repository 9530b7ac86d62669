// libmx: arrays, scratch blocks and their owners.
#include "runtime.h"
#include "standin/standin.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace standin::detail {
namespace {

struct Block {
    std::unique_ptr<std::byte[]> memory;
    int owner = 0;
};

struct State {
    std::unordered_map<const mxArray*, std::unique_ptr<mxArray_tag>> arrays;
    std::unordered_map<const void*, Block> blocks;
    int depth = 0;
    std::size_t allocations = 0;
    std::size_t fail_at = 0;
};

// Constructed on first use, so it outlives every static ArrayPtr made after.
State& state() {
    static State instance;
    return instance;
}

std::size_t checked_product(std::size_t a, std::size_t b) {
    if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b)
        raise("standin:outOfMemory", "Requested size is too large.");
    return a * b;
}

}  // namespace

HostError::HostError(std::string id, std::string message)
    : id_(std::move(id)), message_(std::move(message)) {}
HostError::~HostError() = default;

void raise(const std::string& id, const std::string& message) { throw HostError(id, message); }

void fatal(const char* operation, const void* pointer, const char* problem) {
    std::fprintf(stderr, "standin: %s: %s (%p)\n", operation, problem, pointer);
    std::fflush(stderr);
    std::abort();
}

mxArray* adopt(std::unique_ptr<mxArray_tag> array) {
    array->owner = state().depth;
    mxArray* key = array.get();
    state().arrays.emplace(key, std::move(array));
    return key;
}

bool is_live(const mxArray* array) {
    return array != nullptr && state().arrays.count(array) != 0;
}

mxArray_tag* checked(const mxArray* array, const char* operation) {
    if (array == nullptr) fatal(operation, array, "null array");
    auto found = state().arrays.find(array);
    if (found == state().arrays.end())
        fatal(operation, array, "not a live array (destroyed, reclaimed, or never made by the host)");
    return found->second.get();
}

std::size_t destroy_tree(mxArray* array) {
    auto found = state().arrays.find(array);
    if (found == state().arrays.end()) return 0;
    std::unique_ptr<mxArray_tag> owned = std::move(found->second);
    state().arrays.erase(found);
    std::size_t count = 1;
    for (mxArray* child : owned->slots)
        if (child != nullptr) count += destroy_tree(child);
    return count;
}

mxArray* deep_copy(const mxArray* array) {
    const mxArray_tag* source = checked(array, "copy");
    auto copy = std::make_unique<mxArray_tag>(*source);
    for (mxArray*& child : copy->slots)
        if (child != nullptr) {
            child = deep_copy(child);
            contain(child);
        }
    return adopt(std::move(copy));
}

void contain(mxArray* array) { checked(array, "contain")->owner = kContained; }

void count_allocation() {
    State& s = state();
    ++s.allocations;
    if (s.fail_at != 0 && s.allocations == s.fail_at) {
        s.fail_at = 0;
        raise("standin:outOfMemory", "Out of memory (injected failure of allocation " +
                                         std::to_string(s.allocations) + ").");
    }
}

void count_builder_allocation() {
    if (state().depth > 0) count_allocation();
}

int depth() { return state().depth; }

int enter_call() { return ++state().depth; }

Reclaimed leave_call() {
    State& s = state();
    const int scope = s.depth;
    Reclaimed reclaimed;
    std::vector<mxArray*> left;
    for (const auto& entry : s.arrays)
        if (entry.second->owner == scope) left.push_back(entry.second.get());
    for (mxArray* array : left) reclaimed.arrays += destroy_tree(array);
    for (auto it = s.blocks.begin(); it != s.blocks.end();) {
        if (it->second.owner == scope) {
            it = s.blocks.erase(it);
            ++reclaimed.blocks;
        } else {
            ++it;
        }
    }
    --s.depth;
    return reclaimed;
}

mxArray* hand_to_caller(mxArray* array, const char* operation) {
    mxArray_tag* a = checked(array, operation);
    const int scope = state().depth;
    if (a->owner != scope) a = checked(deep_copy(array), operation);
    a->owner = scope - 1;
    return a;
}

mxArray* take_into_scope(mxArray* array, const char* operation) {
    mxArray_tag* a = checked(array, operation);
    if (a->owner == state().depth) return a;
    return deep_copy(array);
}

}  // namespace standin::detail

namespace standin {

void ArrayDeleter::operator()(mxArray* array) const noexcept {
    if (array == nullptr) return;
    const mxArray_tag* a = detail::checked(array, "ArrayDeleter");
    if (a->owner == detail::kContained)
        detail::fatal("ArrayDeleter", array, "array is held by a structure or cell");
    detail::destroy_tree(array);
}

std::size_t live_arrays() { return detail::state().arrays.size(); }
std::size_t live_blocks() { return detail::state().blocks.size(); }

void fail_allocation_at(std::size_t k) {
    detail::state().fail_at = k;
    detail::state().allocations = 0;
}

std::size_t allocation_count() { return detail::state().allocations; }

}  // namespace standin

// ---- the C interface -------------------------------------------------------

using standin::detail::checked;
using standin::detail::Kind;

namespace {

mxArray* create_double(std::size_t rows, std::size_t columns, bool complex) {
    standin::detail::count_allocation();
    const std::size_t count = standin::detail::checked_product(rows, columns);
    try {
        auto a = std::make_unique<mxArray_tag>();
        a->kind = Kind::Double;
        a->rows = rows;
        a->columns = columns;
        a->complex = complex;
        a->real.assign(count, 0.0);
        if (complex) a->imag.assign(count, 0.0);
        return standin::detail::adopt(std::move(a));
    } catch (const std::bad_alloc&) {
        standin::detail::raise("standin:outOfMemory", "Out of memory.");
    } catch (const std::length_error&) {
        standin::detail::raise("standin:outOfMemory", "Requested size is too large.");
    }
}

}  // namespace

extern "C" {

double* mxGetPr(const mxArray* array) {
    mxArray_tag* a = checked(array, "mxGetPr");
    if (a->kind != Kind::Double || a->real.empty()) return nullptr;
    return a->real.data();
}

std::size_t mxGetM(const mxArray* array) { return checked(array, "mxGetM")->rows; }

std::size_t mxGetN(const mxArray* array) { return checked(array, "mxGetN")->columns; }

std::size_t mxGetNumberOfElements(const mxArray* array) {
    const mxArray_tag* a = checked(array, "mxGetNumberOfElements");
    return a->rows * a->columns;
}

bool mxIsDouble(const mxArray* array) { return checked(array, "mxIsDouble")->kind == Kind::Double; }

bool mxIsComplex(const mxArray* array) { return checked(array, "mxIsComplex")->complex; }

bool mxIsSparse(const mxArray* array) { return checked(array, "mxIsSparse")->sparse; }

bool mxIsStruct(const mxArray* array) { return checked(array, "mxIsStruct")->kind == Kind::Struct; }

int mxGetNumberOfFields(const mxArray* array) {
    const mxArray_tag* a = checked(array, "mxGetNumberOfFields");
    return a->kind == Kind::Struct ? a->field_count : 0;
}

mxArray* mxGetFieldByNumber_730(const mxArray* structure, mwIndex element, int field) {
    const mxArray_tag* a = checked(structure, "mxGetFieldByNumber_730");
    if (a->kind != Kind::Struct || field < 0 || field >= a->field_count) return nullptr;
    if (element >= a->rows * a->columns) return nullptr;
    return a->slots[element * static_cast<std::size_t>(a->field_count) + static_cast<std::size_t>(field)];
}

mxArray* mxCreateDoubleMatrix_730(mwSize rows, mwSize columns, int complexity) {
    return create_double(rows, columns, complexity != mxREAL);
}

mxArray* mxCreateSparse_730(mwSize rows, mwSize columns, mwSize capacity, int complexity) {
    standin::detail::count_allocation();
    const std::size_t room = capacity > 0 ? capacity : 1;
    if (columns == std::numeric_limits<std::size_t>::max())
        standin::detail::raise("standin:outOfMemory", "Requested size is too large.");
    try {
        auto a = std::make_unique<mxArray_tag>();
        a->kind = Kind::Double;
        a->sparse = true;
        a->complex = complexity != mxREAL;
        a->rows = rows;
        a->columns = columns;
        a->capacity = capacity;
        a->real.assign(room, 0.0);
        if (a->complex) a->imag.assign(room, 0.0);
        a->ir.assign(room, 0);
        a->jc.assign(columns + 1, 0);
        return standin::detail::adopt(std::move(a));
    } catch (const std::bad_alloc&) {
        standin::detail::raise("standin:outOfMemory", "Out of memory.");
    } catch (const std::length_error&) {
        standin::detail::raise("standin:outOfMemory", "Requested size is too large.");
    }
}

mwIndex* mxGetIr_730(const mxArray* sparse) {
    mxArray_tag* a = checked(sparse, "mxGetIr_730");
    return a->sparse ? a->ir.data() : nullptr;
}

mwIndex* mxGetJc_730(const mxArray* sparse) {
    mxArray_tag* a = checked(sparse, "mxGetJc_730");
    return a->sparse ? a->jc.data() : nullptr;
}

void mxDestroyArray(mxArray* array) {
    if (array == nullptr) return;
    const mxArray_tag* a = checked(array, "mxDestroyArray");
    if (a->owner == standin::detail::kContained)
        standin::detail::fatal("mxDestroyArray", array,
                               "array is held by a structure or cell (a field of an input?)");
    if (a->owner != standin::detail::depth())
        standin::detail::fatal("mxDestroyArray", array,
                               "array was not made in this call (an input, or an array of the caller)");
    standin::detail::destroy_tree(array);
}

void* mxCalloc(std::size_t count, std::size_t element_size) {
    standin::detail::count_allocation();
    std::size_t bytes = standin::detail::checked_product(count, element_size);
    if (bytes == 0) bytes = 1;
    try {
        standin::detail::Block block;
        block.memory = std::make_unique<std::byte[]>(bytes);  // value-initialised: zero
        block.owner = standin::detail::depth();
        void* key = block.memory.get();
        standin::detail::state().blocks.emplace(key, std::move(block));
        return key;
    } catch (const std::bad_alloc&) {
        standin::detail::raise("standin:outOfMemory", "Out of memory.");
    } catch (const std::length_error&) {
        standin::detail::raise("standin:outOfMemory", "Requested size is too large.");
    }
}

void mxFree(void* block) {
    if (block == nullptr) return;
    auto& blocks = standin::detail::state().blocks;
    auto found = blocks.find(block);
    if (found == blocks.end())
        standin::detail::fatal("mxFree", block,
                               "not a live mxCalloc block (freed twice, reclaimed, or never allocated)");
    blocks.erase(found);
}

}  // extern "C"
