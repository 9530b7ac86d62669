// Tests of the stand-in host itself: its arrays and structures, what a
// plug-in call owns and reclaims, host errors crossing a plug-in, and the
// injected allocation failures the hardening tests of the plug-ins rely on.
#include "standin/standin.h"

#include "modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using standin::ArrayPtr;
using standin::CallResult;
using standin::Plugin;

std::vector<double> values_of(const mxArray* a) {
    // Needs an array with real double values. An empty array has a null pointer and 0 elements,
    // which gives an empty vector; a char array has a null pointer too, but a nonzero count, and
    // must not be passed.
    const double* pr = mxGetPr(a);
    return std::vector<double>(pr, pr + mxGetNumberOfElements(a));
}

// Every test starts and must end with the same number of live arrays and
// blocks; host functions, fault injection and the error order do not carry
// over.
class Host : public ::testing::Test {
protected:
    // The state is reset before the counts are taken. They serve as a baseline, so the checks do
    // not depend on the process starting with no live arrays.
    void SetUp() override {
        standin::clear_functions();
        standin::fail_allocation_at(0);
        standin::interrupt_at_host_call(0);
        standin::set_error_order(standin::ErrorOrder::matlab);
        arrays_ = standin::live_arrays();
        blocks_ = standin::live_blocks();
    }
    // Runs after the test body has returned, also when a failed ASSERT ended it early, so local
    // ArrayPtr objects are already released and an armed failure cannot reach the next test.
    void TearDown() override {
        standin::clear_functions();
        standin::fail_allocation_at(0);
        standin::interrupt_at_host_call(0);
        standin::set_error_order(standin::ErrorOrder::matlab);
        EXPECT_EQ(standin::live_arrays(), arrays_) << "arrays leaked by the test";
        EXPECT_EQ(standin::live_blocks(), blocks_) << "blocks leaked by the test";
    }
    // Live counts at the start of the test, compared again in TearDown.
    std::size_t arrays_ = 0;
    std::size_t blocks_ = 0;
};

// ---- arrays ----------------------------------------------------------------

using ArraysTest = Host;

