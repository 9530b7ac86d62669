/*
 * Builds the inputs of one plug-in call and registers the host functions that a plug-in calls
 * back. The host functions share one constant linear system and answer for as many states as x has
 * columns, laying the results side by side. A Call fills a record and the other input arrays,
 * places them by the positions in the plug-in table and keeps them alive for its own lifetime. It
 * also keeps one argument list per host function, for a single state, so that each can be run
 * without the plug-in. The host functions must be registered for the same n as the Call, since
 * they step through x in columns of n values.
 */
#include "problem.h"

#include "support/collocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#ifndef COLLJAC_MEX_DIR
#error "COLLJAC_MEX_DIR must name the directory of the plug-in files"
#endif

namespace colljac_bench {
namespace {

const double pi = std::acos(-1.0);

// ---- the linear system --------------------------------------------------------

constexpr int parameter_count = 2;  // K: every plug-in's system has two parameters

// A(l, k) at k·n + l: dense, no entry zero, diagonally dominated.
std::vector<double> system_matrix(int n) {
    // The sine term shrinks with √n: for n = 4 it is at most 0.125 in size, against the −1 added
    // on the diagonal.
    std::vector<double> A(static_cast<std::size_t>(n) * n);
    for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l)
            A[static_cast<std::size_t>(k) * n + l] =
                (l == k ? -1.0 : 0.0) + 0.25 * std::sin(1.0 + l + 2.0 * k) / std::sqrt(double(n));
    return A;
}

// ∂f/∂p, n × K column-major.
std::vector<double> parameter_matrix(int n) {
    std::vector<double> B(static_cast<std::size_t>(n) * parameter_count);
    for (int p = 0; p < parameter_count; ++p)
        for (int l = 0; l < n; ++l) B[static_cast<std::size_t>(p) * n + l] = 0.5 + std::cos(l + 3.0 * p);
    return B;
}

// Parameter numbers (1-based) held in a host array, clamped to the system's.
int parameter_number(const mxArray* numbers, std::size_t q) {
    const int p = static_cast<int>(mxGetPr(numbers)[q]);
    // Host numbers count from 1 and the columns of B from 0, so 2 gives column 1. Clamping sends 0
    // to column 0 and 7 to column 1, which keeps the copies that use this result inside B.
    return std::min(std::max(p, 1), parameter_count) - 1;
}

standin::ArrayPtr values(std::size_t count, double scale, double offset) {
    std::vector<double> v(count);
    // A fixed formula rather than random numbers, so each run gets the same data, within scale of
    // offset.
    for (std::size_t t = 0; t < count; ++t) v[t] = offset + scale * std::sin(0.37 * double(t) + 1.0);
    return standin::column(v);
}

namespace field = colljac::field;

}  // namespace

std::string label(Size size) {
    return std::to_string(size.n) + "x" + std::to_string(size.N) + "x" + std::to_string(size.m);
}

Size mesh_of(Kind kind, Size size) {
    // The division rounds down, so N = 101 gives 50; the lower bound keeps one interval when N is
    // 1.
    if (kind == Kind::torusmat) size.N = std::max(1, size.N / 2);
    return size;
}

std::string plugin_path(Kind kind) { return std::string(COLLJAC_MEX_DIR) + "/" + name(kind) + ".mexa64"; }

