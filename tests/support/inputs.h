// The host arrays of one plug-in call, built from a Problem: inputs by
// position and the ProblemRecord, with every field set by number. A case
// can replace or unset any input or field, or change the record's field
// count, to build the bad inputs of the error tests.
#pragma once

#include "standin/standin.h"
#include "support/problem.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace colljac_test {

// Makes a host array on demand (a case table keeps these, not arrays).
using Maker = std::function<standin::ArrayPtr()>;

struct Overrides {
    // Replace a record field (by field number); an empty Maker leaves it unset.
    std::map<int, Maker> fields;
    // Replace an input by position; an empty Maker passes a null input.
    std::map<int, Maker> inputs;
    // Replace the whole record (then `fields` and `record_fields` are ignored).
    Maker record;
    int record_fields = field::record_field_count;
    std::optional<int> input_count;  // default: what the plug-in reads
    int outputs = 1;
};

// Where each plug-in takes its inputs, from the plug-in table; -1 for an
// input it does not read.
struct Layout {
    int state_values;
    int param_values;
    int period_value;
    int torus_coefficient;
    int record;
    int param_list;
    int jacobian_ref;
    int param_jacobian_ref;
};
Layout layout(Kind kind);

class Call {
public:
    Call(const Problem& problem, Kind kind, const Overrides& overrides = {});
    std::vector<const mxArray*> inputs() const;
    int outputs() const { return outputs_; }

private:
    std::vector<standin::ArrayPtr> arrays_;
    int outputs_ = 1;
};

}  // namespace colljac_test
