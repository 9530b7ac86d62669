// The plug-ins the test tools know, one row each: the name, the inputs it
// reads by position and the record fields by number (each with its form and
// length, and the active-parameter counts for which it is read), the input
// count, the host functions it calls and the shape of its matrix. The tests,
// the soak test, the fuzz targets and the benchmarks all take their
// knowledge of a plug-in from here; the dense reference (tests/reference/)
// keeps its own assembly of each matrix. Nothing here depends on the host.
//
// Every row returns the sparse matrix as its one output. A plug-in with
// another output (the Floquet multipliers) is not a row: its tests build its
// calls from the row of the plug-in whose inputs it reads, and the build
// lists it in COLLJAC_OTHER_OUTPUT so that the per-plug-in tools leave it out.
#pragma once

#include "core/record_fields.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace colljac_tools {

enum class Kind { cyclemat, cyclemat_wide, foldmat, flipmat, torusmat, branchmat, branchmat_full };

// Every row, in the order above.
const std::vector<Kind>& all_kinds();
std::string name(Kind kind);
inline void PrintTo(Kind kind, std::ostream* out) { *out << name(kind); }
// The row called `name`; throws std::invalid_argument for any other name.
Kind kind_named(const std::string& name);

// The sizes a call is built for.
struct Sizes {
    int n = 2;  // dim
    int N = 2;  // mesh_intervals
    int m = 2;  // colloc_points
    int a = 1;  // active parameters
    int K = 2;  // parameter values
};

// Sizes derived as the plug-ins derive them.
struct Dims {
    std::int64_t n = 0, N = 0, m = 0, P = 0, G = 0, R = 0, a = 0, stride = 0;
};
// P, G and R of n, N and m; a and stride as given.
Dims dims_of(std::int64_t n, std::int64_t N, std::int64_t m, std::int64_t a, std::int64_t stride);

enum class Source { input, field };

enum class Form {
    any,         // any host value: only its presence matters
    count,       // first value truncated toward zero, at least `minimum`, within 32 bits
    doubles,     // real dense doubles, at least `length` values
    matrix,      // real dense doubles, exactly rows x columns
    strided,     // real dense doubles, as far as the stride reaches: N·border_stride + n
                 // values, or (N − 1)·border_stride + m·n if that is more
    parameters,  // real dense doubles, every entry within 32 bits after truncation
};

// How long a `doubles` item must be, or the shape of a `matrix` item.
enum class Length { none, one, any, N, G, G1, G2, GR, phase, basis_values, basis_derivatives };

// When the item is read: always, or only for a = 1 / a ≠ 1.
enum class When { always, single_active, other_active };

struct Item {
    Source source;
    int number;  // input position or field number
    const char* name;
    Form form;
    Length length = Length::none;
    When when = When::always;
    std::int64_t minimum = 0;   // counts
    const char* reason = "";    // parameters: the reason of a bad entry
    bool single = false;        // parameters: exactly one entry required
};

bool read_for(const Item& item, std::int64_t a);

// Values an item of `length` holds (rows x columns for the matrices).
std::pair<std::int64_t, std::int64_t> extent(Length length, const Dims& d);

struct Plugin {
    Kind kind;
    const char* name;
    int input_count;       // inputs required (nargin below this is an error)
    int record_position;   // the ProblemRecord input
    std::vector<Item> items;  // everything read, inputs first, in a fixed order
    std::vector<const char*> host_functions;  // the named host functions it calls
    std::pair<std::int64_t, std::int64_t> (*shape)(const Dims& d);  // rows and columns of the matrix
};

const Plugin& plugin_row(Kind kind);

inline int input_count(Kind kind) { return plugin_row(kind).input_count; }
inline int record_position(Kind kind) { return plugin_row(kind).record_position; }
inline const std::vector<Item>& items(Kind kind) { return plugin_row(kind).items; }
inline std::pair<std::int64_t, std::int64_t> matrix_shape(Kind kind, const Dims& d) {
    return plugin_row(kind).shape(d);
}

// Position of the input called `input_name`, or -1 if the plug-in does not read it.
int input_position(Kind kind, const std::string& input_name);
// The item of record field `field` the plug-in reads, or null.
const Item* field_item(Kind kind, colljac::RecordField field);
bool calls(Kind kind, const std::string& function);

// The rows that read record field `field` (call `function`).
std::vector<Kind> kinds_reading(colljac::RecordField field);
std::vector<Kind> kinds_calling(const std::string& function);

}  // namespace colljac_tools
