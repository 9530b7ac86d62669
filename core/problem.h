// What every plug-in reads the same way: the inputs by position, the mesh
// and basis from the record, the active parameters, and the host values
// the named calls need. A plug-in adds only its own fields.
#pragma once

#include "core/assembly.h"
#include "core/options.h"
#include "core/read.h"

namespace colljac {

// Which of the optional host values the plug-in passes on.
struct Uses {
    bool param_values = false;        // "feval" at some point
    bool param_jacobian_ref = false;  // "cjacp" or "cjacbr"
    bool sparse_derivatives = false;  // basis_derivatives may be real sparse (the assembly reads its non-zeros)
};

class Problem {
public:
    // Fails with "nargin" unless the call has `required_inputs` inputs.
    Problem(const Inputs& inputs, const InputPositions& at, int required_inputs, Uses uses);

    const Record& record() const { return record_; }
    const Mesh& mesh() const { return mesh_; }
    std::int64_t active_count() const { return active_.size(); }

    // `phase_weights`: the weights of an interval's (m + 1)·n local columns.
    const double* phase_weights() const;
    // Record field `number` with at least `count` values.
    const double* doubles(RecordField field, std::int64_t count) const {
        return record_.doubles(field, count);
    }
    // The first value of `period_value`.
    double period_value() const;
    // `stored_period`: the period when it is not an unknown.
    double stored_period() const;
    // The cycle rule: period_value with one active parameter, else stored_period.
    double cycle_period() const { return active_count() == 1 ? period_value() : stored_period(); }

    // A bordering column laid out interval by interval: values i·stride …
    // for the collocation rows of interval i, then n values from N·stride
    // for the boundary rows; `border_stride` (field 34) is the stride.
    FixedColumn strided_column(RecordField field) const;
    // A column written in full, rows 0 … count − 1.
    FixedColumn dense_column(RecordField field, std::int64_t count) const;

    // Builds the matrix; T is the period.
    host::RawArray* assemble(const Variant& variant, double period) const {
        return colljac::assemble(mesh_, variant, calls_, period, options_);
    }
    const CallOptions& options() const { return options_; }

    // The host values the named calls receive.
    const HostCalls& calls() const { return calls_; }

    // The branch parameters, which go to "cjacbr" (owned by the caller).
    void set_branch(const host::Scratch<double>& branch) {
        calls_.branch = branch.data();
        calls_.branch_count = branch.size();
    }

private:
    const Inputs& inputs_;
    InputPositions at_;
    Record record_;
    Mesh mesh_;
    host::Scratch<double> active_;  // truncated active_params
    HostCalls calls_;
    CallOptions options_;
};

// The cycle system: "feval", "cjac" and "cjacp" at every collocation point,
// periodic boundary rows and the phase row from `ref_derivative`; the
// caller picks the trailing columns.
Variant cycle_system(const Problem& problem);

}  // namespace colljac
