// One point of a periodic boundary-value problem in plain numbers: the
// discretisation, the state at the mesh points, the parameters and every
// record field any plug-in reads. The reference works on this; the input
// builder turns it into host arrays.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace colljac_test {

enum class Kind { cyclemat, cyclemat_wide, foldmat, flipmat, torusmat, branchmat, branchmat_full };

const std::vector<Kind>& all_kinds();
std::string name(Kind kind);
inline void PrintTo(Kind kind, std::ostream* out) { *out << name(kind); }
// Number of inputs the plug-in reads.
int input_count(Kind kind);

// Record field numbers.
namespace field {
constexpr int dim = 10;
constexpr int active_params = 11;
constexpr int mesh_intervals = 13;
constexpr int colloc_points = 14;
constexpr int time_points = 17;
constexpr int coord_count = 18;
constexpr int interval_widths = 24;
constexpr int ref_derivative = 25;
constexpr int basis_values = 29;
constexpr int stored_period = 31;
constexpr int border_stride = 34;
constexpr int basis_derivatives = 39;
constexpr int phase_weights = 41;
constexpr int flip_border_column = 42;
constexpr int flip_border_ref = 43;
constexpr int branch_border_column = 57;
constexpr int branch_border_row = 58;
constexpr int branch_border_row2 = 59;
constexpr int fold_border_row = 60;
constexpr int fold_border_column = 61;
constexpr int torus_border_column = 65;
constexpr int torus_border_column2 = 66;
constexpr int torus_border_row = 67;
constexpr int torus_border_row2 = 68;
constexpr int branch_params = 86;
constexpr int count = 87;  // fields of the record built by default
}  // namespace field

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
    // branch-point plug-ins read fields 57 and 58 with different layouts:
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