TEST_F(ArraysTest, ClassQueriesAndShapeOfEveryKind) {
    struct Case {
        const char* name;
        ArrayPtr array;
        // has_pr says whether mxGetPr gives a non-null pointer. It is false for an empty double
        // array as well as for the classes that hold no doubles.
        bool is_double, is_complex, is_sparse, is_struct, has_pr;
        // The shape counts elements, not fields: structure(3) is 1 × 1 with three fields, and
        // structure_array(5, 2) is 1 × 5 with two.
        std::size_t rows, columns;
    };
    // The table owns its arrays through ArrayPtr, so they are released when the test ends. The
    // last three rows go through the creation calls a plug-in uses, the rows before them through
    // the host's builders.
    Case cases[] = {
        {"matrix", standin::matrix(2, 3, {1, 2, 3, 4, 5, 6}), true, false, false, false, true, 2, 3},
        {"column", standin::column({1, 2, 3}), true, false, false, false, true, 3, 1},
        {"scalar", standin::scalar(4), true, false, false, false, true, 1, 1},
        {"empty", standin::empty(), true, false, false, false, false, 0, 0},
        {"complex", standin::complex_matrix(1, 2, {1, 2}, {3, 4}), true, true, false, false, true, 1, 2},
        {"sparse", standin::sparse_matrix(3, 2, {0, 1, 2}, {0, 2}, {5, 6}), true, false, true, false, true, 3, 2},
        {"char", standin::char_array("abc"), false, false, false, false, false, 1, 3},
        {"logical", standin::logical_scalar(true), false, false, false, false, false, 1, 1},
        {"int32", standin::int32_matrix(2, 2, {1, 2, 3, 4}), false, false, false, false, false, 2, 2},
        {"cell", standin::cell_array(4), false, false, false, false, false, 1, 4},
        {"struct", standin::structure(3), false, false, false, true, false, 1, 1},
        {"struct array", standin::structure_array(5, 2), false, false, false, true, false, 1, 5},
        {"opaque", standin::opaque("f"), false, false, false, false, false, 1, 1},
        {"created dense", ArrayPtr(mxCreateDoubleMatrix_730(2, 2, mxREAL)), true, false, false, false, true, 2, 2},
        {"created complex", ArrayPtr(mxCreateDoubleMatrix_730(2, 1, 1)), true, true, false, false, true, 2, 1},
        {"created sparse", ArrayPtr(mxCreateSparse_730(4, 3, 0, mxREAL)), true, false, true, false, true, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mxArray* a = c.array.get();
        EXPECT_EQ(mxIsDouble(a), c.is_double);
        EXPECT_EQ(mxIsComplex(a), c.is_complex);
        EXPECT_EQ(mxIsSparse(a), c.is_sparse);
        EXPECT_EQ(mxIsStruct(a), c.is_struct);
        EXPECT_EQ(mxGetPr(a) != nullptr, c.has_pr);
        EXPECT_EQ(mxGetM(a), c.rows);
        EXPECT_EQ(mxGetN(a), c.columns);
        EXPECT_EQ(mxGetNumberOfElements(a), c.rows * c.columns);
        // An array that is not opaque reports an empty name instead of failing.
        EXPECT_EQ(standin::opaque_name(a), std::string(c.name) == "opaque" ? "f" : "");
    }
}

TEST_F(ArraysTest, DenseValuesAreColumnMajorAndCreatedOnesZeroFilled) {
    ArrayPtr m = standin::matrix(2, 2, {1, 2, 3, 4});  // [1 3; 2 4]
    EXPECT_EQ(values_of(m.get()), (std::vector<double>{1, 2, 3, 4}));

    // 3 × 4 gives the 12 zeros expected below. A plug-in may rely on them and write just the
    // nonzero values.
    ArrayPtr created(mxCreateDoubleMatrix_730(3, 4, mxREAL));
    EXPECT_EQ(values_of(created.get()), std::vector<double>(12, 0.0));
}

TEST_F(ArraysTest, SparseCreationZeroesStartsKeepsCapacityAndHasRoomForOneEntry) {
    for (mwSize capacity : {mwSize{0}, mwSize{1}, mwSize{7}}) {
        SCOPED_TRACE(capacity);
        ArrayPtr s(mxCreateSparse_730(5, 3, capacity, mxREAL));
        const mwIndex* jc = mxGetJc_730(s.get());
        // Three columns have four starts. All are 0, so a fresh sparse array is a valid empty
        // matrix before anything is filled in.
        for (int c = 0; c <= 3; ++c) EXPECT_EQ(jc[c], 0u);
        // Room for max(capacity, 1) entries: writing the first is allowed.
        mxGetIr_730(s.get())[0] = 4;
        mxGetPr(s.get())[0] = 2.5;
        // The starts still say that no entry exists, so the row and value written above are not
        // read back.
        const standin::Sparse read = standin::read_sparse(s.get());
        // The capacity is reported as requested, so 0 stays 0 although there is room for one
        // entry.
        EXPECT_EQ(read.capacity, capacity);
        EXPECT_EQ(read.p, (std::vector<std::int64_t>{0, 0, 0, 0}));
        EXPECT_TRUE(read.i.empty());
        EXPECT_EQ(standin::check_canonical(read), "");
    }
    ArrayPtr dense = standin::scalar(1);
    // A full array has no index storage. Null lets a caller notice this instead of reading
    // unrelated memory.
    EXPECT_EQ(mxGetIr_730(dense.get()), nullptr);
    EXPECT_EQ(mxGetJc_730(dense.get()), nullptr);
}

TEST_F(ArraysTest, ReadSparseCopiesEntriesAndRejectsOtherArrays) {
    // Starts 0, 2, 2, 3 put rows 1 and 3 in column 0, leave column 1 empty and put row 0 in column
    // 2.
    ArrayPtr s = standin::sparse_matrix(4, 3, {0, 2, 2, 3}, {1, 3, 0}, {1.5, -2, 7});
    const standin::Sparse read = standin::read_sparse(s.get());
    EXPECT_EQ(read.rows, 4u);
    EXPECT_EQ(read.columns, 3u);
    EXPECT_EQ(read.p, (std::vector<std::int64_t>{0, 2, 2, 3}));
    EXPECT_EQ(read.i, (std::vector<std::int64_t>{1, 3, 0}));
    EXPECT_EQ(read.x, (std::vector<double>{1.5, -2, 7}));
    EXPECT_EQ(standin::check_canonical(read), "");

    ArrayPtr dense = standin::matrix(2, 2, {1, 2, 3, 4});
    ArrayPtr complex_sparse(mxCreateSparse_730(2, 2, 2, 1));
    ArrayPtr text = standin::char_array("x");
    // A full array, a complex sparse one, text and a null pointer are each refused by exception,
    // not returned as an empty matrix.
    for (const mxArray* other : std::vector<const mxArray*>{dense.get(), complex_sparse.get(), text.get(), nullptr})
        EXPECT_THROW(standin::read_sparse(other), std::invalid_argument);
}

TEST_F(ArraysTest, ReadSparseDoesNotReadPastTheStorageWhenStartsOverrun) {
    ArrayPtr s(mxCreateSparse_730(3, 1, 2, mxREAL));
    // The array has room for 2 entries, but its start now claims 1000. Reading must stop at the
    // room there is, while the false start is kept for check_canonical to report.
    mxGetJc_730(s.get())[1] = 1000;
    const standin::Sparse read = standin::read_sparse(s.get());
    EXPECT_EQ(read.i.size(), 2u);
    EXPECT_NE(standin::check_canonical(read).find("exceeds the capacity"), std::string::npos);
}

TEST(CheckCanonical, NamesWhatIsWrong) {
    auto sparse = [](std::vector<std::int64_t> p, std::vector<std::int64_t> i, std::size_t capacity) {
        standin::Sparse s;
        s.rows = 3;
        // Has to come before p is moved from below. The number of columns follows from the starts,
        // so cases with a wrong count change it afterwards.
        s.columns = p.size() - 1;
        s.capacity = capacity;
        s.p = std::move(p);
        s.i = std::move(i);
        // Reads the size of s.i, because the parameter i has already been moved from.
        s.x.assign(s.i.size(), 1.0);
        return s;
    };
    struct Case {
        const char* name;
        standin::Sparse matrix;
        const char* expected;  // substring of the report; "" for canonical
    };
    // Two starts are right for one column. Claiming two columns makes the starts one short.
    standin::Sparse short_starts = sparse({0, 1}, {0}, 4);
    short_starts.columns = 2;
    // Two row indices with one value left, while the starts still promise two entries.
    standin::Sparse short_values = sparse({0, 2}, {0, 1}, 4);
    short_values.x.pop_back();
    const Case cases[] = {
        {"canonical", sparse({0, 2, 2, 3}, {0, 2, 1}, 3), ""},
        {"spare capacity", sparse({0, 1, 2}, {2, 0}, 10), ""},
        {"empty", sparse({0, 0}, {}, 0), ""},
        {"too few starts", short_starts, "column starts"},
        {"first start", sparse({1, 2}, {0, 1}, 4), "first column start"},
        {"decreasing", sparse({0, 2, 1}, {0, 1}, 4), "decrease"},
        {"over capacity", sparse({0, 3}, {0, 1, 2}, 2), "capacity"},
        {"missing values", short_values, "row indices and values"},
        {"row too large", sparse({0, 1}, {3}, 1), "out of range"},
        {"negative row", sparse({0, 1}, {-1}, 1), "out of range"},
        {"repeated row", sparse({0, 2}, {1, 1}, 2), "strictly ascending"},
        {"descending rows", sparse({0, 2}, {2, 0}, 2), "strictly ascending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = standin::check_canonical(c.matrix);
        // Every string contains the empty string, so searching for it would accept any report. A
        // canonical matrix needs the exact comparison.
        if (*c.expected == '\0') {
            EXPECT_EQ(report, "");
        } else {
            EXPECT_NE(report.find(c.expected), std::string::npos) << report;
        }
    }
}

TEST_F(ArraysTest, CallocIsZeroFilledAndEveryBlockIsDistinct) {
    const std::size_t before = standin::live_blocks();
    void* big = mxCalloc(1000, 8);
    // A request for zero elements still gives a block of its own: non-null, distinct from the
    // other empty one, counted as live and to be freed.
    void* none = mxCalloc(0, 8);
    void* none_again = mxCalloc(0, 4);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(none_again, nullptr);
    EXPECT_NE(none, none_again);
    const std::vector<double> zeros(1000, 0.0);
    // Comparing bytes is stricter than comparing values: a -0.0 would be noticed.
    EXPECT_EQ(std::memcmp(big, zeros.data(), 1000 * sizeof(double)), 0);
    EXPECT_EQ(standin::live_blocks(), before + 3);
    mxFree(big);
    mxFree(none);
    mxFree(none_again);
    // Releasing null does nothing, for blocks and for arrays. The count below would show it
    // otherwise.
    mxFree(nullptr);
    mxDestroyArray(nullptr);
    EXPECT_EQ(standin::live_blocks(), before);
}

TEST_F(ArraysTest, CopyIsDeepAndIndependent) {
    ArrayPtr s = standin::structure(2);
    standin::set_field(s.get(), 0, standin::column({1, 2}));
    standin::set_field(s.get(), 1, standin::opaque("rhs"));
    ArrayPtr c = standin::copy(s.get());
    EXPECT_TRUE(standin::same_array(s.get(), c.get()));
    mxArray* field = mxGetFieldByNumber_730(c.get(), 0, 0);
    // Equal contents do not prove a deep copy. The field arrays must be different objects too, or
    // the write below would change both structures.
    EXPECT_NE(field, mxGetFieldByNumber_730(s.get(), 0, 0));
    // Changes the second value in the copy; the original must still read 1, 2.
    mxGetPr(field)[1] = 9;
    EXPECT_FALSE(standin::same_array(s.get(), c.get()));
    EXPECT_EQ(values_of(mxGetFieldByNumber_730(s.get(), 0, 0)), (std::vector<double>{1, 2}));
    EXPECT_EQ(standin::opaque_name(mxGetFieldByNumber_730(c.get(), 0, 1)), "rhs");
}

TEST_F(ArraysTest, SameArrayComparesBitsShapeAndClass) {
    ArrayPtr a = standin::column({0.0, 1.0});
    EXPECT_TRUE(standin::same_array(a.get(), standin::column({0.0, 1.0}).get()));
    // 0.0 == -0.0 holds, but the sign bits differ. Tests that inputs stay untouched need this
    // stricter comparison.
    EXPECT_FALSE(standin::same_array(a.get(), standin::column({-0.0, 1.0}).get()));
    // The same two values as a row instead of a column: the shape alone makes the arrays differ.
    EXPECT_FALSE(standin::same_array(a.get(), standin::matrix(1, 2, {0.0, 1.0}).get()));
    EXPECT_FALSE(standin::same_array(standin::char_array("a").get(), standin::char_array("b").get()));
    ArrayPtr nan1 = standin::scalar(std::nan(""));
    // NaN is unequal to itself as a number, but its copied bits are equal, so an array with NaN
    // can be compared with its copy.
    EXPECT_TRUE(standin::same_array(nan1.get(), standin::copy(nan1.get()).get()));
}

// ---- structures ------------------------------------------------------------

using StructuresTest = Host;

TEST_F(StructuresTest, FieldsByNumberOnElementZero) {
    // Fields are numbered from 0, so 89 is the last one and 90 is already past the end.
    ArrayPtr s = standin::structure(90);
    standin::set_field(s.get(), 0, standin::scalar(1));
    standin::set_field(s.get(), 86, standin::column({2, 3}));
    EXPECT_EQ(mxGetNumberOfFields(s.get()), 90);
    EXPECT_EQ(values_of(mxGetFieldByNumber_730(s.get(), 0, 0)), (std::vector<double>{1}));
    EXPECT_EQ(values_of(mxGetFieldByNumber_730(s.get(), 0, 86)), (std::vector<double>{2, 3}));
    EXPECT_EQ(mxGetFieldByNumber_730(s.get(), 0, 1), nullptr) << "unset field";
    EXPECT_EQ(mxGetFieldByNumber_730(s.get(), 0, 90), nullptr) << "field past the end";
    EXPECT_EQ(mxGetFieldByNumber_730(s.get(), 0, -1), nullptr) << "negative field";
    EXPECT_EQ(mxGetFieldByNumber_730(s.get(), 1, 0), nullptr) << "element past the end";

    // Two-dimensional with three fields but no element, so even field 0 of element 0 does not
    // exist: reading gives null and setting throws.
    ArrayPtr none = standin::structure_array(0, 3);
    EXPECT_EQ(mxGetFieldByNumber_730(none.get(), 0, 0), nullptr);
    EXPECT_THROW(standin::set_field(none.get(), 0, standin::scalar(1)), std::invalid_argument);

    ArrayPtr not_struct = standin::scalar(1);
    EXPECT_EQ(mxGetNumberOfFields(not_struct.get()), 0);
    EXPECT_EQ(mxGetFieldByNumber_730(not_struct.get(), 0, 0), nullptr);
    // The scalar made for a refused set_field must be released as well; TearDown would count it as
    // a leak.
    EXPECT_THROW(standin::set_field(not_struct.get(), 0, standin::scalar(1)), std::invalid_argument);
    EXPECT_THROW(standin::set_field(s.get(), 90, standin::scalar(1)), std::invalid_argument);
}

TEST_F(StructuresTest, StructureOwnsItsFields) {
    const std::size_t before = standin::live_arrays();
    {
        ArrayPtr s = standin::structure(2);
        ArrayPtr inner = standin::structure(1);
        standin::set_field(inner.get(), 0, standin::scalar(1));
        standin::set_field(s.get(), 0, std::move(inner));
        standin::set_field(s.get(), 1, standin::scalar(2));
        // The four are the outer structure, the nested one and a scalar in each. Moving an array
        // into a field changes its owner, not the count.
        EXPECT_EQ(standin::live_arrays(), before + 4);
        standin::set_field(s.get(), 1, standin::scalar(3));  // replaces, destroying the old value
        EXPECT_EQ(standin::live_arrays(), before + 4);
        standin::set_field(s.get(), 0, nullptr);  // clears, destroying the nested structure
        // Clearing field 0 takes the nested structure and the scalar inside it, so the outer
        // structure and the new scalar remain.
        EXPECT_EQ(standin::live_arrays(), before + 2);
        EXPECT_EQ(mxGetFieldByNumber_730(s.get(), 0, 0), nullptr);
    }
    // The outer structure was destroyed at the end of the block together with the field it still
    // held.
    EXPECT_EQ(standin::live_arrays(), before);
}

// ---- misuse is fatal -------------------------------------------------------

using MisuseDeathTest = Host;

TEST_F(MisuseDeathTest, ReleasingWhatIsNotLiveAborts) {
    // EXPECT_DEATH runs its statement in a child process, so what is created or left behind there
    // does not touch the counts of this test. The text is matched against what the child writes to
    // stderr.
    EXPECT_DEATH(
        {
            mxArray* a = mxCreateDoubleMatrix_730(1, 1, mxREAL);
            mxDestroyArray(a);
            mxDestroyArray(a);
        },
        "mxDestroyArray: not a live array");
    // A stack address was never handed out by mxCalloc, so it must be recognised without reading
    // any memory in front of it.
    EXPECT_DEATH(
        {
            double local = 0;
            mxFree(&local);
        },
        "mxFree: not a live mxCalloc block");
    // Reads are checked as well as releases: a query on a destroyed array stops the process
    // instead of returning stale data.
    EXPECT_DEATH(
        {
            mxArray* a = mxCreateDoubleMatrix_730(1, 1, mxREAL);
            mxDestroyArray(a);
            mxGetPr(a);
        },
        "mxGetPr: not a live array");
    // The structure owns the field and will destroy it. Releasing it separately would leave the
    // structure with a dead pointer, so it is refused although the array is live.
    EXPECT_DEATH(
        {
            ArrayPtr s = standin::structure(1);
            standin::set_field(s.get(), 0, standin::scalar(1));
            mxDestroyArray(mxGetFieldByNumber_730(s.get(), 0, 0));
        },
        "held by a structure");
}

// ---- fault injection outside a call ----------------------------------------

using FaultInjectionTest = Host;

TEST_F(FaultInjectionTest, OnlyTheArmedAllocationFails) {
    // Counting starts here: the dense array is request 1, the block is request 2 and the sparse
    // array below is request 3.
    standin::fail_allocation_at(3);
    ArrayPtr first(mxCreateDoubleMatrix_730(1, 1, mxREAL));
    void* second = mxCalloc(1, 8);
    const std::size_t arrays = standin::live_arrays();
    const std::size_t blocks = standin::live_blocks();
    // No plug-in call is running that could end with the error, so catch_host_error takes it and
    // returns it as an optional.
    auto error = standin::catch_host_error([] { mxCreateSparse_730(2, 2, 2, mxREAL); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->id, "standin:outOfMemory");
    EXPECT_EQ(standin::live_arrays(), arrays) << "a failed creation made nothing";
    EXPECT_EQ(standin::live_blocks(), blocks);
    // The failed request counts too. Otherwise the same number would be reached again by the next
    // one.
    EXPECT_EQ(standin::allocation_count(), 3u);
    // Request 4 succeeds: the armed failure strikes once and does not persist.
    EXPECT_FALSE(standin::catch_host_error([] { mxFree(mxCalloc(1, 8)); }).has_value());
    EXPECT_EQ(standin::allocation_count(), 4u);
    // Builders outside a call are not counted.
    ArrayPtr input = standin::column({1, 2, 3});
    EXPECT_EQ(standin::allocation_count(), 4u);
    // A raw block has no owner that releases it, so it is freed by hand before TearDown compares
    // the counts.
    mxFree(second);
}

TEST_F(FaultInjectionTest, OversizedRequestsAreOutOfMemoryNotCrashes) {
    // Half the range of size_t times 8, or times 4 columns, no longer fits in size_t. The host has
    // to notice this before it allocates, since a wrapped product would not be the size asked for.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    for (auto action : std::vector<std::function<void()>>{
             [huge] { mxCalloc(huge, 8); },
             [huge] { mxCreateDoubleMatrix_730(huge, 4, mxREAL); },
         }) {
        auto error = standin::catch_host_error(action);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->id, "standin:outOfMemory");
    }
}

