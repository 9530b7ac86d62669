// Calls the shipped cyclemat plug-in through the stand-in host on the limit
// cycle of the Hopf normal form
//     x' = β·x − y − x·(x² + y²),   y' = x + β·y − y·(x² + y²),
// whose cycle is the circle of radius √β with period 2π, and compares the
// matrix with central differences of the collocation residual.
#include "core/record_fields.h"
#include "standin/standin.h"
#include "support/collocation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Used as an array bound in residual and make_problem and inside the captureless callbacks of
// main, which works because it is a compile-time constant.
constexpr int n = 2;
const double pi = std::acos(-1.0);

// On the circle x² + y² = β the β terms and the cubic terms cancel, leaving f = (−y, x); this is
// why points on the circle solve the equations exactly.
void field(const double* x, double beta, double* f) {
    const double r2 = x[0] * x[0] + x[1] * x[1];
    f[0] = beta * x[0] - x[1] - x[0] * r2;
    f[1] = x[0] + beta * x[1] - x[1] * r2;
}

// ∂f_l/∂x_k at k·n + l.
void jacobian(const double* x, double beta, double* J) {
    // At x = (0.5, 0) with β = 0.25, r2 is 0.25 and J becomes {−0.5, 1, −1, 0}: the first two
    // entries are the derivatives by x, the last two those by y.
    const double r2 = x[0] * x[0] + x[1] * x[1];
    J[0] = beta - r2 - 2 * x[0] * x[0];
    J[1] = 1 - 2 * x[0] * x[1];
    J[2] = -1 - 2 * x[0] * x[1];
    J[3] = beta - r2 - 2 * x[1] * x[1];
}

// P counts the mesh points, N·m + 1, G = P·n the state coordinates, and R = N·m·n the collocation
// equations, so that R + n = G. With N = 20, m = 4 and n = 2 these are 81, 162 and 160.
struct Problem {
    int N, m, P, G, R;
    std::vector<double> state, widths, basis_values, basis_derivatives, phase_weights, reference;
    double period, beta;
};

// Residual of the collocation system: equations, boundary rows, phase row.
std::vector<double> residual(const Problem& p, const std::vector<double>& x, double T, double beta) {
    // Rows 0 … R − 1 hold the equations, R … G − 1 the boundary conditions and row G the phase
    // condition. Interval i starts at coordinate i·mn but spans (m + 1)·n of them, so neighbouring
    // intervals share a mesh point.
    const int mn = p.m * n;
    std::vector<double> out(p.G + 1, 0.0);
    for (int i = 0; i < p.N; ++i) {
        for (int c = 0; c < p.m; ++c) {
            double xc[n] = {0, 0}, f[n];
            // Interpolates the state at collocation point c: the m + 1 basis values of that point
            // lie next to each other in basis_values.
            for (int j = 0; j <= p.m; ++j)
                for (int k = 0; k < n; ++k)
                    xc[k] += x[(i * p.m + j) * n + k] * p.basis_values[c * (p.m + 1) + j];
            field(xc, beta, f);
            for (int l = 0; l < n; ++l) {
                double sum = 0;
                for (int q = 0; q < (p.m + 1) * n; ++q)
                    sum += p.basis_derivatives[q * mn + c * n + l] / p.widths[i] * x[i * mn + q];
                // The derivative is stored per unit interval, hence the division by the width
                // above; the factor T appears because time is scaled so that one period has length
                // 1.
                out[i * mn + c * n + l] = sum - T * f[l];
            }
        }
    }
    for (int k = 0; k < n; ++k) out[p.R + k] = x[k] - x[p.R + k];
    // The phase row is a quadrature of reference times state and is linear in x. A constant term
    // would cancel in the central differences, so none is needed here.
    for (int i = 0; i < p.N; ++i)
        for (int q = 0; q < (p.m + 1) * n; ++q)
            out[p.G] += p.widths[i] * p.reference[i * mn + q] * p.phase_weights[q] * x[i * mn + q];
    return out;
}

