// What every plug-in reads the same way, as its row of the plug-in table
// says: the inputs by position, the mesh and basis from the record, the
// active parameters, the arguments of the system's functions and the options.
// A plug-in adds only its own fields.
#pragma once

#include "core/assembly.h"
#include "gateway/assemble.h"
#include "gateway/function_arguments.h"
#include "gateway/options.h"
#include "gateway/read.h"
#include "plugins/table.h"

namespace colljac {

class Problem {
public:
    // Fails with "nargin" unless the call has the row's required inputs.
    Problem(const Inputs& inputs, const table::PluginRow& row);

    const Record& record() const { return record_; }
    const Mesh& mesh() const { return mesh_; }
    std::int64_t active_count() const { return active_.size(); }

    // `phase_weights`: the weights of an interval's (m + 1)·n local columns.
    const double* phase_weights() const;
    // Record field `number` with at least `count` values.
    const double* doubles(RecordField field, std::int64_t count) const {
        return record_.doubles(field, count);
    }
    // The period T: the first value of period_value, or by the cycle rule
    // where the row reads stored_period (period_value with one active
    // parameter, else stored_period, the period when it is not an unknown).
    double period() const;
    // The input `input` of the row (any host value).
    host::Array input(table::Input input, const char* name) const {
        return read_value(inputs_, table::position_of(row_, input), name);
    }

    // A bordering column laid out interval by interval: values i·stride …
    // for the collocation rows of interval i, then n values from N·stride
    // for the boundary rows; `border_stride` (field 34) is the stride.
    FixedColumn strided_column(RecordField field) const;
    // A column written in full, rows 0 … count − 1.
    FixedColumn dense_column(RecordField field, std::int64_t count) const;

    // Builds the matrix; T is the period.
    host::RawArray* assemble(const MatrixDescription& description, double period) const {
        return colljac::assemble(mesh_, description, calls_, period, options_);
    }
    const CallOptions& options() const { return options_; }

    // The arguments the system's functions receive.
    const FunctionArguments& calls() const { return calls_; }

    // The branch parameters, which go to "cjacbr" (owned by the caller).
    void set_branch(const host::Scratch<double>& branch) {
        calls_.branch = branch.data();
        calls_.branch_count = branch.size();
    }

private:
    double period_value() const;
    double stored_period() const;

    const Inputs& inputs_;
    const table::PluginRow& row_;
    Record record_;
    Mesh mesh_;
    host::Scratch<double> active_;  // truncated active_params
    FunctionArguments calls_;
    CallOptions options_;
};

// The cycle system: "feval", "cjac" and "cjacp" at every collocation point,
// periodic boundary rows and the phase row from `ref_derivative`; the
// caller picks the trailing columns.
MatrixDescription cycle_system(const Problem& problem);

}  // namespace colljac