// ---- plug-in files ---------------------------------------------------------

TEST(PluginFile, LoadsAndReportsTheApiVersion) {
    // Loading the file is enough to ask for the version; no plug-in call is made first.
    Plugin plugin(STANDIN_TESTPLUGIN_SHIPPED);
    EXPECT_EQ(plugin.api_version(), std::make_pair(131610u, 120586240u));
}

TEST(PluginFile, RefusesMissingFilesAndLibrariesWithoutTheEntry) {
    EXPECT_THROW(Plugin("/nonexistent/plugin.mexa64"), std::runtime_error);
    // Written with try and catch because the message is examined too. The library itself can be
    // loaded, so the error has to name the entry point it lacks.
    try {
        Plugin not_a_plugin(STANDIN_LIBMX);
        // Reached when the constructor did not throw; without this line the test would then pass
        // silently.
        ADD_FAILURE() << "loaded a library without mexFunction";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("mexFunction"), std::string::npos);
    }
}

// ---- calls -----------------------------------------------------------------

// Each call test runs against the plain test plug-in and against the one
// linked like the shipped plug-ins, with its own C++ runtime inside.
class CallTest : public Host, public ::testing::WithParamInterface<const char*> {
protected:
    // Runs one plug-in mode. The inputs are borrowed pointers that the caller keeps alive; the
    // list is taken by value, so putting the mode in front does not change the caller's. The mode
    // scalar dies on return, which is why it is absent from live counts taken afterwards.
    CallResult call(int mode, std::vector<const mxArray*> rest = {}, int nlhs = 1) {
        ArrayPtr m = standin::scalar(mode);
        rest.insert(rest.begin(), m.get());
        return plugin_.call(rest, nlhs);
    }
    // Loaded anew for each test from the path given as the test parameter.
    Plugin plugin_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Plugins, CallTest,
                         ::testing::Values(STANDIN_TESTPLUGIN, STANDIN_TESTPLUGIN_SHIPPED),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The parameter is a file path, whose slashes and dots are not
                             // allowed in a test name, so it is reduced to one of two words by
                             // looking for "shipped" in it.
                             return std::string(info.param).find("shipped") != std::string::npos
                                        ? std::string("shipped")
                                        : std::string("plain");
                         });

