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

// Keeps the books for every array and scratch block behind the C interface, each owned by the
// depth of the plug-in call that made it, with 0 meaning outside any call. enter_call opens a
// scope, creation stamps the current depth on what it makes, hand_to_caller moves outputs one
// level out, and leave_call destroys and counts the rest. Outputs must therefore be handed over
// before leave_call. In MATLAB's order an error moves the call's memory to the scope's dead maps
// first, where late accesses are recorded as faults; pointers unknown to both live and dead maps
// abort the process.
struct Block {
    std::unique_ptr<std::byte[]> memory;
    int owner = 0;
};

using Arrays = std::unordered_map<const mxArray*, std::unique_ptr<mxArray_tag>>;
using Blocks = std::unordered_map<const void*, Block>;

// One plug-in call in progress.
struct Scope {
    // While this is above zero, an error belongs to the host function and may still be caught
    // there, so nothing is reclaimed yet.
    int functions = 0;  // host functions running for it
    Reclaimed reclaimed;  // at the host's error, in MATLAB's order
    // What the host reclaimed at its error: no longer live, but the memory is
    // kept until the call ends so that a late access reads or frees nothing
    // real and is reported.
    Arrays dead_arrays;
    // Holding the memory also stops the allocator from reusing these addresses, so a stale pointer
    // cannot match a newer array or block during the call.
    Blocks dead_blocks;
};

struct State {
    Arrays arrays;
    Blocks blocks;
    int depth = 0;
    std::vector<Scope> scopes;  // scopes[d - 1] for depth d
    // Counted since fail_allocation_at was last called, and compared with fail_at to choose the
    // failing allocation.
    std::size_t allocations = 0;
    std::size_t fail_at = 0;
    ErrorOrder order = ErrorOrder::matlab;
    std::size_t faults = 0;
    std::size_t largest_block = 0;  // bytes, since reset_largest_block
};

// Constructed on first use, so it outlives every static ArrayPtr made after.
State& state() {
    static State instance;
    return instance;
}

std::size_t checked_product(std::size_t a, std::size_t b) {
    // Dividing tests the product without overflowing. For b = 8, an a above a eighth of the
    // maximum is refused; b = 0 skips the division and gives 0.
    if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b)
        raise("standin:outOfMemory", "Requested size is too large.");
    return a * b;
}

}  // namespace

HostError::HostError(std::string id, std::string message)
    : id_(std::move(id)), message_(std::move(message)) {}
HostError::~HostError() = default;

namespace {

// Moves an array and everything it holds to the dead of `scope`.
std::size_t bury_tree(mxArray* array, Scope& scope) {
    auto found = state().arrays.find(array);
    if (found == state().arrays.end()) return 0;
    // Ownership is taken out and the entry erased before the recursion, which changes the same
    // map. The array's address stays the same, so it can still serve as key among the dead.
    std::unique_ptr<mxArray_tag> owned = std::move(found->second);
    state().arrays.erase(found);
    std::size_t count = 1;
    for (mxArray* child : owned->slots)
        if (child != nullptr) count += bury_tree(child, scope);
    scope.dead_arrays.emplace(array, std::move(owned));
    // Children are included: a structure holding two plain matrices counts as 3.
    return count;
}

// MATLAB's order: the host error is about to unwind the plug-in, so the
// host takes back everything the call made first, its output included.
void reclaim_before_unwinding() {
    State& s = state();
    // Under Octave's order nothing happens here, and leave_call collects what is left after
    // unwinding.
    if (s.order != ErrorOrder::matlab || s.depth == 0) return;
    Scope& scope = s.scopes.back();
    if (scope.functions != 0) return;
    // The roots are listed first because bury_tree erases from the map being walked. Contained
    // arrays have the owner kContained, so they are skipped here and reached once, through their
    // parent.
    std::vector<mxArray*> left;
    for (const auto& entry : s.arrays)
        if (entry.second->owner == s.depth) left.push_back(entry.second.get());
    for (mxArray* array : left) scope.reclaimed.arrays += bury_tree(array, scope);
    for (auto it = s.blocks.begin(); it != s.blocks.end();) {
        if (it->second.owner == s.depth) {
            scope.dead_blocks.emplace(it->first, std::move(it->second));
            // erase returns the next valid iterator, so blocks, which have no children, can be
            // moved during the walk.
            it = s.blocks.erase(it);
            ++scope.reclaimed.blocks;
        } else {
            ++it;
        }
    }
}

}  // namespace

