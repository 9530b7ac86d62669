// Sparse inputs: a real sparse basis_derivatives (field 39) and sparse
// "cjac", "cjacp", "cjacbr" results must give, bit for bit, the matrix built
// from the same values stored dense, for every plug-in, per point and
// batched; entries a sparse array does not store are zeros. With a sparse D
// every value is known before the output is made: the capacity is exactly
// the stored entries. Sparse results of the wrong size or class are bad
// results.
#include "support/run.h"
#include "support/system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace colljac_test {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// Stores values[t] of a rows × columns column-major array where it is not
// ±0, and also where `also_zero` says so (an explicit stored zero).
standin::ArrayPtr sparse_of(std::size_t rows, std::size_t columns, const std::vector<double>& values,
                            const std::vector<bool>& also_zero) {
    std::vector<std::int64_t> p = {0}, i;
    std::vector<double> x;
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t t = c * rows + r;
            if (values[t] != 0.0 || (t < also_zero.size() && also_zero[t])) {
                i.push_back(static_cast<std::int64_t>(r));
                x.push_back(values[t]);
            }
        }
        p.push_back(static_cast<std::int64_t>(x.size()));
    }
    return standin::sparse_matrix(rows, columns, p, i, x);
}

// A real sparse rows × columns array with room for `capacity` entries (its
// nzmax) and these column starts, which the C API lets a caller set past
// that room. Rows ascend from 0 within the room there is.
standin::ArrayPtr past_capacity(std::size_t rows, std::size_t columns, std::size_t capacity,
                                const std::vector<std::size_t>& starts) {
    standin::ArrayPtr a(mxCreateSparse_730(rows, columns, capacity, mxREAL));
    mwIndex* jc = mxGetJc_730(a.get());
    mwIndex* ir = mxGetIr_730(a.get());
    for (std::size_t e = 0; e < capacity; ++e) ir[e] = e % rows;
    for (std::size_t c = 0; c <= columns && c < starts.size(); ++c) jc[c] = starts[c];
    return a;
}

// The column starts 0 … 0, then `last`: all entries in the last column.
std::vector<std::size_t> all_in_last(std::size_t columns, std::size_t last) {
    std::vector<std::size_t> starts(columns + 1, 0);
    starts[columns] = last;
    return starts;
}

// How a case's host functions answer.
enum class Results {
    dense,
    sparse,      // "cjac", "cjacp", "cjacbr" real sparse, some zeros stored
    wrong_size,  // "cjac" sparse with a row too many
    complex,     // "cjac" complex sparse
    sparse_feval,
    past_capacity,  // "cjac", "cjacp", "cjacbr" sparse, entries past the capacity of 1
    no_capacity,    // the same with one entry and a capacity of 0
};