TEST_P(CallTest, OutputPassesToTheCallerAndInputsAreUntouched) {
    ArrayPtr input = standin::matrix(2, 2, {1, 2, 3, 4});
    // A deep copy made before the call, so a write into the caller's input would show up as a
    // difference afterwards.
    ArrayPtr before = standin::copy(input.get());
    CallResult r = call(testplugin::kEcho, {input.get()});
    ASSERT_TRUE(r.ok) << r.error_id << ": " << r.error_message;
    ASSERT_EQ(r.outputs.size(), 1u);
    // The echo mode doubles each value, so returning the input itself would not pass.
    EXPECT_EQ(values_of(r.outputs[0].get()), (std::vector<double>{2, 4, 6, 8}));
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 2u);
    EXPECT_EQ(r.arrays_reclaimed, 0u);
    EXPECT_EQ(r.blocks_reclaimed, 0u);
    EXPECT_TRUE(standin::same_array(input.get(), before.get()));
}

TEST_P(CallTest, WhatTheCallLeavesIsReclaimedAndCounted) {
    struct Case {
        // Doubles, because the three numbers are handed to the plug-in as values of a real column.
        double dense, sparse, blocks;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 2, 0}, Case{0, 0, 3}, Case{4, 5, 6}}) {
        SCOPED_TRACE(testing::Message() << c.dense << " dense, " << c.sparse << " sparse, " << c.blocks << " blocks");
        const std::size_t arrays = standin::live_arrays();
        const std::size_t blocks = standin::live_blocks();
        ArrayPtr counts = standin::column({c.dense, c.sparse, c.blocks});
        CallResult r = call(testplugin::kLeave, {counts.get()});
        ASSERT_TRUE(r.ok) << r.error_message;
        // Dense and sparse arrays are counted together and blocks separately: the case 4, 5, 6
        // gives 9 arrays and 6 blocks.
        EXPECT_EQ(r.arrays_reclaimed, static_cast<std::size_t>(c.dense + c.sparse));
        EXPECT_EQ(r.blocks_reclaimed, static_cast<std::size_t>(c.blocks));
        // The baseline was taken before the column of counts was made, and r still owns the
        // output, hence two more.
        EXPECT_EQ(standin::live_arrays(), arrays + 2) << "counts and the output remain";
        EXPECT_EQ(standin::live_blocks(), blocks);
    }
}

