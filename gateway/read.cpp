/*
 * Checks host values before their data is used and turns them into the pointers and counts that
 * the numerical code works with. The readers build on each other: inputs by position give arrays,
 * record fields pass through the same check for doubles, and read_mesh combines them into one
 * consistent Mesh. Parameter numbers are truncated into new storage; the other arrays are handed
 * on as pointers, which depend on the host arrays staying alive. A failed check calls fail with a
 * short reason and a message that names the value.
 */
#include "gateway/read.h"

#include "plugins/table.h"

#include <cmath>
#include <limits>

namespace colljac {

void require_inputs(const Inputs& inputs, int required) {
    if (inputs.count < required)
        fail("nargin", "%d inputs are needed; the call has %d", required, inputs.count);
}

// Positions count from 0 in the code and from 1 in messages, so position 2 is reported as input 3.
// The class is not checked here; that is left to the caller.
host::Array read_value(const Inputs& inputs, int position, const char* name) {
    host::Array array = inputs.at(position);
    if (!array.present()) fail("nargin", "input %d (%s) is missing", position + 1, name);
    return array;
}

// The checks go from presence to class to length, as each one relies on the one before. With a
// count of 0 an empty array passes, so the caller must look at the size before reading a value. A
// negative count would turn into a huge unsigned number and fail as too short.
const double* read_doubles(host::Array array, const char* name, std::int64_t count) {
    if (!array.present()) fail("missingField", "%s is missing", name);
    if (!array.is_real_dense_double())
        fail("wrongClass", "%s must be a real dense double array; it is %s", name,
             array.describe());
    const auto have = static_cast<std::uint64_t>(array.count());
    if (have < static_cast<std::uint64_t>(count))
        fail("tooShort", "%s must hold at least %lld values; it holds %llu", name,
             static_cast<long long>(count), static_cast<unsigned long long>(have));
    return array.doubles();
}

double read_first(host::Array array, const char* name) {
    return read_doubles(array, name, 1)[0];
}

Record::Record(const Inputs& inputs, int position)
    : record_(read_value(inputs, position, "ProblemRecord")) {
    if (!record_.is_struct())
        fail("notStruct", "ProblemRecord (input %d) must be a structure; it is %s", position + 1,
             record_.describe());
    // An empty structure array passes the class test above but has no element 0 to read fields
    // from.
    if (record_.count() < 1) fail("notStruct", "ProblemRecord (input %d) has no element", position + 1);
}

host::Array Record::field(RecordField field) const {
    const int number = field.number;
    const char* const name = field.name;
    // A record with too few fields and a field that exists without a value get different messages,
    // and the number is tested before it is used as an index.
    if (number >= record_.field_count())
        fail("missingField", "ProblemRecord has %d fields; field %d (%s) is missing",
             record_.field_count(), number, name);
    host::Array value = record_.field(number);
    if (!value.present())
        fail("missingField", "ProblemRecord field %d (%s) is not set", number, name);
    return value;
}

namespace {

// A double that truncates toward zero into 32 bits, or false.
bool truncate32(double value, std::int64_t& result) {
    // The open bounds lie one beyond the 32-bit limits because the fraction is dropped afterwards:
    // 2147483647.9 gives 2147483647 and -2147483648.5 gives -2147483648. The test must come before
    // the cast, which is undefined in C++ for a value that does not fit the integer type.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;  // NaN fails too
    result = static_cast<std::int64_t>(value);
    return true;
}

}  // namespace

std::int64_t Record::count(RecordField field, std::int64_t minimum) const {
    const int number = field.number;
    const char* const name = field.name;
    host::Array value = this->field(field);
    if (!value.is_real_dense_double())
        fail("wrongClass", "%s (field %d) must be a real double; it is %s", name, number,
             value.describe());
    if (value.count() < 1) fail("badCount", "%s (field %d) is empty", name, number);
    const double first = value.doubles()[0];
    std::int64_t result = 0;
    // The minimum is compared after truncation: with a minimum of 1, 2.7 is accepted as 2, while
    // 0.9 becomes 0 and fails. The message shows the value as it was given.
    if (!truncate32(first, result) || result < minimum)
        fail("badCount", "%s (field %d) must be an integer from %lld to 2147483647; it is %g",
             name, number, static_cast<long long>(minimum), first);
    return result;
}

host::Scratch<double> read_parameter_numbers(host::Array array, const char* name,
                                             const char* reason) {
    const double* values = read_doubles(array, name, 0);
    const auto count = static_cast<std::int64_t>(array.count());
    host::Scratch<double> numbers(count);
    // An entry of 3.9 is kept as 3.0, and a single entry out of range fails the whole list. An
    // empty array gives an empty list.
    for (std::int64_t q = 0; q < count; ++q) {
        std::int64_t truncated = 0;
        if (!truncate32(values[q], truncated))
            fail(reason, "%s: entry %lld is %g, not a parameter number within 32 bits", name,
                 static_cast<long long>(q + 1), values[q]);
        numbers[q] = static_cast<double>(truncated);
    }
    return numbers;
}

SparseColumns read_sparse(host::Array array, const char* name, std::int64_t rows, std::int64_t columns) {
    const SparseColumns sparse{array.sparse_starts(), array.sparse_rows(), array.doubles()};
    const std::int64_t capacity = array.sparse_capacity();
    // The caller must already have matched the array's shape to rows and columns, since the column
    // count decides how many starts are looked at.
    const SparseCheck check = check_canonical(sparse, rows, columns, capacity);
    switch (check.fault) {
        case SparseCheck::Fault::none: break;
        case SparseCheck::Fault::no_starts: fail("wrongClass", "%s is sparse without its column starts", name);
        // For this fault check.row carries the first column start that was found, not a row
        // number.
        case SparseCheck::Fault::first_start:
            fail("wrongClass", "%s is sparse with a first column start of %lld", name,
                 static_cast<long long>(check.row));
        case SparseCheck::Fault::starts:
            fail("wrongClass",
                 "%s is sparse with column starts that decrease or pass its capacity of %lld (last start %lld)", name,
                 static_cast<long long>(capacity), static_cast<long long>(sparse.starts[columns]));
        case SparseCheck::Fault::no_data: fail("wrongClass", "%s is sparse with entries but no data", name);
        case SparseCheck::Fault::row_order:
            fail("wrongClass", "%s is sparse with row %lld out of order in column %lld", name,
                 static_cast<long long>(check.row), static_cast<long long>(check.column));
    }
    return sparse;
}

Mesh read_mesh(const Record& record, host::Array state_values) {
    Mesh mesh;
    // The least values of the counts as the plug-in table gives them.
    constexpr std::int64_t least_n = table::least_mesh_count(field::dim);
    constexpr std::int64_t least_N = table::least_mesh_count(field::mesh_intervals);
    constexpr std::int64_t least_m = table::least_mesh_count(field::colloc_points);
    constexpr std::int64_t least_P = table::least_mesh_count(field::time_points);
    constexpr std::int64_t least_G = table::least_mesh_count(field::coord_count);
    static_assert(least_n >= 1 && least_N >= 0 && least_m >= 1 && least_P >= 1 && least_G >= 1,
                  "no mesh without a dimension, a collocation point, a mesh point or an unknown");
    mesh.n = record.count(field::dim, least_n);
    mesh.N = record.count(field::mesh_intervals, least_N);
    mesh.m = record.count(field::colloc_points, least_m);
    mesh.P = record.count(field::time_points, least_P);
    mesh.G = record.count(field::coord_count, least_G);
    // The counts are redundant and must agree: N = 2, m = 3 and n = 2 need P = 7 and G = 14, which
    // leaves R = 14 − 2 = 12, the same as N·m·n. The checked arithmetic catches a product that
    // overflows before it is compared.
    const std::int64_t points = checked_add(checked_multiply(mesh.N, mesh.m), 1);
    if (mesh.P != points)
        fail("sizeMismatch", "time_points is %lld; mesh_intervals·colloc_points + 1 is %lld",
             static_cast<long long>(mesh.P), static_cast<long long>(points));
    const std::int64_t unknowns = checked_multiply(mesh.P, mesh.n);
    if (mesh.G != unknowns)
        fail("sizeMismatch", "coord_count is %lld; time_points·dim is %lld",
             static_cast<long long>(mesh.G), static_cast<long long>(unknowns));
    mesh.R = mesh.G - mesh.n;

    const host::Array values = record.field(field::basis_values);
    // No minimum length is asked for because the exact shape test below settles it; with m = 3 the
    // array must be 4 x 3.
    const double* basis_values = read_doubles(values, field::basis_values.name, 0);
    if (static_cast<std::int64_t>(values.rows()) != mesh.m + 1 ||
        static_cast<std::int64_t>(values.columns()) != mesh.m)
        fail("badShape", "basis_values must be %lld x %lld (mesh points x collocation points); it is %zu x %zu",
             static_cast<long long>(mesh.m + 1), static_cast<long long>(mesh.m), values.rows(),
             values.columns());
    const host::Array derivatives = record.field(field::basis_derivatives);
    const bool sparse = derivatives.is_real_sparse_double();
    // read_doubles would reject a sparse array, so that form leaves the dense pointer null and is
    // read further down, once its shape is known to match.
    const double* basis_derivatives = sparse ? nullptr : read_doubles(derivatives, field::basis_derivatives.name, 0);
    const std::int64_t rows = checked_multiply(mesh.m, mesh.n);
    const std::int64_t columns = checked_multiply(mesh.m + 1, mesh.n);
    if (static_cast<std::int64_t>(derivatives.rows()) != rows ||
        static_cast<std::int64_t>(derivatives.columns()) != columns)
        fail("badShape", "basis_derivatives must be %lld x %lld; it is %zu x %zu",
             static_cast<long long>(rows), static_cast<long long>(columns), derivatives.rows(),
             derivatives.columns());
    mesh.basis_values = basis_values;
    mesh.basis_derivatives = basis_derivatives;
    if (sparse) mesh.sparse_derivatives = read_sparse(derivatives, field::basis_derivatives.name, rows, columns);
    // With N = 0 no width is needed, yet the field must still be present and a real dense double
    // array.
    mesh.widths = record.doubles(field::interval_widths, mesh.N);
    mesh.state = read_doubles(state_values, "state_values", mesh.G);
    return mesh;
}

}  // namespace colljac
