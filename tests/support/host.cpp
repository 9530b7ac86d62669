/*
 * Serves the four host functions through one handler, which computes real values with the
 * HostModel and then spoils them on request. A call is recorded and its points are counted first,
 * then a pending action runs, then a chosen failure is raised, and last the result is computed and
 * shaped. Because of that order, a failing call still appears in the record and still uses up its
 * point numbers. Overall call numbers select failures, while point numbers per function select the
 * model's injected values.
 */
#include "support/host.h"

#include "standin/standin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace colljac_test {

const char* const host_failure_id = "testhost:failed";

namespace {

// Copies the values out, so a record does not depend on the array living on. Null and opaque
// arguments return before the mx accessors are used; arrays other than full real doubles keep
// their size but no values.
RecordedArg record(const mxArray* a) {
    RecordedArg r;
    if (a == nullptr) {
        r.is_null = true;
        return r;
    }
    r.opaque = standin::opaque_name(a);
    if (!r.opaque.empty()) return r;
    r.rows = mxGetM(a);
    r.columns = mxGetN(a);
    r.is_double = mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
    if (r.is_double) {
        const double* v = mxGetPr(a);
        const std::size_t count = mxGetNumberOfElements(a);
        if (v != nullptr) r.values.assign(v, v + count);
    }
    return r;
}

std::vector<double> doubles(const RecordedArg& a) { return a.values; }

}  // namespace

HostFunctions::HostFunctions(HostModel& model) : model_(model) {
    for (const char* function : {"feval", "cjac", "cjacp", "cjacbr"}) {
        const std::string name = function;
        // The lambda keeps a copy of the name, as the loop's string ends with its iteration, and
        // reaches the object through this, which therefore has to stay at its address.
        standin::register_function(name, [this, name](int nlhs, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
            handle(name, nlhs, plhs, nrhs, prhs);
        });
    }
}

HostFunctions::~HostFunctions() { standin::clear_functions(); }

// Also switches off the failure, the bad result, the padding and the pending action. Values
// injected into the HostModel stay, and apply again because point numbers restart at 0.
void HostFunctions::reset() {
    calls_.clear();
    points_.clear();
    fail_at_ = -1;
    bad_at_ = -1;
    bad_kind_ = BadResult::none;
    extra_ = 0;
    before_at_ = -1;
    before_ = nullptr;
}

int HostFunctions::count(const std::string& function) const {
    int c = 0;
    for (const RecordedCall& call : calls_) c += call.function == function;
    return c;
}