TEST_P(CallTest, HostErrorOfThePluginEndsTheCallAndReclaimsEverything) {
    // Two outputs are requested, so the result must have two slots even though the call fails.
    CallResult r = call(testplugin::kRaise, {}, 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error_id, "testplugin:raised");
    EXPECT_EQ(r.error_message, "raised 7 of eight");
    ASSERT_EQ(r.outputs.size(), 2u);
    EXPECT_EQ(r.outputs[0], nullptr) << "an aborted call delivers no output";
    // The output already placed in its slot is reclaimed like any other array, because ownership
    // passes to the caller only when the call succeeds.
    EXPECT_EQ(r.arrays_reclaimed, 2u) << "the output set before the error and the array left";
    EXPECT_EQ(r.blocks_reclaimed, 1u);
}

TEST_P(CallTest, EscapingCppExceptionIsReportedAsAPluginBug) {
    CallResult r = call(testplugin::kThrow);
    EXPECT_FALSE(r.ok);
    // A C++ exception that leaves the plug-in gets an id of the host's own, which keeps it apart
    // from an error the plug-in raised through the host. The message is the exception's text.
    EXPECT_EQ(r.error_id, "standin:escapedException");
    EXPECT_EQ(r.error_message, "plug-in bug");
}

TEST_P(CallTest, OutputSlotsFollowTheRequestedCount) {
    ArrayPtr input = standin::scalar(1);
    // With 0 outputs the plug-in may still set the first slot. Nothing is delivered then, and the
    // array must not be counted as left behind.
    for (int nlhs : {0, 1, 3}) {
        SCOPED_TRACE(nlhs);
        CallResult r = call(testplugin::kEcho, {input.get()}, nlhs);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.outputs.size(), static_cast<std::size_t>(nlhs));
        if (nlhs > 0) {
            EXPECT_NE(r.outputs[0], nullptr);
        }
        // Slots that were requested but not set stay null; the echo mode fills the first one.
        for (int k = 1; k < nlhs; ++k) EXPECT_EQ(r.outputs[k], nullptr);
        EXPECT_EQ(r.arrays_reclaimed, 0u) << "the answer value of a call without outputs is no leak";
    }
}

TEST_P(CallTest, AnInputInTheOutputSlotIsHandedOverAsACopy) {
    ArrayPtr input = standin::sparse_matrix(2, 2, {0, 1, 2}, {1, 0}, {3, 4});
    CallResult r = call(testplugin::kReturnInput, {input.get()});
    ASSERT_TRUE(r.ok);
    // The input and the result are released by different owners. If both held the same array, it
    // would be destroyed twice.
    EXPECT_NE(r.outputs[0].get(), input.get());
    EXPECT_TRUE(standin::same_array(r.outputs[0].get(), input.get()));
}

