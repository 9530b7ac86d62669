// The host functions "feval", "cjac", "cjacp" and "cjacbr", registered with
// the stand-in for the lifetime of a HostFunctions object. They compute
// through a HostModel, record every call with all its arguments, and can
// fail at a chosen call or return a malformed result there.
#pragma once

#include "host/mex_api.h"
#include "support/host_model.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace colljac_test {

struct RecordedArg {
    bool is_null = false;
    std::string opaque;  // non-empty for an opaque host value
    bool is_double = false;
    std::size_t rows = 0, columns = 0;
    std::vector<double> values;  // real doubles, when is_double
};

struct RecordedCall {
    std::string function;
    int nlhs = 0;
    std::vector<RecordedArg> args;
};

// Identifier of the error a failing host function raises.
extern const char* const host_failure_id;

enum class BadResult {
    none,
    short_result,  // one value fewer than the plug-in takes
    sparse,        // a sparse array
    sparse_tall,   // a sparse array with one row too many
    // The right values in another shape (batched results must be n × M):
    transposed,    // the result transposed
    extra_column,  // one column more, of NaN
    one_column,    // every value in one column
};

class HostFunctions {
public:
    explicit HostFunctions(HostModel& model);
    ~HostFunctions();
    HostFunctions(const HostFunctions&) = delete;
    HostFunctions& operator=(const HostFunctions&) = delete;

    // Fail (or return a bad result) at overall host call number `call`
    // (0-based, all functions counted together); -1 turns it off.
    void fail_at(int call) { fail_at_ = call; }
    void bad_result_at(int call, BadResult kind) {
        bad_at_ = call;
        bad_kind_ = kind;
    }
    // At overall host call `call`, run `action` first (once): it may call a
    // plug-in, nested, and raise a host error, which the call then raises.
    void before_call(int call, std::function<void()> action) {
        before_at_ = call;
        before_ = std::move(action);
    }
    // Every result carries `extra` more values (NaN) than the plug-in takes.
    void pad_results(int extra) { extra_ = extra; }
    // Forget the calls so far and reset every counter (not the injections).
    void reset();

    const std::vector<RecordedCall>& calls() const { return calls_; }
    int count(const std::string& function) const;

private:
    void handle(const std::string& function, int nlhs, mxArray* plhs[], int nrhs, mxArray* const prhs[]);

    HostModel& model_;
    std::vector<RecordedCall> calls_;
    int fail_at_ = -1;
    int bad_at_ = -1;
    BadResult bad_kind_ = BadResult::none;
    int extra_ = 0;
    int before_at_ = -1;
    std::function<void()> before_;
    // Points each function was asked for so far: a batched call (x with M
    // columns) counts M, so results are injected per point in both forms.
    std::map<std::string, int> points_;
};

}  // namespace colljac_test
