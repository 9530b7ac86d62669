// The plug-ins as the test tools see them, one row each, drawn from the
// plug-in table (plugins/table.h): the name, the inputs it reads by position
// and the record fields by number (each with its form and length, and the
// active-parameter counts for which it is read), the input count, the host
// functions it calls and its outputs. The tests, the soak test, the fuzz
// targets and the benchmarks all take their knowledge of a plug-in from
// here; the dense reference (tests/reference/) keeps its own assembly of
// each matrix. Nothing here depends on the host.
//
// Every row but cyclemult returns the sparse matrix as its one output;
// cyclemult returns the Floquet multipliers (and the monodromy matrix).
#pragma once

#include "core/record_fields.h"
#include "plugins/table.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace colljac_tools {

// In the order of the plug-in table's rows.
enum class Kind { cyclemat, cyclemat_wide, foldmat, flipmat, torusmat, branchmat, branchmat_full, cyclemult };

// Every row, in the order above.
const std::vector<Kind>& all_kinds();
// The rows whose one output is the sparse matrix (all but cyclemult).
const std::vector<Kind>& matrix_kinds();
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

// The forms, lengths and times of reading of the plug-in table.
using colljac::table::Form;
using colljac::table::Length;
using colljac::table::When;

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
    const colljac::table::PluginRow* row;  // its row of the plug-in table
    const char* name;
    int input_count;       // inputs required (nargin below this is an error)
    int record_position;   // the ProblemRecord input
    std::vector<Item> items;  // everything read, inputs first, in a fixed order
    std::vector<const char*> host_functions;  // the named host functions it calls
};

const Plugin& plugin_row(Kind kind);

inline int input_count(Kind kind) { return plugin_row(kind).input_count; }
inline int record_position(Kind kind) { return plugin_row(kind).record_position; }
inline int options_position(Kind kind) { return plugin_row(kind).row->options_position; }
inline const std::vector<Item>& items(Kind kind) { return plugin_row(kind).items; }
inline bool returns_matrix(Kind kind) { return plugin_row(kind).row->output == colljac::table::Output::sparse_matrix; }
// Rows and columns of the sparse matrix of a row that returns one.
std::pair<std::int64_t, std::int64_t> matrix_shape(Kind kind, const Dims& d);

// Position of the input called `input_name`, or -1 if the plug-in does not read it.
int input_position(Kind kind, const std::string& input_name);
// The item of record field `field` the plug-in reads, or null.
const Item* field_item(Kind kind, colljac::RecordField field);
bool calls(Kind kind, const std::string& function);

// The rows that read record field `field` (call `function`).
std::vector<Kind> kinds_reading(colljac::RecordField field);
std::vector<Kind> kinds_calling(const std::string& function);

}  // namespace colljac_tools