TEST_P(CallTest, SparseOutputReadsBackWithTheCapacityAsCreated) {
    // Four entries with a capacity of 9: the result is a diagonal with the values 1 to 4 and five
    // places to spare.
    ArrayPtr shape = standin::column({4, 9});
    CallResult r = call(testplugin::kSparse, {shape.get()});
    ASSERT_TRUE(r.ok);
    const standin::Sparse s = standin::read_sparse(r.outputs[0].get());
    // The spare room is neither trimmed nor taken for entries. Tests of the plug-ins can therefore
    // check how much they asked for.
    EXPECT_EQ(s.capacity, 9u);
    EXPECT_EQ(s.p, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(s.i, (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(s.x, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(standin::check_canonical(s), "");
}

// ---- host functions --------------------------------------------------------

TEST_P(CallTest, HostFunctionReceivesTheArgumentsAndItsResultBelongsToTheCall) {
    ArrayPtr x = standin::column({1, 2});
    ArrayPtr f = standin::opaque("rhs");
    // The lambda refers to x by reference, so x has to outlive both calls below.
    standin::register_function(testplugin::kHostFunction, [&](int nlhs, mxArray* plhs[], int nrhs,
                                                              mxArray* const prhs[]) {
        EXPECT_EQ(nlhs, 1);
        ASSERT_EQ(nrhs, 2);
        // Compares pointers: the host function gets the array itself, not a copy with equal
        // values.
        EXPECT_EQ(prhs[0], x.get());
        EXPECT_EQ(standin::opaque_name(prhs[1]), "rhs");
        plhs[0] = mxCreateDoubleMatrix_730(2, 1, mxREAL);
        // The factor of 10 shows that the value returned by the plug-in went through this
        // function.
        for (int k = 0; k < 2; ++k) mxGetPr(plhs[0])[k] = 10 * mxGetPr(prhs[0])[k];
    });
    CallResult passed = call(testplugin::kCallHost, {x.get(), f.get()});
    ASSERT_TRUE(passed.ok) << passed.error_id << ": " << passed.error_message;
    EXPECT_EQ(values_of(passed.outputs[0].get()), (std::vector<double>{10, 20}));
    EXPECT_EQ(passed.arrays_reclaimed, 0u);

    // This mode reads the first value of the result and destroys the result itself, so one value
    // comes back and nothing is left to reclaim. It shows that the plug-in owns what a host
    // function returns.
    CallResult destroyed = call(testplugin::kCallHostDestroy, {x.get(), f.get()});
    ASSERT_TRUE(destroyed.ok) << destroyed.error_message;
    EXPECT_EQ(values_of(destroyed.outputs[0].get()), (std::vector<double>{10}));
    EXPECT_EQ(destroyed.arrays_reclaimed, 0u);
    // The count runs on across plug-in calls, so it covers the passed and the destroyed result.
    EXPECT_EQ(standin::host_call_count(testplugin::kHostFunction), 2u);
}

TEST_P(CallTest, HostFunctionResultThatTheCallerOwnsIsCopied) {
    ArrayPtr kept = standin::column({5, 6});
    // Hands out an array the test still owns. The plug-in destroys what it receives, so without a
    // copy the host would leave kept pointing at a dead array.
    standin::register_function(testplugin::kHostFunction,
                               [&](int, mxArray* plhs[], int, mxArray* const[]) { plhs[0] = kept.get(); });
    CallResult r = call(testplugin::kCallHostDestroy);
    ASSERT_TRUE(r.ok) << r.error_message;
    EXPECT_EQ(values_of(r.outputs[0].get()), (std::vector<double>{5}));
    EXPECT_EQ(values_of(kept.get()), (std::vector<double>{5, 6})) << "still alive and unchanged";
}

TEST_P(CallTest, FailuresOfHostCallsEndTheCall) {
    struct Case {
        const char* name;
        int mode;
        standin::HostFunction function;
        const char* id;
        // Null where the wording of the message is not compared.
        const char* message;
    };
    const Case cases[] = {
        {"host error", testplugin::kCallHost,
         [](int, mxArray* plhs[], int, mxArray* const[]) {
             // The array and the block are made just before the error, so the counts at the end
             // also cover what the host function had made and could no longer release.
             plhs[0] = mxCreateDoubleMatrix_730(1, 1, mxREAL);
             mxCalloc(3, 8);
             mexErrMsgIdAndTxt("user:rhs", "bad state %.1f at %s", 1.5, "t=0");
         },
         "user:rhs", "bad state 1.5 at t=0"},
        {"C++ exception", testplugin::kCallHost,
         [](int, mxArray*[], int, mxArray* const[]) { throw std::domain_error("no value"); },
         "standin:hostFunctionFailed", "testplugin_host: no value"},
        {"no output", testplugin::kCallHost, [](int, mxArray*[], int, mxArray* const[]) {},
         "standin:outputNotAssigned", nullptr},
        {"unknown function", testplugin::kCallMissing, nullptr, "standin:unknownFunction",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the function of the case before. Without this, the case without an answer from
        // the host could be served by an earlier registration.
        standin::clear_functions();
        // A null entry in the table becomes an empty function object, and then nothing is
        // registered.
        if (c.function) standin::register_function(testplugin::kHostFunction, c.function);
        const std::size_t arrays = standin::live_arrays();
        const std::size_t blocks = standin::live_blocks();
        CallResult r = call(c.mode);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error_id, c.id);
        if (c.message != nullptr) {
            EXPECT_EQ(r.error_message, c.message);
        }
        EXPECT_EQ(r.outputs[0], nullptr);
        // After the failed call both counts are back where they were, whichever side made the
        // arrays.
        EXPECT_EQ(standin::live_arrays(), arrays);
        EXPECT_EQ(standin::live_blocks(), blocks);
    }
}

// The plug-in catches std::exception around the host call and owns a guard
// that releases an array and a block: the host error must pass the catch,
// and the guard must be unwound.
// A host function that hands back one of its arguments gives the caller a
// new array: the plug-in may destroy both what it passed and what it got.
TEST_P(CallTest, ResultThatIsAnArgumentIsACopy) {
    // Puts the argument itself into the output slot. Without a copy, the plug-in would destroy one
    // array under two names.
    standin::register_function(testplugin::kHostFunction,
                               [](int, mxArray* plhs[], int, mxArray* const prhs[]) { plhs[0] = prhs[0]; });
    CallResult r = call(testplugin::kCallOnTemporary);
    ASSERT_TRUE(r.ok) << r.error_id << ": " << r.error_message;
    // The value is still right after the temporary argument has been destroyed.
    EXPECT_EQ(mxGetPr(r.outputs[0].get())[0], 5.0);
    EXPECT_EQ(r.arrays_reclaimed, 0u);
}

// The guard reads its array, destroys it and frees its block as the host
// error unwinds it: right in Octave's order, where the host reclaims after
// the unwinding; in MATLAB's order all three touch what the host has
// already reclaimed, and each is a fault.
TEST_P(CallTest, HostErrorPassesPluginCatchAndUnwindsItsFrames) {
    standin::register_function(testplugin::kHostFunction, [](int, mxArray*[], int, mxArray* const[]) {
        mexErrMsgIdAndTxt("user:failed", "failed");
    });
    // Asks the plug-in how often its guard has run. The counter lives in the plug-in and carries
    // on between calls, so the test compares it before and after.
    auto guard_runs = [&] {
        CallResult r = call(testplugin::kGuardedCount);
        return mxGetPr(r.outputs[0].get())[0];
    };
    struct Case {
        standin::ErrorOrder order;
        // One number serves for arrays and for blocks, since the guard holds one of each.
        std::size_t reclaimed, faults;
        const char* first_fault;
    };
    // In Octave's order the guard releases both itself, so nothing is reclaimed and no fault
    // occurs. In MATLAB's order the host has taken both before the guard runs, and its read, its
    // destroy and its free make three faults.
    for (const Case& c : {Case{standin::ErrorOrder::octave, 0, 0, ""},
                          Case{standin::ErrorOrder::matlab, 1, 3, "mxGetNumberOfElements: read of an array the host reclaimed"}}) {
        SCOPED_TRACE(c.order == standin::ErrorOrder::matlab ? "MATLAB's order" : "Octave's order");
        standin::set_error_order(c.order);
        const double runs = guard_runs();
        // The host's fault count keeps adding up over calls, so the difference is checked below,
        // next to the count of this call alone.
        const std::size_t faults = standin::fault_count();
        CallResult r = call(testplugin::kGuardedCall);
        // If the plug-in's handler for std::exception had caught the host error, the call would
        // have ended normally.
        EXPECT_FALSE(r.ok) << "caught as std::exception inside the plug-in";
        EXPECT_EQ(r.error_id, "user:failed");
        EXPECT_EQ(r.arrays_reclaimed, c.reclaimed);
        EXPECT_EQ(r.blocks_reclaimed, c.reclaimed);
        EXPECT_EQ(r.faults, c.faults);
        // rfind from position 0 tests for a prefix. An empty prefix fits any text, so for Octave's
        // order the fault count of 0 is the real check.
        EXPECT_EQ(r.first_fault.rfind(c.first_fault, 0), 0u) << r.first_fault;
        EXPECT_EQ(standin::fault_count(), faults + c.faults);
        EXPECT_EQ(guard_runs(), runs + 1) << "the guard was not unwound";
    }
}

// In MATLAB's order what the call made is gone before the plug-in unwinds:
// a host function raising an error, an interrupt before a host call, an
// allocation failing, the plug-in's own error. Nothing is left once the call
// has ended, in either order, and a plug-in that frees nothing commits no
// fault.
TEST_P(CallTest, HostErrorsReclaimTheCallInEitherOrder) {
    struct Case {
        const char* name;
        int mode;
        // Sets up the failure of the case. It runs after the function is registered and the
        // baseline is taken, directly before the call it is meant for.
        std::function<void()> arm;
        const char* id;
        // What the host must reclaim. For the allocation failure the 4th request fails, so three
        // things exist by then: two arrays and one block.
        std::size_t arrays, blocks;
    };
    const Case cases[] = {
        {"host function error", testplugin::kCallHost, [] {}, "user:rhs", 1, 1},
        {"interrupt", testplugin::kCallHost, [] { standin::interrupt_at_host_call(1); }, "standin:interrupt", 0, 0},
        {"allocation failure", testplugin::kAllocate, [] { standin::fail_allocation_at(4); }, "standin:outOfMemory", 2, 1},
        {"plug-in's own error", testplugin::kRaise, [] {}, "testplugin:raised", 2, 1},
    };
    for (standin::ErrorOrder order : {standin::ErrorOrder::matlab, standin::ErrorOrder::octave}) {
        standin::set_error_order(order);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (order == standin::ErrorOrder::matlab ? ", MATLAB" : ", Octave"));
            standin::clear_functions();
            // Counts how often the host function was entered in this case alone.
            std::size_t ran = 0;
            standin::register_function(testplugin::kHostFunction, [&ran](int, mxArray* plhs[], int, mxArray* const[]) {
                ++ran;
                plhs[0] = mxCreateDoubleMatrix_730(1, 1, mxREAL);
                mxCalloc(3, 8);
                mexErrMsgIdAndTxt("user:rhs", "bad state");
            });
            const std::size_t arrays = standin::live_arrays();
            const std::size_t blocks = standin::live_blocks();
            c.arm();
            CallResult r = call(c.mode);
            // Disarmed before anything else runs, because a failure or interrupt that was not used
            // up would strike the next case.
            standin::fail_allocation_at(0);
            standin::interrupt_at_host_call(0);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error_id, c.id) << r.error_message;
            EXPECT_EQ(r.arrays_reclaimed, c.arrays);
            EXPECT_EQ(r.blocks_reclaimed, c.blocks);
            // These modes release nothing themselves, so even in MATLAB's order no array is
            // touched after the host has reclaimed it.
            EXPECT_EQ(r.faults, 0u) << r.first_fault;
            if (c.mode == testplugin::kCallHost) {
                // The interrupt strikes before the host function is entered, which is also why
                // that case has nothing to reclaim.
                EXPECT_EQ(ran, std::string(c.id) == "standin:interrupt" ? 0u : 1u);
            }
            EXPECT_EQ(r.outputs[0], nullptr);
            // The mode scalar made by call() is gone again.
            EXPECT_EQ(standin::live_arrays(), arrays);
            EXPECT_EQ(standin::live_blocks(), blocks);
        }
    }
}

// A plug-in call made inside a host function, ending in a host error: the
// host reclaims that inner call only, and the outer call goes on.
TEST_P(CallTest, AnInnerCallsErrorReclaimsOnlyTheInnerCall) {
    // Captures this to start a second call of the same plug-in while the outer one is still
    // running.
    standin::register_function(testplugin::kHostFunction, [this](int, mxArray* plhs[], int, mxArray* const[]) {
        CallResult inner = call(testplugin::kRaise);
        EXPECT_EQ(inner.error_id, "testplugin:raised");
        // The same numbers as when this mode is called on its own: nothing of the outer call is
        // taken along.
        EXPECT_EQ(inner.arrays_reclaimed, 2u);
        EXPECT_EQ(inner.blocks_reclaimed, 1u);
        // Made after the inner failure, to show that the outer call can still allocate and hand
        // over a result.
        plhs[0] = mxCreateDoubleMatrix_730(1, 1, mxREAL);
        mxGetPr(plhs[0])[0] = 6;
    });
    ArrayPtr input = standin::scalar(1);
    CallResult r = call(testplugin::kCallHostDestroy, {input.get()});
    ASSERT_TRUE(r.ok) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(values_of(r.outputs[0].get()), (std::vector<double>{6}));
    // The outer mode destroys the result it was given. Had the inner error reclaimed arrays of the
    // outer call, this count or the fault count would show it.
    EXPECT_EQ(r.arrays_reclaimed, 0u);
    EXPECT_EQ(r.faults, 0u) << r.first_fault;
}

// An error a host function raises and catches itself never reaches the
// plug-in: the host reclaims nothing then, even in MATLAB's order.
TEST_P(CallTest, AnErrorCaughtInsideTheHostFunctionReclaimsNothing) {
    standin::register_function(testplugin::kHostFunction, [](int, mxArray* plhs[], int, mxArray* const[]) {
        // Made before either error, so it would be lost if a caught error already reclaimed the
        // call.
        mxArray* kept = mxCreateDoubleMatrix_730(1, 1, mxREAL);
        mxGetPr(kept)[0] = 4;
        EXPECT_TRUE(standin::catch_host_error([] { mexErrMsgIdAndTxt("user:inner", "caught"); }).has_value());
        // Arming starts the count again, so the next request fails although this call has already
        // allocated an array.
        standin::fail_allocation_at(1);
        EXPECT_TRUE(standin::catch_host_error([] { mxCalloc(1, 8); }).has_value());
        // Returned after two caught errors. The value 4 arriving at the caller proves that the
        // array survived both.
        plhs[0] = kept;
    });
    ArrayPtr input = standin::scalar(1);
    CallResult r = call(testplugin::kCallHostDestroy, {input.get()});
    ASSERT_TRUE(r.ok) << r.error_id << ": " << r.error_message;
    EXPECT_EQ(values_of(r.outputs[0].get()), (std::vector<double>{4}));
    EXPECT_EQ(r.arrays_reclaimed, 0u);
    EXPECT_EQ(r.faults, 0u) << r.first_fault;
}

// ---- fault injection in a call ---------------------------------------------

TEST_P(CallTest, EveryAllocationOfACallCanBeMadeToFail) {
    standin::fail_allocation_at(0);
    // The run without a failure tells how many requests the mode makes, which bounds the loop
    // below.
    CallResult clean = call(testplugin::kAllocate);
    ASSERT_TRUE(clean.ok);
    const std::size_t count = standin::allocation_count();
    // Pinned to 5, because a count of 0 would let the loop pass without testing anything.
    ASSERT_EQ(count, 5u);
    for (std::size_t k = 1; k <= count; ++k) {
        SCOPED_TRACE(k);
        const std::size_t arrays = standin::live_arrays();
        const std::size_t blocks = standin::live_blocks();
        standin::fail_allocation_at(k);
        CallResult r = call(testplugin::kAllocate);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error_id, "standin:outOfMemory");
        // Request k fails, so k - 1 things were made before it: none for k = 1, four for k = 5.
        // Arrays and blocks are added because the position of the failure decides the mix.
        EXPECT_EQ(r.arrays_reclaimed + r.blocks_reclaimed, k - 1) << "everything made before the failure";
        EXPECT_EQ(standin::live_arrays(), arrays);
        EXPECT_EQ(standin::live_blocks(), blocks);
    }
    // Armed one past the last request, the failure is never reached and the call succeeds, so the
    // loop has covered all requests.
    standin::fail_allocation_at(count + 1);
    EXPECT_TRUE(call(testplugin::kAllocate).ok);
}