void raise(const std::string& id, const std::string& message) {
    // Must precede the throw: destructors run by the unwinding then find their arrays already
    // dead, as they would in MATLAB. When a host function is running this does nothing, and
    // error_reaches_plugin does the work once it has ended.
    reclaim_before_unwinding();
    throw HostError(id, message);
}

void error_reaches_plugin() { reclaim_before_unwinding(); }

void enter_function() {
    // Charged to the innermost call, and skipped at depth 0, where there is no scope.
    // leave_function applies the same test, so the two stay balanced as long as no plug-in call is
    // left open between them.
    if (state().depth > 0) ++state().scopes.back().functions;
}

void leave_function() {
    if (state().depth > 0) --state().scopes.back().functions;
}

// Records a misuse and lets the program go on, unlike fatal. The process-wide total rises at any
// depth; inside a call the innermost scope also counts it and keeps the text of its first fault
// only.
void fault(const char* operation, const void* pointer, const char* problem) {
    State& s = state();
    ++s.faults;
    std::string text = std::string(operation) + ": " + problem;
    std::fprintf(stderr, "standin: FAULT: %s (%p)\n", text.c_str(), pointer);
    std::fflush(stderr);
    if (s.depth == 0) return;
    Reclaimed& r = s.scopes.back().reclaimed;
    if (r.faults++ == 0) r.first_fault = text;
}

mxArray_tag* find_reclaimed(const mxArray* array) {
    // Outer scopes are searched too, so a nested call that touches an array its caller lost is
    // recognised.
    for (Scope& scope : state().scopes) {
        auto found = scope.dead_arrays.find(array);
        if (found != scope.dead_arrays.end()) return found->second.get();
    }
    return nullptr;
}

bool is_reclaimed_block(const void* block) {
    for (const Scope& scope : state().scopes)
        if (scope.dead_blocks.count(block) != 0) return true;
    return false;
}

void fatal(const char* operation, const void* pointer, const char* problem) {
    std::fprintf(stderr, "standin: %s: %s (%p)\n", operation, problem, pointer);
    std::fflush(stderr);
    std::abort();
}

// Registers the array as live at the current depth and passes ownership to the map. The raw
// pointer is read before the move, which empties the unique_ptr.
mxArray* adopt(std::unique_ptr<mxArray_tag> array) {
    array->owner = state().depth;
    mxArray* key = array.get();
    state().arrays.emplace(key, std::move(array));
    return key;
}

bool is_live(const mxArray* array) {
    return array != nullptr && state().arrays.count(array) != 0;
}

// Gate for reads through the C interface. A live array is returned directly; a reclaimed one
// records a fault but still yields its kept contents, so the run continues; null or unknown
// pointers abort. Callers can therefore use the result without a null test.
mxArray_tag* checked(const mxArray* array, const char* operation) {
    if (array == nullptr) fatal(operation, array, "null array");
    auto found = state().arrays.find(array);
    if (found != state().arrays.end()) return found->second.get();
    if (mxArray_tag* dead = find_reclaimed(array)) {
        fault(operation, array, "read of an array the host reclaimed at its error");
        return dead;
    }
    fatal(operation, array, "not a live array (destroyed, reclaimed, or never made by the host)");
}

// Frees an array and whatever its slots hold, returning the number freed. Null or an array that is
// not live gives 0, so callers need no test of their own.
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
    // This first copies the slot pointers, which still name the source's children. The loop
    // replaces each with its own deep copy marked as contained; otherwise both parents would
    // destroy the same child. Null slots stay null.
    auto copy = std::make_unique<mxArray_tag>(*source);
    for (mxArray*& child : copy->slots)
        if (child != nullptr) {
            child = deep_copy(child);
            contain(child);
        }
    // The copy belongs to the current depth whoever owned the source, and is not counted as an
    // allocation, so it does not shift an injected failure.
    return adopt(std::move(copy));
}

void contain(mxArray* array) { checked(array, "contain")->owner = kContained; }

void count_allocation() {
    State& s = state();
    ++s.allocations;
    // Armed with 1, the very next allocation fails. Callers count before allocating, so there is
    // nothing to undo, and disarming first lets later allocations succeed.
    if (s.fail_at != 0 && s.allocations == s.fail_at) {
        s.fail_at = 0;
        raise("standin:outOfMemory", "Out of memory (injected failure of allocation " +
                                         std::to_string(s.allocations) + ").");
    }
}

