/*
 * Turns the plug-in table into a vector of Plugin rows, built once on first use, and answers the
 * queries about a plug-in from it. A Kind doubles as the index into that vector, so the table's
 * rows have to keep the order of the enum. Lookups by name, input, field or host function scan the
 * cached rows, and the lists of kinds are filtered from the same rows. Shapes and extents are
 * plain arithmetic on Dims and need no call to a plug-in.
 */
#include "support/plugins.h"

#include <stdexcept>

namespace colljac_tools {

namespace field = colljac::field;

namespace {

namespace table = colljac::table;

// The fuzz targets address an item by its place in this list (the corpus
// depends on it): the row's inputs, the mesh fields, the row's own fields.
// New reads go at the end of their row's lists.
std::vector<Item> items_of(const table::PluginRow& row) {
    std::vector<Item> t;
    // Inputs leave minimum, reason and single at the defaults of Item; the field reads below fill
    // them from the table.
    for (const table::InputRead& read : row.inputs)
        t.push_back({Source::input, read.position, read.name, read.form, read.length, read.when});
    auto add_field = [&](const table::FieldRead& read) {
        t.push_back({Source::field, read.field.number, read.field.name, read.form, read.length, read.when,
                     read.minimum, read.reason, read.single});
    };
    for (const table::FieldRead& read : table::mesh_fields) add_field(read);
    for (const table::FieldRead& read : row.fields) add_field(read);
    return t;
}

std::vector<Plugin> build_rows() {
    std::vector<Plugin> built;
    for (const table::PluginRow* row : table::all_rows) {
        // The size before the push is the index the new row will get, so the first row becomes
        // Kind 0 and the next Kind 1.
        const auto kind = static_cast<Kind>(built.size());
        built.push_back({kind, row, row->name, row->required_inputs, row->record_position, items_of(*row),
                         std::vector<const char*>(row->host_functions.begin(), row->host_functions.end())});
    }
    return built;
}

const std::vector<Plugin>& rows() {
    static const std::vector<Plugin> all = [] {
        std::vector<Plugin> built = build_rows();
        // cyclemult is the last enumerator, with value 7, so the table must hold 8 rows and end
        // with that name. A new plug-in therefore needs its enumerator and its table row in the
        // same place.
        if (built.size() != static_cast<std::size_t>(Kind::cyclemult) + 1 ||
            std::string(built.back().name) != "cyclemult")
            throw std::logic_error("plug-in table out of the order of Kind");
        return built;
    }();
    return all;
}

}  // namespace

const std::vector<Kind>& all_kinds() {
    static const std::vector<Kind> all = [] {
        std::vector<Kind> kinds;
        for (const Plugin& p : rows()) kinds.push_back(p.kind);
        return kinds;
    }();
    return all;
}

const std::vector<Kind>& matrix_kinds() {
    static const std::vector<Kind> matrices = [] {
        std::vector<Kind> kinds;
        for (const Plugin& p : rows())
            if (returns_matrix(p.kind)) kinds.push_back(p.kind);
        return kinds;
    }();
    return matrices;
}

std::pair<std::int64_t, std::int64_t> matrix_shape(Kind kind, const Dims& d) {
    const table::Shape& s = plugin_row(kind).row->shape;
    if (!returns_matrix(kind)) throw std::invalid_argument(name(kind) + " returns no sparse matrix");
    // With n = N = m = 2, G is 10 and R is 8, so a mesh_twice row starts from 18 unknowns and
    // another row from 10.
    const std::int64_t unknowns = s.mesh_twice ? d.G + d.R : d.G;
    std::int64_t active = 0;
    // Under cycle_rule a single active parameter still takes two columns; in the other cases there
    // is one column per active parameter.
    if (s.active_columns) active = s.cycle_rule && d.a == 1 ? 2 : d.a;
    return {unknowns + s.extra_rows, unknowns + s.extra_columns + active};
}

// at() throws std::out_of_range for a Kind beyond the table instead of reading past its end.
const Plugin& plugin_row(Kind kind) { return rows().at(static_cast<std::size_t>(kind)); }

std::string name(Kind kind) { return plugin_row(kind).name; }

Kind kind_named(const std::string& text) {
    for (const Plugin& p : rows())
        if (text == p.name) return p.kind;
    throw std::invalid_argument("no plug-in is called " + text);
}

Dims dims_of(std::int64_t n, std::int64_t N, std::int64_t m, std::int64_t a, std::int64_t stride) {
    Dims d;
    d.n = n;
    d.N = N;
    d.m = m;
    // Neighbouring intervals share an end point, hence N*m + 1 points. R counts n values for each
    // point but one, so G = R + n.
    d.P = N * m + 1;
    d.G = d.P * n;
    d.R = N * m * n;
    d.a = a;
    d.stride = stride;
    return d;
}

bool read_for(const Item& item, std::int64_t a) {
    switch (item.when) {
        case When::always:
            return true;
        case When::single_active:
            return a == 1;
        // other_active covers a = 0 as well as two or more.
        case When::other_active:
            return a != 1;
    }
    return true;
}

std::pair<std::int64_t, std::int64_t> extent(Length length, const Dims& d) {
    switch (length) {
        case Length::none:
        case Length::any:
            return {0, 1};
        case Length::one:
            return {1, 1};
        case Length::N:
            return {d.N, 1};
        case Length::G:
            return {d.G, 1};
        case Length::G1:
            return {d.G + 1, 1};
        case Length::G2:
            return {d.G + 2, 1};
        case Length::GR:
            return {d.G + d.R, 1};
        case Length::phase:
            return {(d.m + 1) * d.n, 1};
        case Length::basis_values:
            return {d.m + 1, d.m};
        case Length::basis_derivatives:
            return {d.m * d.n, (d.m + 1) * d.n};
    }
    return {0, 1};
}

int input_position(Kind kind, const std::string& input_name) {
    for (const Item& item : items(kind))
        if (item.source == Source::input && input_name == item.name) return item.number;
    return -1;
}

// A number means an input position or a field number depending on the source, so both are
// compared. The pointer leads into the cached rows and stays valid until the program ends.
const Item* field_item(Kind kind, colljac::RecordField f) {
    for (const Item& item : items(kind))
        if (item.source == Source::field && item.number == f.number) return &item;
    return nullptr;
}

bool calls(Kind kind, const std::string& function) {
    // function is a std::string, so this compares the text and not the pointers.
    for (const char* f : plugin_row(kind).host_functions)
        if (function == f) return true;
    return false;
}

std::vector<Kind> kinds_reading(colljac::RecordField f) {
    std::vector<Kind> kinds;
    for (Kind kind : all_kinds())
        if (field_item(kind, f) != nullptr) kinds.push_back(kind);
    return kinds;
}

std::vector<Kind> kinds_calling(const std::string& function) {
    std::vector<Kind> kinds;
    for (Kind kind : all_kinds())
        if (calls(kind, function)) kinds.push_back(kind);
    return kinds;
}

}  // namespace colljac_tools