TEST_P(CallTest, AllocationsOfHostFunctionsDuringACallAreCounted) {
    standin::register_function(testplugin::kHostFunction, [](int, mxArray* plhs[], int, mxArray* const[]) {
        // Released again when the lambda returns. Outside a call a builder like this one is not
        // counted.
        ArrayPtr scratch = standin::column({1, 2, 3});  // a builder, inside the call
        plhs[0] = mxCreateDoubleMatrix_730(1, 1, mxREAL);
    });
    standin::fail_allocation_at(0);
    ASSERT_TRUE(call(testplugin::kCallHost).ok);
    // The builder's column and the result, in that order.
    EXPECT_EQ(standin::allocation_count(), 2u);
    // The first request is now the builder's inside the host function. Its failure has to end the
    // plug-in call like one in the plug-in's own code.
    standin::fail_allocation_at(1);
    CallResult r = call(testplugin::kCallHost);
    EXPECT_EQ(r.error_id, "standin:outOfMemory");
}

// ---- plug-in misuse is fatal -----------------------------------------------

using CallDeathTest = CallTest;

// CallDeathTest is the same class as CallTest, but the framework registers parameters by suite
// name, so this suite needs its own instantiation with the same two plug-ins.
INSTANTIATE_TEST_SUITE_P(Plugins, CallDeathTest,
                         ::testing::Values(STANDIN_TESTPLUGIN, STANDIN_TESTPLUGIN_SHIPPED),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find("shipped") != std::string::npos
                                        ? std::string("shipped")
                                        : std::string("plain");
                         });

TEST_P(CallDeathTest, ReleasingWhatThePluginDoesNotOwnAborts) {
    ArrayPtr input = standin::scalar(1);
    ArrayPtr record = standin::structure(1);
    standin::set_field(record.get(), 0, standin::scalar(2));
    // Each call dies in a child process, so the input and the record stay intact here for the
    // checks that follow.
    EXPECT_DEATH(call(testplugin::kDestroyTwice), "mxDestroyArray: not a live array");
    // The input is live, but it belongs to the caller. The host tells this apart from a dead array
    // and names the reason.
    EXPECT_DEATH(call(testplugin::kDestroyInput, {input.get()}), "mxDestroyArray: array was not made in this call");
    // Reached through an input structure, whose owner would otherwise keep a pointer to a
    // destroyed field.
    EXPECT_DEATH(call(testplugin::kDestroyField, {record.get()}), "mxDestroyArray: array is held by a structure");
    EXPECT_DEATH(call(testplugin::kFreeGarbage), "mxFree: not a live mxCalloc block");
    // A block that has been freed is no longer known to the host, so the second free gives the
    // same report as a pointer it never handed out.
    EXPECT_DEATH(call(testplugin::kFreeTwice), "mxFree: not a live mxCalloc block");
}

}  // namespace