void register_host_functions(int n) {
    // Shared, so that the host's copy of a function per call copies a pointer.
    struct System {
        std::size_t n;
        std::vector<double> A, B;
    };
    // The four functions below capture this pointer, so the matrices outlive this call for as long
    // as a registered function still holds it.
    const auto system = std::make_shared<const System>(
        System{static_cast<std::size_t>(n), system_matrix(n), parameter_matrix(n)});

    // Each function takes M states, one per column of x (M = 1 per point,
    // more when the plug-in batches its calls), and returns M results.
    // "feval"(system, t, x, p_1 … p_K): A·x + B·p.
    standin::register_function("feval", [system](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
        const std::size_t size = system->n;
        // The argument count is tested first, because prhs[2] exists only when there are at least
        // three arguments.
        if (nrhs < 3 || mxGetNumberOfElements(prhs[2]) < size)
            mexErrMsgIdAndTxt("bench:feval", "feval needs the state as its third argument");
        const std::size_t points = mxGetN(prhs[2]);
        // The matrix is created filled with zeros, which the += loops below use as their starting
        // value.
        mxArray* result = mxCreateDoubleMatrix_730(size, points, mxREAL);
        for (std::size_t t = 0; t < points; ++t) {
            const double* x = mxGetPr(prhs[2]) + t * size;
            double* f = mxGetPr(result) + t * size;
            // The product is summed column by column, so that the inner loop runs through
            // contiguous memory of the column-major A.
            for (std::size_t k = 0; k < size; ++k) {
                const double* column = system->A.data() + k * size;
                const double xk = x[k];
                for (std::size_t l = 0; l < size; ++l) f[l] += column[l] * xk;
            }
            // Parameters start at argument 3 and each is one scalar. Both bounds matter: fewer
            // parameters than the system has leave out their columns of B, and further ones are
            // ignored because B has no column for them.
            for (int p = 0; p < nrhs - 3 && p < parameter_count; ++p) {
                const double value = mxGetPr(prhs[3 + p])[0];
                for (std::size_t l = 0; l < size; ++l) f[l] += system->B[p * size + l] * value;
            }
        }
        plhs[0] = result;
    });
    // "cjac"(system, jacobian, x, param_list, active): A at every state.
    standin::register_function("cjac", [system](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
        const std::size_t size = system->n;
        const std::size_t points = nrhs >= 3 ? mxGetN(prhs[2]) : 1;
        mxArray* result = mxCreateDoubleMatrix_730(size, size * points, mxREAL);
        // A does not depend on the state, so it is copied once per point. The copy for point t
        // starts at t·n²: with n = 2 and three points the result is 2 × 6 and the last copy starts
        // at element 8.
        for (std::size_t t = 0; t < points; ++t)
            std::memcpy(mxGetPr(result) + t * size * size, system->A.data(), sizeof(double) * size * size);
        plhs[0] = result;
    });
    // "cjacp"(system, param_jacobian, x, param_list, active): the active columns of B.
    standin::register_function("cjacp", [system](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
        if (nrhs < 5) mexErrMsgIdAndTxt("bench:cjacp", "cjacp needs the active parameters");
        const std::size_t size = system->n;
        const std::size_t a = mxGetNumberOfElements(prhs[4]);
        const std::size_t points = mxGetN(prhs[2]);
        mxArray* result = mxCreateDoubleMatrix_730(size, a * points, mxREAL);
        // The active columns of one point stay together: with a = 2, point 1 fills result columns
        // 2 and 3.
        for (std::size_t t = 0; t < points; ++t)
            for (std::size_t q = 0; q < a; ++q)
                std::memcpy(mxGetPr(result) + (t * a + q) * size,
                            system->B.data() + parameter_number(prhs[4], q) * size, sizeof(double) * size);
        plhs[0] = result;
    });
    // "cjacbr"(system, param_jacobian, x, param_list, active, branch): B's branch column.
    standin::register_function("cjacbr", [system](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
        if (nrhs < 6) mexErrMsgIdAndTxt("bench:cjacbr", "cjacbr needs the branch parameter");
        const std::size_t size = system->n;
        const std::size_t points = mxGetN(prhs[2]);
        mxArray* result = mxCreateDoubleMatrix_730(size, points, mxREAL);
        // Only the first element of the branch argument is used, so each point gets exactly one
        // column.
        for (std::size_t t = 0; t < points; ++t)
            std::memcpy(mxGetPr(result) + t * size, system->B.data() + parameter_number(prhs[5], 0) * size,
                        sizeof(double) * size);
        plhs[0] = result;
    });
}

