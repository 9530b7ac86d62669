#include "support/plugins.h"

#include <stdexcept>

namespace colljac_tools {

namespace field = colljac::field;

namespace {

using Shape = std::pair<std::int64_t, std::int64_t>;

// The fuzz targets address an item by its place in this list (the corpus
// depends on it): new items go at the end of their plug-in's list.
std::vector<Item> items_of(Kind kind) {
    const bool torus = kind == Kind::torusmat;
    const bool field_calls = kind == Kind::cyclemat || kind == Kind::cyclemat_wide ||
                             kind == Kind::foldmat || kind == Kind::branchmat_full;
    const bool parameter_jacobian =
        kind == Kind::cyclemat || kind == Kind::cyclemat_wide || kind == Kind::branchmat_full;
    // cyclemat and branchmat take the period from period_value only for a = 1.
    const bool period_by_count = kind == Kind::cyclemat || kind == Kind::branchmat;

    std::vector<Item> t;
    auto input = [&](int position, const char* name, Form form, Length length = Length::none,
                     When when = When::always) {
        t.push_back({Source::input, position, name, form, length, when});
    };
    auto read = [&](colljac::RecordField f, Form form, Length length = Length::none,
                    When when = When::always) {
        t.push_back({Source::field, f.number, f.name, form, length, when});
    };
    auto count = [&](colljac::RecordField f, std::int64_t minimum) {
        Item item{Source::field, f.number, f.name, Form::count};
        item.minimum = minimum;
        t.push_back(item);
    };
    auto parameters = [&](colljac::RecordField f, const char* reason, bool single) {
        Item item{Source::field, f.number, f.name, Form::parameters, Length::any};
        item.reason = reason;
        item.single = single;
        t.push_back(item);
    };

    input(0, "system_ref", Form::any);
    input(1, "state_values", Form::doubles, Length::G);
    if (field_calls) input(2, "param_values", Form::doubles, Length::any);
    input(3, "period_value", Form::doubles, Length::one,
          period_by_count ? When::single_active : When::always);
    if (torus) input(4, "torus_coefficient", Form::doubles, Length::one);
    input(torus ? 8 : 7, "param_list", Form::any);
    input(torus ? 9 : 8, "jacobian_ref", Form::any);
    if (parameter_jacobian) input(10, "param_jacobian_ref", Form::any);

    count(field::dim, 1);
    parameters(field::active_params, "badActiveParams", false);
    count(field::mesh_intervals, 0);
    count(field::colloc_points, 1);
    count(field::time_points, 0);
    count(field::coord_count, 0);
    read(field::interval_widths, Form::doubles, Length::N);
    read(field::basis_values, Form::matrix, Length::basis_values);
    read(field::basis_derivatives, Form::matrix, Length::basis_derivatives);
    if (parameter_jacobian) read(field::ref_derivative, Form::doubles, Length::G);
    if (period_by_count) read(field::stored_period, Form::doubles, Length::one, When::other_active);
    if (kind != Kind::torusmat && kind != Kind::branchmat) read(field::phase_weights, Form::doubles, Length::phase);
    if (kind == Kind::flipmat || kind == Kind::branchmat) count(field::border_stride, 0);

    switch (kind) {
        case Kind::cyclemat:
        case Kind::cyclemat_wide:
            break;
        case Kind::foldmat:
            read(field::fold_border_row, Form::doubles, Length::G1);
            read(field::fold_border_column, Form::doubles, Length::G1);
            break;
        case Kind::flipmat:
            read(field::flip_border_column, Form::strided);
            read(field::flip_border_ref, Form::doubles, Length::G);
            break;
        case Kind::torusmat:
            read(field::torus_border_column, Form::doubles, Length::GR);
            read(field::torus_border_column2, Form::doubles, Length::GR);
            read(field::torus_border_row, Form::doubles, Length::GR);
            read(field::torus_border_row2, Form::doubles, Length::GR);
            break;
        case Kind::branchmat:
            read(field::branch_border_column, Form::strided);
            read(field::branch_border_row, Form::doubles, Length::G);
            break;
        case Kind::branchmat_full:
            read(field::branch_border_column, Form::doubles, Length::G1);
            read(field::branch_border_row, Form::doubles, Length::G2);
            read(field::branch_border_row2, Form::doubles, Length::G2);
            parameters(field::branch_params, "branchParams", true);
            break;
    }
    return t;
}

// cyclemat: the period and one parameter column for a = 1, else a parameter columns.
Shape cyclemat_shape(const Dims& d) { return {d.G + 1, d.a == 1 ? d.G + 2 : d.G + d.a}; }
Shape cyclemat_wide_shape(const Dims& d) { return {d.G + 1, d.G + 1 + d.a}; }
Shape foldmat_shape(const Dims& d) { return {d.G + 2, d.G + 2}; }
Shape bordered_once_shape(const Dims& d) { return {d.G + 1, d.G + 1}; }
Shape torusmat_shape(const Dims& d) { return {d.G + d.R + 2, d.G + d.R + 2}; }
Shape branchmat_full_shape(const Dims& d) { return {d.G + 3, d.G + 3}; }

std::vector<Plugin> build_rows() {
    auto row = [](Kind kind, const char* name, int inputs, std::vector<const char*> functions,
                  Shape (*shape)(const Dims&)) {
        return Plugin{kind, name, inputs, kind == Kind::torusmat ? 7 : 6, items_of(kind), std::move(functions), shape};
    };
    return {
        row(Kind::cyclemat, "cyclemat", 11, {"feval", "cjac", "cjacp"}, cyclemat_shape),
        row(Kind::cyclemat_wide, "cyclemat_wide", 11, {"feval", "cjac", "cjacp"}, cyclemat_wide_shape),
        row(Kind::foldmat, "foldmat", 9, {"feval", "cjac"}, foldmat_shape),
        row(Kind::flipmat, "flipmat", 9, {"cjac"}, bordered_once_shape),
        row(Kind::torusmat, "torusmat", 10, {"cjac"}, torusmat_shape),
        row(Kind::branchmat, "branchmat", 9, {"cjac"}, bordered_once_shape),
        row(Kind::branchmat_full, "branchmat_full", 11, {"feval", "cjac", "cjacbr"}, branchmat_full_shape),
    };
}

const std::vector<Plugin>& rows() {
    static const std::vector<Plugin> all = [] {
        std::vector<Plugin> built = build_rows();
        for (std::size_t k = 0; k < built.size(); ++k)
            if (static_cast<std::size_t>(built[k].kind) != k)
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

const Item* field_item(Kind kind, colljac::RecordField f) {
    for (const Item& item : items(kind))
        if (item.source == Source::field && item.number == f.number) return &item;
    return nullptr;
}

bool calls(Kind kind, const std::string& function) {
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
