// The fields of the problem record, by their 0-based position in the
// structure and the name a message gives them: the one source of the
// positions. The plug-ins read them through these; the tests, fuzz targets,
// benchmarks and the example build records with them; the Octave toolbox's
// record and its readers, and the README's tables, are checked against them
// (tests/record_fields_test.cpp). Nothing here depends on the host.
#pragma once

namespace colljac {

struct RecordField {
    int number;        // 0-based field position in the structure
    const char* name;  // for messages and for the test tools' tables
};

namespace field {
// The mesh and the collocation basis, read by every plug-in.
inline constexpr RecordField dim{10, "dim"};
inline constexpr RecordField active_params{11, "active_params"};
inline constexpr RecordField mesh_intervals{13, "mesh_intervals"};
inline constexpr RecordField colloc_points{14, "colloc_points"};
inline constexpr RecordField time_points{17, "time_points"};
inline constexpr RecordField coord_count{18, "coord_count"};
inline constexpr RecordField interval_widths{24, "interval_widths"};
inline constexpr RecordField ref_derivative{25, "ref_derivative"};
inline constexpr RecordField basis_values{29, "basis_values"};
inline constexpr RecordField stored_period{31, "stored_period"};
inline constexpr RecordField border_stride{34, "border_stride"};
inline constexpr RecordField basis_derivatives{39, "basis_derivatives"};
inline constexpr RecordField phase_weights{41, "phase_weights"};
// The bordering vectors of single plug-ins.
inline constexpr RecordField flip_border_column{42, "flip_border_column"};
inline constexpr RecordField flip_border_ref{43, "flip_border_ref"};
inline constexpr RecordField branch_border_column{57, "branch_border_column"};
inline constexpr RecordField branch_border_row{58, "branch_border_row"};
inline constexpr RecordField branch_border_row2{59, "branch_border_row2"};
inline constexpr RecordField fold_border_row{60, "fold_border_row"};
inline constexpr RecordField fold_border_column{61, "fold_border_column"};
inline constexpr RecordField torus_border_column{65, "torus_border_column"};
inline constexpr RecordField torus_border_column2{66, "torus_border_column2"};
inline constexpr RecordField torus_border_row{67, "torus_border_row"};
inline constexpr RecordField torus_border_row2{68, "torus_border_row2"};
inline constexpr RecordField branch_params{86, "branch_params"};

// Every field above, by position: the one list the toolbox's record, its
// readers and the README's table are checked against.
inline constexpr RecordField all[] = {
    dim, active_params, mesh_intervals, colloc_points, time_points, coord_count, interval_widths,
    ref_derivative, basis_values, stored_period, border_stride, basis_derivatives, phase_weights,
    flip_border_column, flip_border_ref, branch_border_column, branch_border_row, branch_border_row2,
    fold_border_row, fold_border_column, torus_border_column, torus_border_column2, torus_border_row,
    torus_border_row2, branch_params,
};

// Fields a record needs to hold every field above.
inline constexpr int record_field_count = 87;
}  // namespace field

}  // namespace colljac
