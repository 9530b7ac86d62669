// What every plug-in reads the same way: the mesh and basis from the
// record, the active parameters, and the host values the named calls need.
#pragma once

#include "core/assembly.h"
#include "core/read.h"

namespace colljac {

struct Problem {
    Mesh mesh;
    host::Scratch<double> active;  // truncated active_params
    HostCalls calls;
};

// Which of the optional host values the plug-in passes on.
struct Uses {
    bool param_values = false;        // "feval" at some point
    bool param_jacobian_ref = false;  // "cjacp" or "cjacbr"
};

Problem read_problem(const Inputs& inputs, const InputPositions& at, const Record& record,
                     Uses uses);

// `phase_weights`: the weights of an interval's (m + 1)·n local columns.
const double* read_phase_weights(const Record& record, const Mesh& mesh);

// The period: the first value of `period_value`.
double read_period_value(const Inputs& inputs, const InputPositions& at);

// The period when the parameter count says it is fixed: `stored_period`.
double read_stored_period(const Record& record);

}  // namespace colljac

namespace colljac {

// A bordering column laid out interval by interval: values i·stride … for
// the collocation rows of interval i, then n values from N·stride for the
// boundary rows. `border_stride` (field 34) gives the stride.
FixedColumn read_strided_column(const Record& record, int number, const char* name,
                                const Mesh& mesh);

// A column written in full, rows 0 … count − 1.
FixedColumn read_dense_column(const Record& record, int number, const char* name,
                              std::int64_t count);

}  // namespace colljac