// "feval", "cjac", "cjacp" and "cjacbr" of a System, one point per column of
// the state argument. Every `zero_every`-th Jacobian value is 0, one is −0,
// one NaN and one ∞, the same in dense and sparse results.
class Host {
public:
    Host(const System& system, Results results) : system_(system), results_(results) {
        for (const char* function : {"feval", "cjac", "cjacp", "cjacbr"}) {
            const std::string name = function;
            standin::register_function(name, [this, name](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
                plhs[0] = answer(name, nrhs, prhs);
            });
        }
    }
    ~Host() { standin::clear_functions(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

private:
    static std::vector<double> values_of(const mxArray* a) {
        const double* v = mxGetPr(a);
        return std::vector<double>(v, v + mxGetNumberOfElements(a));
    }

    mxArray* answer(const std::string& function, int nrhs, mxArray* const prhs[]) {
        const std::size_t n = mxGetM(prhs[2]);
        const std::size_t points = mxGetN(prhs[2]);
        const std::vector<double> states = values_of(prhs[2]);
        std::vector<double> p, numbers;
        if (function == "feval") {
            for (int k = 3; k < nrhs; ++k) p.push_back(mxGetPr(prhs[k])[0]);
        } else {
            p = values_of(prhs[3]);
            numbers = values_of(prhs[function == "cjacbr" ? 5 : 4]);
        }
        std::vector<double> result;
        for (std::size_t t = 0; t < points; ++t) {
            const std::vector<double> x(states.begin() + t * n, states.begin() + (t + 1) * n);
            std::vector<double> values;
            if (function == "feval") {
                values = system_.field(x, p);
            } else if (function == "cjac") {
                values = system_.jacobian(x, p);
                for (std::size_t e = 0; e < values.size(); ++e, ++jacobian_values_) {
                    if (jacobian_values_ % 3 == 1) values[e] = 0.0;
                    if (jacobian_values_ == 7) values[e] = -0.0;
                    if (jacobian_values_ == 11) values[e] = nan_value;
                    if (jacobian_values_ == 20) values[e] = inf;
                }
            } else {
                for (double number : numbers) {
                    const std::vector<double> d = system_.parameter_derivative(x, p, static_cast<int>(number));
                    values.insert(values.end(), d.begin(), d.end());
                }
                if (!values.empty() && ++derivative_calls_ % 2 == 0) values[0] = 0.0;
            }
            result.insert(result.end(), values.begin(), values.end());
        }
        const std::size_t columns = n == 0 ? 0 : result.size() / n;
        const bool jacobian = function != "feval";
        std::vector<bool> stored_zero(result.size());
        for (std::size_t t = 0; t < result.size(); t += 5) stored_zero[t] = true;
        switch (results_) {
            case Results::dense: break;
            case Results::sparse:
                if (jacobian) return sparse_of(n, columns, result, stored_zero).release();
                break;
            case Results::wrong_size:
                if (function == "cjac") {
                    std::vector<double> taller;
                    for (std::size_t c = 0; c < columns; ++c) {
                        taller.insert(taller.end(), result.begin() + c * n, result.begin() + (c + 1) * n);
                        taller.push_back(1.0);
                    }
                    return sparse_of(n + 1, columns, taller, {}).release();
                }
                break;
            case Results::complex:
                if (function == "cjac") return mxCreateSparse_730(n, columns, 1, mxCOMPLEX);
                break;
            case Results::sparse_feval:
                if (!jacobian) return sparse_of(n, columns, result, {}).release();
                break;
            case Results::past_capacity:
                if (jacobian) return past_capacity(n, columns, 1, all_in_last(columns, n * columns)).release();
                break;
            case Results::no_capacity:
                if (jacobian) return past_capacity(n, columns, 0, all_in_last(columns, 1)).release();
                break;
        }
        mxArray* out = mxCreateDoubleMatrix_730(n, columns, mxREAL);
        if (!result.empty()) std::memcpy(mxGetPr(out), result.data(), result.size() * sizeof(double));
        return out;
    }

    const System& system_;
    Results results_;
    long jacobian_values_ = 0;
    long derivative_calls_ = 0;
};

// The derivative matrix of a case: the collocation D, or D with a pattern
// of its own (a column left empty, entries added and removed, a NaN and an
// ∞), and which of its zeros the sparse form stores.
enum class Pattern { collocation, scrambled };

void scramble(Problem& pr, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<double>& D = pr.basis_derivatives;
    const std::size_t rows = static_cast<std::size_t>(pr.m * pr.n);
    std::uniform_int_distribution<std::size_t> any(0, D.size() - 1);
    for (int t = 0; t < 6; ++t) D[any(random)] = 0.0;
    for (int t = 0; t < 6; ++t) D[any(random)] = std::uniform_real_distribution<double>(-3, 3)(random);
    const std::size_t empty_column = any(random) / rows;
    for (std::size_t r = 0; r < rows; ++r) D[empty_column * rows + r] = 0.0;
    D[any(random)] = nan_value;
    D[any(random)] = -inf;
    D[any(random)] = -0.0;
}

std::vector<bool> stored_zeros(const Problem& pr) {
    std::vector<bool> stored(pr.basis_derivatives.size());
    for (std::size_t t = 3; t < stored.size(); t += 7) stored[t] = true;
    return stored;
}

Maker options(bool batch, double bytes) {
    return [batch, bytes] {
        std::vector<std::string> names = {"batch"};
        if (bytes > 0) names.push_back("batch_bytes");
        standin::ArrayPtr s = standin::named_structure(names);
        standin::set_field(s.get(), 0, standin::logical_scalar(batch));
        if (bytes > 0) standin::set_field(s.get(), 1, standin::scalar(bytes));
        return s;
    };
}

struct Form {
    bool sparse_D;
    Results results;
    bool batch;
    double bytes;  // batch_bytes; 0: one batch
};

Outcome run_form(const Problem& pr, Kind kind, const Form& form) {
    Overrides o;
    o.input_count = input_count(kind) + 1;
    o.inputs[input_count(kind)] = options(form.batch, form.bytes);
    if (form.sparse_D) {
        const std::vector<double> D = pr.basis_derivatives;
        const std::vector<bool> zeros = stored_zeros(pr);
        const auto rows = static_cast<std::size_t>(pr.m * pr.n);
        const auto columns = static_cast<std::size_t>((pr.m + 1) * pr.n);
        o.fields[field::basis_derivatives.number] = [D, zeros, rows, columns] {
            return sparse_of(rows, columns, D, zeros);
        };
    }
    const std::unique_ptr<System> system = nonlinear_system();
    Host host(*system, form.results);
    return run(kind, Call(pr, kind, o));
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

::testing::AssertionResult same_matrix(const Outcome& expected, const Outcome& got) {
    if (!got.ok) return ::testing::AssertionFailure() << got.error_id << ": " << got.error_message;
    if (!clean(got)) return clean(got);
    const standin::Sparse& a = *expected.matrix;
    const standin::Sparse& b = *got.matrix;
    if (const std::string problem = standin::check_canonical(b); !problem.empty())
        return ::testing::AssertionFailure() << "not canonical: " << problem;
    if (a.rows != b.rows || a.columns != b.columns) return ::testing::AssertionFailure() << "other shape";
    if (a.p != b.p) {
        std::size_t c = 0;
        while (a.p[c + 1] == b.p[c + 1]) ++c;
        auto f = ::testing::AssertionFailure();
        f << "other column starts from column " << c << ":";
        for (auto e = a.p[c]; e < a.p[c + 1]; ++e) f << " " << a.i[e] << "=" << a.x[e];
        f << " |";
        for (auto e = b.p[c]; e < b.p[c + 1]; ++e) f << " " << b.i[e] << "=" << b.x[e];
        return f;
    }
    if (a.i != b.i) return ::testing::AssertionFailure() << "other rows";
    if (!same_bits(a.x, b.x)) return ::testing::AssertionFailure() << "other values";
    return ::testing::AssertionSuccess();
}

struct Size {
    int n, N, m, a;
};

// Every form against dense D and dense results, per point.
void expect_forms_agree(const Problem& pr, Kind kind) {
    const Outcome dense = run_form(pr, kind, {false, Results::dense, false, 0});
    ASSERT_TRUE(dense.ok) << dense.error_message;
    const Form forms[] = {
        {true, Results::dense, false, 0},    {true, Results::sparse, false, 0},
        {false, Results::sparse, false, 0},  {true, Results::sparse, true, 0},
        {true, Results::dense, true, 0},     {false, Results::sparse, true, 0},
        {true, Results::sparse, true, 600},  // several batches
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(std::string(f.sparse_D ? "sparse D" : "dense D") +
                     (f.results == Results::sparse ? ", sparse results" : ", dense results") +
                     (f.batch ? ", batched " + std::to_string(static_cast<int>(f.bytes)) : ", per point"));
        const Outcome got = run_form(pr, kind, f);
        EXPECT_TRUE(same_matrix(dense, got));
        // With a sparse D the output is made once every value is known.
        if (got.ok && f.sparse_D && pr.N > 0) {
            EXPECT_EQ(got.matrix->capacity, got.matrix->p.back());
        }
    }
}

TEST(Sparse, SameMatrixAsDenseInputs) {
    const Size sizes[] = {{1, 2, 2, 1}, {3, 3, 2, 1}, {4, 2, 3, 2}, {6, 3, 2, 1}, {2, 0, 2, 1}};
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (const Size& s : sizes) {
            for (Pattern pattern : {Pattern::collocation, Pattern::scrambled}) {
                if (kind == Kind::branchmat && s.a != 1) continue;
                SCOPED_TRACE(name(kind) + " n=" + std::to_string(s.n) + " N=" + std::to_string(s.N) +
                             " m=" + std::to_string(s.m) + " a=" + std::to_string(s.a) +
                             (pattern == Pattern::scrambled ? " scrambled D" : ""));
                Problem pr = make_problem({s.n, s.N, s.m, s.a, 4}, 31 * s.n + 7 * s.N + s.m);
                if (pattern == Pattern::scrambled && s.N > 0) scramble(pr, 5 * s.n + s.m);
                expect_forms_agree(pr, kind);
            }
        }
    }
}

// Where 0 times a value is NaN (a width of 0 or NaN, a non-finite period or
// basis value) the stored entries are not those of the patterns alone.
TEST(Sparse, NonFiniteFactorsExpandTheBlocks) {
    struct Case {
        const char* what;
        void (*apply)(Problem&);
    };
    const Case cases[] = {
        {"zero width", [](Problem& pr) { pr.widths[1] = 0.0; }},
        {"NaN width", [](Problem& pr) { pr.widths[0] = nan_value; }},
        {"infinite width", [](Problem& pr) { pr.widths[2] = inf; }},
        {"infinite period", [](Problem& pr) { pr.period_value = inf; pr.stored_period = inf; }},
        {"NaN period", [](Problem& pr) { pr.period_value = nan_value; pr.stored_period = nan_value; }},
        {"NaN basis value", [](Problem& pr) { pr.basis_values[2] = nan_value; }},
        {"infinite basis value", [](Problem& pr) { pr.basis_values[1] = -inf; }},
    };
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (const Case& c : cases) {
            SCOPED_TRACE(name(kind) + ": " + c.what);
            Problem pr = make_problem({3, 3, 2, 1, 4}, 11);
            c.apply(pr);
            expect_forms_agree(pr, kind);
        }
    }
}

TEST(Sparse, WrongSparseResultsAreBadResults) {
    const Problem pr = make_problem({3, 2, 2, 1, 4}, 4);
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (Results results :
             {Results::wrong_size, Results::complex, Results::sparse_feval, Results::past_capacity,
              Results::no_capacity}) {
            const bool calls_feval = kind == Kind::cyclemat || kind == Kind::cyclemat_wide ||
                                     kind == Kind::foldmat || kind == Kind::branchmat_full;
            if (results == Results::sparse_feval && !calls_feval) continue;
            for (bool sparse_D : {false, true})
                for (bool batch : {false, true}) {
                    SCOPED_TRACE(name(kind) + " results " + std::to_string(static_cast<int>(results)) +
                                 (sparse_D ? " sparse D" : "") + (batch ? " batched" : ""));
                    const Outcome outcome = run_form(pr, kind, {sparse_D, results, batch, 0});
                    EXPECT_FALSE(outcome.ok);
                    EXPECT_EQ(outcome.error_id, name(kind) + ":badResult") << outcome.error_message;
                    EXPECT_TRUE(clean(outcome));
                }
        }
    }
}

