// One point of a periodic boundary-value problem in plain numbers: the
// discretisation, the state at the mesh points, the parameters and every
// record field any plug-in reads. The reference works on this; the input
// builder turns it into host arrays.
#pragma once

#include "support/plugins.h"

#include <cstdint>
#include <string>
#include <vector>

namespace colljac_test {

// The plug-in table (plugins.h) under the tests' names.
using colljac_tools::all_kinds;
using colljac_tools::matrix_kinds;
using colljac_tools::returns_matrix;
using colljac_tools::options_position;
using colljac_tools::calls;
using colljac_tools::input_count;
using colljac_tools::input_position;
using colljac_tools::Kind;
using colljac_tools::kinds_calling;
using colljac_tools::kinds_reading;
using colljac_tools::name;
using colljac_tools::plugin_row;
using colljac_tools::record_position;
namespace field = colljac::field;

struct Problem {
    int n = 1;  // dim
    int N = 1;  // mesh_intervals
    int m = 1;  // colloc_points

    std::vector<double> widths;             // N
    std::vector<double> basis_values;       // (m+1) x m
    std::vector<double> basis_derivatives;  // (m*n) x ((m+1)*n)
    std::vector<double> phase_weights;      // (m+1)*n
    std::vector<double> state;              // at least G
    std::vector<double> params;             // K
    double period_value = 1.0;
    double stored_period = 1.0;
    double torus_coefficient = 0.5;
    std::vector<double> active_params;  // a raw values, truncated by the plug-ins
    std::vector<double> branch_params;  // b raw values
    std::vector<double> ref_derivative;  // G
    double border_stride = 0;            // flipmat, branchmat

    // Bordering vectors. Sized for the plug-in that reads them (the two
    // branch-point plug-ins read branch_border_column and branch_border_row
    // with different layouts:
    // make_problem sizes them for the larger of the two).
    std::vector<double> flip_border_column;
    std::vector<double> flip_border_ref;
    std::vector<double> branch_border_column;
    std::vector<double> branch_border_row;
    std::vector<double> branch_border_row2;
    std::vector<double> fold_border_row;
    std::vector<double> fold_border_column;
    std::vector<double> torus_border_column;
    std::vector<double> torus_border_column2;
    std::vector<double> torus_border_row;
    std::vector<double> torus_border_row2;

    int P() const { return N * m + 1; }
    int G() const { return P() * n; }
    int R() const { return N * m * n; }
    int a() const { return static_cast<int>(active_params.size()); }
    int K() const { return static_cast<int>(params.size()); }
    int stride() const { return static_cast<int>(border_stride); }
    // The sizes as the table's lengths and shapes take them.
    colljac_tools::Dims dims() const { return colljac_tools::dims_of(n, N, m, a(), stride()); }
};

struct Shape {
    int n = 1, N = 1, m = 1;
    int a = 1;  // active parameters 1, 2, ... (cycled over 1 ... 4)
    int K = 4;  // parameter values
};

// A problem with a non-uniform mesh of the unit interval, the collocation
// data of collocation.h, and pseudo-random values (fixed by seed) in the
// state, the parameters, the periods and every bordering vector.
// border_stride is m*n + 2, and the strided columns are sized for it.
Problem make_problem(const Shape& shape, unsigned seed = 1);

// Truncation toward zero to a 32-bit integer, as the plug-ins read counts.
std::int32_t truncate(double value);

}  // namespace colljac_test