Call::Call(Kind kind, Size size, bool uniform, bool batched) {
    const Size mesh = mesh_of(kind, size);
    const int n = mesh.n, N = mesh.N, m = mesh.m;
    // Neighbouring intervals share their end point, hence N·m + 1 points. For n = 10, N = 100, m =
    // 4 this gives P = 401, G = 4010 values, R = 4000 and a border length of 8012.
    const std::size_t P = static_cast<std::size_t>(N) * m + 1;
    const std::size_t G = P * n;
    const std::size_t R = G - n;
    const std::size_t border = G + R + 2;  // long enough for every bordering field
    const std::size_t mn = static_cast<std::size_t>(m) * n;

    const colljac_test::Discretisation basis = colljac_test::discretisation(n, m);
    const std::vector<double>& basis_values = basis.basis_values;
    const std::vector<double>& basis_derivatives = basis.basis_derivatives;
    const std::vector<double>& phase_weights = basis.phase_weights;
    // An adapted mesh: widths vary from interval to interval.
    std::vector<double> widths(N);
    // The adapted widths lie between 0.5/N and 1.5/N. The sines are taken at the midpoints of N
    // equal parts of a full period and cancel, so the widths add up to 1 in both cases, up to
    // rounding.
    for (int i = 0; i < N; ++i)
        widths[i] = uniform ? 1.0 / N : (1.0 + 0.5 * std::sin(2.0 * pi * (i + 0.5) / N)) / N;
    // A closed curve through the mesh points.
    std::vector<double> state(G);
    // The last point, j = P − 1, is a full turn after the first, so both hold the same values up
    // to rounding. The shift 0.7·k makes the components differ.
    for (std::size_t j = 0; j < P; ++j)
        for (int k = 0; k < n; ++k)
            state[j * n + k] = std::cos(2.0 * pi * double(j) / double(P - 1) + 0.7 * k);

    // The length of this list is also the number of columns per point that "cjacp" returns, so the
    // wide kind gets two and the others one.
    std::vector<double> active = kind == Kind::cyclemat_wide ? std::vector<double>{1.0, 2.0}
                                                             : std::vector<double>{1.0};

    // Every field any plug-in reads, whichever plug-in is called.
    standin::ArrayPtr record = standin::structure(field::record_field_count);
    // Field values are moved on into set_field and do not appear in owned_, which takes only the
    // arrays that are passed as arguments themselves.
    auto set = [&](colljac::RecordField f, standin::ArrayPtr value) {
        standin::set_field(record.get(), f.number, std::move(value));
    };
    set(field::dim, standin::scalar(n));
    set(field::active_params, standin::column(active));
    set(field::mesh_intervals, standin::scalar(N));
    set(field::colloc_points, standin::scalar(m));
    set(field::time_points, standin::scalar(double(P)));
    set(field::coord_count, standin::scalar(double(G)));
    set(field::interval_widths, standin::column(widths));
    set(field::ref_derivative, values(G, 0.8, 0.1));
    set(field::basis_values, standin::matrix(m + 1, m, basis_values));
    set(field::stored_period, standin::scalar(2.0 * pi));
    set(field::border_stride, standin::scalar(double(mn)));
    set(field::basis_derivatives, standin::matrix(mn, (m + 1) * static_cast<std::size_t>(n), basis_derivatives));
    set(field::phase_weights, standin::column(phase_weights));
    set(field::flip_border_column, values(border, 0.3, 0.5));
    set(field::flip_border_ref, values(border, 0.6, 0.2));
    set(field::branch_border_column, values(border, 0.4, 0.6));
    set(field::branch_border_row, values(border, 0.5, 0.3));
    set(field::branch_border_row2, values(border, 0.7, 0.4));
    set(field::fold_border_row, values(border, 0.2, 0.7));
    set(field::fold_border_column, values(border, 0.9, 0.1));
    set(field::torus_border_column, values(border, 0.3, 0.8));
    set(field::torus_border_column2, values(border, 0.6, 0.9));
    set(field::torus_border_row, values(border, 0.1, 0.6));
    set(field::torus_border_row2, values(border, 0.8, 0.5));
    set(field::branch_params, standin::scalar(2.0));

    standin::ArrayPtr system = standin::opaque("linear_system");
    standin::ArrayPtr state_values = standin::column(state);
    standin::ArrayPtr param_values = standin::column({0.3, -0.2});
    standin::ArrayPtr period = standin::scalar(2.0 * pi);
    standin::ArrayPtr kappa = standin::scalar(0.3);
    standin::ArrayPtr param_list = standin::column({1.0, 2.0});
    standin::ArrayPtr jacobian_ref = standin::opaque("jacobian");
    standin::ArrayPtr param_jacobian_ref = standin::opaque("param_jacobian");

    // Each input where the plug-in's table row puts it; null elsewhere.
    inputs_.assign(static_cast<std::size_t>(colljac_tools::input_count(kind)), nullptr);
    auto put = [&](const char* input, const standin::ArrayPtr& array) {
        // A negative position means that this plug-in does not take the input, and the array is
        // then simply not passed. It is still owned, since the argument lists below may refer to
        // it.
        const int at = colljac_tools::input_position(kind, input);
        if (at >= 0) inputs_[static_cast<std::size_t>(at)] = array.get();
    };
    put("system_ref", system);
    put("state_values", state_values);
    put("param_values", param_values);
    put("period_value", period);
    put("torus_coefficient", kappa);
    put("param_list", param_list);
    put("jacobian_ref", jacobian_ref);
    put("param_jacobian_ref", param_jacobian_ref);
    // The position is used as an index without a test, so each kind must have a record among its
    // inputs.
    inputs_[static_cast<std::size_t>(colljac_tools::record_position(kind))] = record.get();
    // The options, right after the last input the plug-in reads.
    standin::ArrayPtr options = standin::named_structure({"batch"});
    standin::set_field(options.get(), 0, standin::logical_scalar(true));
    // The structure is built and owned in either case, but only a batched call passes it, which
    // makes the input list one longer than the table's count.
    if (batched) inputs_.push_back(options.get());

    // What the named calls receive at one point (the time argument is 0).
    standin::ArrayPtr time_zero = standin::scalar(0.0);
    // The first n values of state are the state at the first mesh point. As a single column they
    // make the host functions see one point.
    standin::ArrayPtr point = standin::column(std::vector<double>(state.begin(), state.begin() + n));
    standin::ArrayPtr active_column = standin::column(active);
    standin::ArrayPtr branch_column = standin::column({2.0});
    // The same two values as in param_values, but as separate scalars, because "feval" reads one
    // parameter per argument.
    std::vector<standin::ArrayPtr> parameters;
    parameters.push_back(standin::scalar(0.3));
    parameters.push_back(standin::scalar(-0.2));
    field_arguments_ = {system.get(), time_zero.get(), point.get(), parameters[0].get(), parameters[1].get()};
    jacobian_arguments_ = {system.get(), jacobian_ref.get(), point.get(), param_list.get(), active_column.get()};
    parameter_arguments_ = {system.get(), param_jacobian_ref.get(), point.get(), param_list.get(),
                            active_column.get()};
    branch_arguments_ = {system.get(), param_jacobian_ref.get(), point.get(), param_list.get(),
                         active_column.get(), branch_column.get()};

    // The input and argument lists already hold plain pointers to these arrays, so ownership must
    // pass to owned_ before the local owners go out of scope; an array left out here would leave
    // those pointers dangling. The list holds addresses of the owners because elements of an
    // initializer list are const and cannot be moved from.
    for (standin::ArrayPtr* array : {&record, &system, &state_values, &param_values, &period, &kappa,
                                     &param_list, &jacobian_ref, &param_jacobian_ref, &time_zero, &point,
                                     &active_column, &branch_column, &parameters[0], &parameters[1], &options})
        owned_.push_back(std::move(*array));
}

// The reference points into this Call and is valid only as long as the Call exists. A name other
// than the four registered ones throws.
const std::vector<mxArray*>& Call::arguments(const std::string& function) const {
    if (function == "feval") return field_arguments_;
    if (function == "cjac") return jacobian_arguments_;
    if (function == "cjacp") return parameter_arguments_;
    if (function == "cjacbr") return branch_arguments_;
    throw std::invalid_argument("no host function " + function);
}

}  // namespace colljac_bench