// A sparse D of the wrong shape, or out of the host's order, is refused.
TEST(Sparse, SparseDerivativesAreChecked) {
    const Problem pr = make_problem({2, 2, 2, 1, 4}, 8);
    const auto rows = static_cast<std::size_t>(pr.m * pr.n);
    const auto columns = static_cast<std::size_t>((pr.m + 1) * pr.n);
    struct Case {
        const char* what;
        Maker made;
        const char* reason;
    };
    const Case cases[] = {
        {"one row short", [&] { return sparse_of(rows - 1, columns, std::vector<double>(rows * columns, 1.0), {}); },
         "badShape"},
        // Column starts past the capacity (the host's nzmax): storage the
        // array does not have.
        {"last start past the capacity", [&] { return past_capacity(rows, columns, 2, all_in_last(columns, 3)); },
         "wrongClass"},
        {"a start far past the capacity, then within it",
         [&] {
             std::vector<std::size_t> starts(columns + 1, 2);
             starts[0] = 0;
             starts[1] = 1000;
             return past_capacity(rows, columns, 2, starts);
         },
         "wrongClass"},
        {"no capacity, one entry", [&] { return past_capacity(rows, columns, 0, all_in_last(columns, 1)); },
         "wrongClass"},
        {"one column more",
         [&] { return sparse_of(rows, columns + 1, std::vector<double>(rows * (columns + 1), 1.0), {}); },
         "badShape"},
        {"rows descending",
         [&] {
             std::vector<std::int64_t> p(columns + 1, 2);
             p[0] = 0;
             return standin::sparse_matrix(rows, columns, p, {1, 0}, {1.0, 2.0});
         },
         "wrongClass"},
    };
    for (Kind kind : matrix_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        for (const Case& c : cases) {
            SCOPED_TRACE(name(kind) + ": " + c.what);
            Overrides o;
            o.fields[field::basis_derivatives.number] = c.made;
            const std::unique_ptr<System> system = nonlinear_system();
            Host host(*system, Results::dense);
            const Outcome outcome = run(kind, Call(pr, kind, o));
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error_id, name(kind) + ":" + c.reason) << outcome.error_message;
            EXPECT_TRUE(clean(outcome));
        }
    }
}

// cyclemult reads D entry by entry: a sparse one is refused by class.
TEST(Sparse, MultipliersRefuseASparseD) {
    const Problem pr = make_problem({2, 2, 2, 1, 4}, 6);
    const auto rows = static_cast<std::size_t>(pr.m * pr.n);
    const auto columns = static_cast<std::size_t>((pr.m + 1) * pr.n);
    Overrides o;
    const std::vector<double> D = pr.basis_derivatives;
    o.fields[field::basis_derivatives.number] = [D, rows, columns] { return sparse_of(rows, columns, D, {}); };
    const std::unique_ptr<System> system = nonlinear_system();
    Host host(*system, Results::dense);
    // cyclemult reads flipmat's inputs.
    const Call call(pr, Kind::flipmat, o);
    const standin::Plugin cyclemult(std::string(COLLJAC_MEX_DIR) + "/cyclemult.mexa64");
    const standin::CallResult result = cyclemult.call(call.inputs(), 1);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error_id, "cyclemult:wrongClass") << result.error_message;
    EXPECT_EQ(result.arrays_reclaimed + result.blocks_reclaimed, 0u);
}

}  // namespace
}  // namespace colljac_test