void HostFunctions::handle(const std::string& function, int nlhs, mxArray* plhs[], int nrhs,
                           mxArray* const prhs[]) {
    // Taken before the push, so the first call is number 0.
    const int overall = static_cast<int>(calls_.size());
    RecordedCall call;
    call.function = function;
    call.nlhs = nlhs;
    for (int k = 0; k < nrhs; ++k) call.args.push_back(record(prhs[k]));
    calls_.push_back(call);
    // x holds one point per column; the model sees each point as its own call.
    const std::size_t points = nrhs >= 3 && call.args[2].rows > 0 ? std::max<std::size_t>(call.args[2].columns, 1) : 1;
    // After two feval points, a feval call with three columns covers points 2, 3 and 4. The number
    // is fixed before the action runs, so nested calls cannot shift it.
    const int first_point = points_[function];
    points_[function] += static_cast<int>(points);

    if (overall == before_at_) {
        // Cleared first: the action's own host calls (a nested plug-in's) are plain calls.
        before_at_ = -1;
        // Moved to a local because the action may reach before_call or reset, which assign before_
        // while it would be running.
        const std::function<void()> action = std::move(before_);
        action();
    }
    if (overall == fail_at_)
        mexErrMsgIdAndTxt(host_failure_id, "host function %s failed at call %d", function.c_str(), overall);

    // Compute; any problem with the arguments becomes a host error of our own.
    std::vector<double> result;
    bool arguments_ok = nrhs >= 3 && call.args[2].is_double;
    const std::size_t n = call.args.size() >= 3 ? call.args[2].rows : 0;
    for (std::size_t t = 0; arguments_ok && t < points; ++t) {
        const std::vector<double>& all = call.args[2].values;
        // Column t starts at t * n: with n = 2, point 1 takes values 2 and 3.
        const std::vector<double> x =
            points == 1 ? all : std::vector<double>(all.begin() + t * n, all.begin() + (t + 1) * n);
        const int index = first_point + static_cast<int>(t);
        std::vector<double> values;
        // feval receives its parameters as separate arguments after x, one value from each; the
        // Jacobian functions take them as one vector in the fourth argument.
        if (function == "feval") {
            std::vector<double> p;
            for (int k = 3; k < nrhs; ++k) {
                if (!call.args[k].is_double || call.args[k].values.empty()) arguments_ok = false;
                else p.push_back(call.args[k].values[0]);
            }
            if (arguments_ok) values = model_.feval(index, x, p);
        } else {
            const bool cjacbr = function == "cjacbr";
            // cjacbr has one argument more than the other two, and its parameter numbers come from
            // the sixth instead of the fifth.
            arguments_ok = nrhs == (cjacbr ? 6 : 5) && call.args[3].is_double && call.args[4].is_double &&
                           (!cjacbr || call.args[5].is_double);
            if (arguments_ok) {
                const std::vector<double> p = doubles(call.args[3]);
                if (function == "cjac") values = model_.cjac(index, x, p);
                else if (function == "cjacp")
                    values = model_.parameter_jacobian(function, index, x, p, doubles(call.args[4]));
                else values = model_.parameter_jacobian(function, index, x, p, doubles(call.args[5]));
            }
        }
        result.insert(result.end(), values.begin(), values.end());
    }
    if (!arguments_ok)
        mexErrMsgIdAndTxt("testhost:arguments", "host function %s: unexpected arguments", function.c_str());

    std::size_t rows = n;
    // The width follows from the value count. With n = 2, three feval points give 6 values and a 2
    // x 3 result, while one cjac point gives 4 values and a 2 x 2 result.
    std::size_t columns = rows == 0 ? 0 : result.size() / rows;
    if (overall == bad_at_) {
        switch (bad_kind_) {
            case BadResult::none: break;
            case BadResult::short_result:
                // One value fewer than the plug-in takes (at least one short).
                if (!result.empty()) result.pop_back();
                rows = result.size();
                columns = 1;
                break;
            case BadResult::transposed: {
                std::vector<double> t(result.size());
                // For 2 rows and 3 columns, the value at row 0, column 1 moves from index 2 to
                // index 1, which is row 1, column 0 of the 3 x 2 result.
                for (std::size_t c = 0; c < columns; ++c)
                    for (std::size_t r = 0; r < rows; ++r) t[r * columns + c] = result[c * rows + r];
                result = std::move(t);
                std::swap(rows, columns);
                break;
            }
            case BadResult::extra_column:
                result.insert(result.end(), rows, std::nan(""));
                ++columns;
                break;
            case BadResult::one_column:
                rows = result.size();
                columns = 1;
                break;
            case BadResult::sparse:
            case BadResult::sparse_tall: {
                const std::size_t extra_row = bad_kind_ == BadResult::sparse_tall ? 1 : 0;
                // Zeros are stored as entries too, so the values are complete and just the storage
                // differs. The one spare entry keeps the capacity above zero for an empty result;
                // the additional row of the tall form stays empty.
                mxArray* s = mxCreateSparse_730(rows + extra_row, columns, result.size() + 1, mxREAL);
                mwIndex* jc = mxGetJc_730(s);
                mwIndex* ir = mxGetIr_730(s);
                double* pr = mxGetPr(s);
                std::size_t e = 0;
                for (std::size_t c = 0; c < columns; ++c) {
                    jc[c] = e;
                    for (std::size_t r = 0; r < rows; ++r, ++e) {
                        ir[e] = r;
                        pr[e] = result[c * rows + r];
                    }
                }
                jc[columns] = e;
                plhs[0] = s;
                // Leaves before the padding below, which works on the dense result.
                return;
            }
        }
    }
    // Padding flattens the result to one column, whatever shape a bad result chose above.
    if (extra_ > 0) {
        result.insert(result.end(), static_cast<std::size_t>(extra_), std::nan(""));
        rows = result.size();
        columns = 1;
    }
    // Without a requested output the call has still been recorded, and any failure has already
    // been raised.
    if (nlhs < 1) return;
    mxArray* out = mxCreateDoubleMatrix_730(rows, columns, mxREAL);
    if (!result.empty()) std::memcpy(mxGetPr(out), result.data(), result.size() * sizeof(double));
    plhs[0] = out;
}

}  // namespace colljac_test