void count_builder_allocation() {
    // Arrays built outside a plug-in call are left out, so preparing inputs does not shift which
    // allocation fails.
    if (state().depth > 0) count_allocation();
}

int depth() { return state().depth; }

int enter_call() {
    // One scope is added for each level, keeping scopes.size() equal to depth; leave_call removes
    // both together.
    state().scopes.emplace_back();
    return ++state().depth;
}

Reclaimed leave_call() {
    State& s = state();
    const int scope = s.depth;
    // Starts from what was taken at the error and adds what is still owned now: two arrays
    // reclaimed then and one left over report 3. Moved out first because the scope is popped
    // below.
    Reclaimed reclaimed = std::move(s.scopes.back().reclaimed);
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
    // Frees the dead arrays and blocks; from here on their addresses are unknown, and using them
    // aborts instead of recording a fault.
    s.scopes.pop_back();
    --s.depth;
    return reclaimed;
}

mxArray* hand_to_caller(mxArray* array, const char* operation) {
    mxArray_tag* a = checked(array, operation);
    const int scope = state().depth;
    // An input or a field returned as an output is owned elsewhere, so a copy is handed over and
    // the original keeps its owner.
    if (a->owner != scope) a = checked(deep_copy(array), operation);
    // At depth 1 the owner becomes 0, outside any call; at depth 2 it becomes 1, so the enclosing
    // call must free it or pass it on.
    a->owner = scope - 1;
    return a;
}

// Leaves an array of the current depth as it is and copies any other, contained ones included, so
// the result can be destroyed on its own in this call.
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
    // Deleting a contained array would leave its parent with a dangling slot. Unlike
    // mxDestroyArray, this does not compare the owner with the current depth.
    if (a->owner == detail::kContained)
        detail::fatal("ArrayDeleter", array, "array is held by a structure or cell");
    detail::destroy_tree(array);
}

std::size_t live_arrays() { return detail::state().arrays.size(); }
std::size_t live_blocks() { return detail::state().blocks.size(); }

std::size_t largest_block() { return detail::state().largest_block; }
void reset_largest_block() { detail::state().largest_block = 0; }

void fail_allocation_at(std::size_t k) {
    detail::state().fail_at = k;
    // The count restarts even when k is 0, which turns the failure off, so a run can be measured
    // first and then failed at each position.
    detail::state().allocations = 0;
}

std::size_t allocation_count() { return detail::state().allocations; }

void set_error_order(ErrorOrder order) { detail::state().order = order; }
ErrorOrder error_order() { return detail::state().order; }
std::size_t fault_count() { return detail::state().faults; }

}  // namespace standin

// ---- the C interface -------------------------------------------------------

using standin::detail::checked;
using standin::detail::Kind;

namespace {

mxArray* create_double(std::size_t rows, std::size_t columns, bool complex) {
    // Counted before the size check, so a request refused as too large still takes a number.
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
        // A count that fits size_t can still exceed what a vector may hold, which throws
        // length_error. Both exceptions become host errors, so plug-in code sees one kind of
        // failure; the unfinished array is freed by its unique_ptr.
        standin::detail::raise("standin:outOfMemory", "Requested size is too large.");
    }
}

}  // namespace