Problem make_problem(int N, int m, double beta) {
    Problem p{N, m, N * m + 1, (N * m + 1) * n, N * m * n, {}, {}, {}, {}, {}, {}, 2 * pi, beta};
    // A mesh that is finer near t = 0, widths summing to 1.
    double total = 0;
    // For N = 20 the total is 24.75, so the widths grow from 1/24.75 ≈ 0.0404 to 1.475/24.75 ≈
    // 0.0596. Unequal widths reveal a matrix entry scaled by the wrong interval.
    for (int i = 0; i < N; ++i) total += 1 + 0.5 * i / N;
    std::vector<double> mesh_points(p.P);
    double t = 0;
    for (int i = 0; i < N; ++i) {
        const double h = (1 + 0.5 * i / N) / total;
        p.widths.push_back(h);
        for (int j = 0; j < m; ++j) mesh_points[i * m + j] = t + h * j / m;
        t += h;
    }
    // The loop fills the m points at the start and inside of each interval, which leaves out the
    // right end of the last one; setting it to exactly 1 also avoids the rounding accumulated in
    // t.
    mesh_points[p.P - 1] = 1;
    const double radius = std::sqrt(beta);
    for (int j = 0; j < p.P; ++j) {
        p.state.push_back(radius * std::cos(2 * pi * mesh_points[j]));
        p.state.push_back(radius * std::sin(2 * pi * mesh_points[j]));
    }
    // Lagrange basis on m + 1 equidistant points at the m Gauss points, and
    // the quadrature weights of the mesh points.
    const colljac_test::Discretisation basis = colljac_test::discretisation(n, m);
    p.basis_values = basis.basis_values;
    p.basis_derivatives = basis.basis_derivatives;
    p.phase_weights = basis.phase_weights;
    // Reference derivative: the cycle's tangent at the mesh points.
    for (int j = 0; j < p.P; ++j) {
        double f[n];
        // The tangent is taken in unscaled time. The same reference goes to the plug-in and to
        // residual, so its scale does not affect the comparison.
        field(&p.state[j * n], beta, f);
        p.reference.push_back(f[0]);
        p.reference.push_back(f[1]);
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string plugin_dir = argc > 1 ? argv[1] : COLLJAC_MEX_DIR;
    const double beta = 0.25;
    const Problem p = make_problem(20, 4, beta);

    // The callbacks take the state from prhs[2] and, where they need it, β from prhs[3]; they
    // ignore the handle that names the function, so the opaque values passed below can be
    // arbitrary.
    standin::register_function("feval", [](int, mxArray* plhs[], int, mxArray* const prhs[]) {
        plhs[0] = mxCreateDoubleMatrix_730(n, 1, mxREAL);
        field(mxGetPr(prhs[2]), *mxGetPr(prhs[3]), mxGetPr(plhs[0]));
    });
    standin::register_function("cjac", [](int, mxArray* plhs[], int, mxArray* const prhs[]) {
        plhs[0] = mxCreateDoubleMatrix_730(n, n, mxREAL);
        jacobian(mxGetPr(prhs[2]), mxGetPr(prhs[3])[0], mxGetPr(plhs[0]));
    });
    standin::register_function("cjacp", [](int, mxArray* plhs[], int, mxArray* const prhs[]) {
        const double* x = mxGetPr(prhs[2]);  // ∂f/∂β = x
        plhs[0] = mxCreateDoubleMatrix_730(n, 1, mxREAL);
        mxGetPr(plhs[0])[0] = x[0];
        mxGetPr(plhs[0])[1] = x[1];
    });

    namespace field = colljac::field;
    // From the alias above on, field means the record's field numbers and hides the function
    // field, so the feval callback has to be defined before it.
    auto record = standin::structure(field::record_field_count);
    auto put = [&](colljac::RecordField f, standin::ArrayPtr value) {
        standin::set_field(record.get(), f.number, std::move(value));
    };
    put(field::dim, standin::scalar(n));
    // One element means one active parameter, which gives the matrix its last column, the
    // derivative by β.
    put(field::active_params, standin::scalar(1));
    put(field::mesh_intervals, standin::scalar(p.N));
    put(field::colloc_points, standin::scalar(p.m));
    put(field::time_points, standin::scalar(p.P));
    put(field::coord_count, standin::scalar(p.G));
    put(field::interval_widths, standin::column(p.widths));
    put(field::ref_derivative, standin::column(p.reference));
    put(field::basis_values, standin::matrix(p.m + 1, p.m, p.basis_values));
    put(field::stored_period, standin::scalar(p.period));
    put(field::basis_derivatives, standin::matrix(p.m * n, (p.m + 1) * n, p.basis_derivatives));
    put(field::phase_weights, standin::column(p.phase_weights));

    auto system = standin::opaque("hopf");
    auto state = standin::column(p.state);
    auto params = standin::column({beta});
    auto period = standin::scalar(p.period);
    auto param_list = standin::column({beta});
    auto jac = standin::opaque("hopf_jacobian");
    auto pjac = standin::opaque("hopf_parameter_jacobian");
    // One empty array fills the three positions this call has no value for; the order of the
    // inputs in the call below is what gives them their meaning.
    auto unused = standin::empty();

    const standin::Plugin cyclemat(plugin_dir + "/cyclemat.mexa64");
    const standin::CallResult result =
        cyclemat.call({system.get(), state.get(), params.get(), period.get(), unused.get(), unused.get(),
                       record.get(), param_list.get(), jac.get(), unused.get(), pjac.get()});
    if (!result.ok) {
        std::printf("cyclemat failed: %s: %s\n", result.error_id.c_str(), result.error_message.c_str());
        return 1;
    }
    const standin::Sparse J = standin::read_sparse(result.outputs[0].get());

    // Dense copy of the matrix, then central differences column by column.
    std::vector<double> dense(J.rows * J.columns, 0.0);
    // Entries the matrix does not store stay 0 here, so a missing nonzero shows up as a difference
    // instead of being skipped.
    for (std::size_t col = 0; col < J.columns; ++col)
        for (auto e = J.p[col]; e < J.p[col + 1]; ++e) dense[col * J.rows + J.i[e]] = J.x[e];
    double worst = 0;
    // For this step the truncation error is of order 1e-12 and rounding about 1e-16/1e-6 = 1e-10
    // times the size of the terms, which leaves room below the 1e-6 limit used at the end.
    const double step = 1e-6;
    for (std::size_t col = 0; col < J.columns; ++col) {
        std::vector<double> xp = p.state, xm = p.state;
        double Tp = p.period, Tm = p.period, bp = beta, bm = beta;
        // Columns run over the G state coordinates, then the period, then β. With G = 162 the
        // period is column 162 and β column 163.
        if (col < std::size_t(p.G)) { xp[col] += step; xm[col] -= step; }
        else if (col == std::size_t(p.G)) { Tp += step; Tm -= step; }
        else { bp += step; bm -= step; }
        const std::vector<double> rp = residual(p, xp, Tp, bp), rm = residual(p, xm, Tm, bm);
        for (std::size_t row = 0; row < J.rows; ++row) {
            // The difference is divided by 1 + |fd|, so it is relative for large entries and
            // absolute near 0, where a pure ratio would blow up.
            const double fd = (rp[row] - rm[row]) / (2 * step);
            worst = std::max(worst, std::abs(fd - dense[col * J.rows + row]) / (1 + std::abs(fd)));
        }
    }
    const std::string canonical = standin::check_canonical(J);
    std::printf("cyclemat on the Hopf cycle (beta = %g, N = %d, m = %d, n = %d)\n", beta, p.N, p.m, n);
    std::printf("  matrix: %zu x %zu, %lld entries (capacity %zu), %s\n", J.rows, J.columns,
                static_cast<long long>(J.p.back()), J.capacity,
                canonical.empty() ? "canonical column-compressed form" : canonical.c_str());
    std::printf("  largest relative difference from central differences: %.2e\n", worst);
    std::printf("  host arrays left behind: %zu, scratch blocks left behind: %zu\n",
                result.arrays_reclaimed, result.blocks_reclaimed);
    // Accurate numbers alone are not enough: the sparse form must also pass its check, and the
    // host must have had no array or scratch block to reclaim after the call.
    const bool good = worst < 1e-6 && canonical.empty() && result.arrays_reclaimed == 0 &&
                      result.blocks_reclaimed == 0;
    std::printf("%s\n", good ? "agreement: yes" : "agreement: NO");
    return good ? 0 : 1;
}
