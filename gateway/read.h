// Reading the call: inputs by position and fields of the problem record,
// each checked before it is used, with messages that name it.
#pragma once

#include "core/mesh.h"
#include "core/record_fields.h"
#include "host/entry.h"
#include "host/host.h"

#include <cstdint>

namespace colljac {

// Fails with "nargin" unless the call has at least `required` inputs.
void require_inputs(const Inputs& inputs, int required);

// The input at `position`; any host value.
host::Array read_value(const Inputs& inputs, int position, const char* name);

// A real dense double array with at least `count` values.
const double* read_doubles(host::Array array, const char* name, std::int64_t count);

// Its first value.
double read_first(host::Array array, const char* name);

// The problem record: a structure whose fields are read by number from
// element 0.
class Record {
public:
    Record(const Inputs& inputs, int position);
    host::Array field(RecordField field) const;

    // A count: the first value truncated toward zero, at least `minimum`
    // and within 32 bits.
    std::int64_t count(RecordField field, std::int64_t minimum) const;
    const double* doubles(RecordField field, std::int64_t count) const {
        return read_doubles(this->field(field), field.name, count);
    }

private:
    host::Array record_;
};

// Parameter numbers (active or branch parameters): every value truncated
// toward zero within 32 bits, kept as doubles to be handed back to the host.
host::Scratch<double> read_parameter_numbers(host::Array array, const char* name,
                                             const char* reason);

// A real sparse rows × columns array, its column starts and rows checked
// to be in the host's canonical order (ascending rows, no repeats).
SparseColumns read_sparse(host::Array array, const char* name, std::int64_t rows, std::int64_t columns);

// basis_derivatives may be dense or real sparse (mesh.sparse_derivatives).
Mesh read_mesh(const Record& record, host::Array state_values);

}  // namespace colljac