extern "C" {

double* mxGetPr(const mxArray* array) {
    mxArray_tag* a = checked(array, "mxGetPr");
    // An empty matrix gives null explicitly, since data() of an empty vector need not be null.
    if (a->kind != Kind::Double || a->real.empty()) return nullptr;
    return a->real.data();
}

double* mxGetPi(const mxArray* array) {
    mxArray_tag* a = checked(array, "mxGetPi");
    if (a->kind != Kind::Double || !a->complex || a->imag.empty()) return nullptr;
    return a->imag.data();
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

bool mxIsLogical(const mxArray* array) { return checked(array, "mxIsLogical")->kind == Kind::Logical; }

void* mxGetData(const mxArray* array) {
    mxArray_tag* a = checked(array, "mxGetData");
    if (a->kind == Kind::Double) return a->real.empty() ? nullptr : a->real.data();
    if (a->kind == Kind::Logical) return a->logicals.empty() ? nullptr : a->logicals.data();
    if (a->kind == Kind::Int32) return a->int32s.empty() ? nullptr : a->int32s.data();
    return nullptr;
}

const char* mxGetFieldNameByNumber(const mxArray* structure, int field) {
    const mxArray_tag* a = checked(structure, "mxGetFieldNameByNumber");
    if (a->kind != Kind::Struct || field < 0 || field >= a->field_count) return nullptr;
    // field_count can exceed the number of stored names, so the index is tested against the names
    // before it is used.
    if (static_cast<std::size_t>(field) >= a->field_names.size()) return "";
    return a->field_names[static_cast<std::size_t>(field)].c_str();
}

int mxGetNumberOfFields(const mxArray* array) {
    const mxArray_tag* a = checked(array, "mxGetNumberOfFields");
    return a->kind == Kind::Struct ? a->field_count : 0;
}

mxArray* mxGetFieldByNumber_730(const mxArray* structure, mwIndex element, int field) {
    const mxArray_tag* a = checked(structure, "mxGetFieldByNumber_730");
    if (a->kind != Kind::Struct || field < 0 || field >= a->field_count) return nullptr;
    if (element >= a->rows * a->columns) return nullptr;
    // Fields of one element lie together: with 3 fields, element 2 and field 1 give slot 2 * 3 + 1
    // = 7. The result is still held by the structure, so the caller must not destroy it.
    return a->slots[element * static_cast<std::size_t>(a->field_count) + static_cast<std::size_t>(field)];
}

mxArray* mxCreateDoubleMatrix_730(mwSize rows, mwSize columns, int complexity) {
    return create_double(rows, columns, complexity != mxREAL);
}

mxArray* mxCreateSparse_730(mwSize rows, mwSize columns, mwSize capacity, int complexity) {
    standin::detail::count_allocation();
    // At least one entry is allocated, so the data and row-index pointers are non-null even for
    // capacity 0, while capacity keeps the requested value for mxGetNzmax_730.
    const std::size_t room = capacity > 0 ? capacity : 1;
    // columns + 1 below would wrap to 0 for this value.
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
        // One more entry than columns: 3 columns take 4 offsets. All zeros describe a valid matrix
        // with no entries.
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

mwSize mxGetNzmax_730(const mxArray* sparse) {
    const mxArray_tag* a = checked(sparse, "mxGetNzmax_730");
    return a->sparse ? a->capacity : a->rows * a->columns;
}

void mxDestroyArray(mxArray* array) {
    if (array == nullptr) return;
    // Tested before checked, which would report the same pointer as a read instead of a second
    // destruction.
    if (standin::detail::find_reclaimed(array) != nullptr) {
        standin::detail::fault("mxDestroyArray", array,
                               "destroys an array the host reclaimed at its error (a double free in MATLAB)");
        return;
    }
    const mxArray_tag* a = checked(array, "mxDestroyArray");
    if (a->owner == standin::detail::kContained)
        standin::detail::fatal("mxDestroyArray", array,
                               "array is held by a structure or cell (a field of an input?)");
    // Only the call that made or received an array may destroy it; depth 2 may not free what depth
    // 1 owns.
    if (a->owner != standin::detail::depth())
        standin::detail::fatal("mxDestroyArray", array,
                               "array was not made in this call (an input, or an array of the caller)");
    standin::detail::destroy_tree(array);
}

void* mxCalloc(std::size_t count, std::size_t element_size) {
    standin::detail::count_allocation();
    std::size_t bytes = standin::detail::checked_product(count, element_size);
    // A zero-byte request still gets a distinct non-null pointer, which the map needs as its key.
    if (bytes == 0) bytes = 1;
    try {
        standin::detail::Block block;
        block.memory = std::make_unique<std::byte[]>(bytes);  // value-initialised: zero
        block.owner = standin::detail::depth();
        // Read before the block is moved into the map; moving the unique_ptr leaves the memory
        // where it is.
        void* key = block.memory.get();
        standin::detail::State& books = standin::detail::state();
        if (bytes > books.largest_block) books.largest_block = bytes;
        books.blocks.emplace(key, std::move(block));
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
    // A reclaimed block is recorded as a fault and otherwise ignored, since its scope still holds
    // the memory and frees it when the call ends.
    if (found == blocks.end() && standin::detail::is_reclaimed_block(block)) {
        standin::detail::fault("mxFree", block,
                               "frees a block the host reclaimed at its error (a double free in MATLAB)");
        return;
    }
    if (found == blocks.end())
        standin::detail::fatal("mxFree", block,
                               "not a live mxCalloc block (freed twice, reclaimed, or never allocated)");
    // Erasing the entry releases the memory. The block's owner is not compared with the current
    // depth.
    blocks.erase(found);
}

}  // extern "C"
