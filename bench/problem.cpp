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

mxArray* doubles(std::size_t rows, std::size_t columns, const double* values) {
    mxArray* result = mxCreateDoubleMatrix_730(rows, columns, mxREAL);
    if (rows * columns > 0) std::memcpy(mxGetPr(result), values, sizeof(double) * rows * columns);
    return result;
}

// Parameter numbers (1-based) held in a host array, clamped to the system's.
int parameter_number(const mxArray* numbers, std::size_t q) {
    const int p = static_cast<int>(mxGetPr(numbers)[q]);
    return std::min(std::max(p, 1), parameter_count) - 1;
}

standin::ArrayPtr values(std::size_t count, double scale, double offset) {
    std::vector<double> v(count);
    for (std::size_t t = 0; t < count; ++t) v[t] = offset + scale * std::sin(0.37 * double(t) + 1.0);
    return standin::column(v);
}

// The record has fields 0 … 86; the plug-ins read them by number.
constexpr int record_fields = 87;

}  // namespace

const char* name(Kind kind) {
    switch (kind) {
    case Kind::cyclemat: return "cyclemat";
    case Kind::cyclemat_wide: return "cyclemat_wide";
    case Kind::foldmat: return "foldmat";
    case Kind::flipmat: return "flipmat";
    case Kind::torusmat: return "torusmat";
    case Kind::branchmat: return "branchmat";
    case Kind::branchmat_full: return "branchmat_full";
    }
    return "?";
}

std::string label(Size size) {
    return std::to_string(size.n) + "x" + std::to_string(size.N) + "x" + std::to_string(size.m);
}

Size mesh_of(Kind kind, Size size) {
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
    const auto system = std::make_shared<const System>(
        System{static_cast<std::size_t>(n), system_matrix(n), parameter_matrix(n)});

    // "feval"(system, t, x, p_1 … p_K): A·x + B·p.
    standin::register_function("feval", [system](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
        const std::size_t size = system->n;
        if (nrhs < 3 || mxGetNumberOfElements(prhs[2]) < size)
            mexErrMsgIdAndTxt("bench:feval", "feval needs the state as its third argument");
        const double* x = mxGetPr(prhs[2]);
        mxArray* result = mxCreateDoubleMatrix_730(size, 1, mxREAL);
        double* f = mxGetPr(result);
        for (std::size_t k = 0; k < size; ++k) {
            const double* column = system->A.data() + k * size;
            const double xk = x[k];
            for (std::size_t l = 0; l < size; ++l) f[l] += column[l] * xk;
        }
        for (int p = 0; p < nrhs - 3 && p < parameter_count; ++p) {
            const double value = mxGetPr(prhs[3 + p])[0];
            for (std::size_t l = 0; l < size; ++l) f[l] += system->B[p * size + l] * value;
        }
        plhs[0] = result;
    });
    // "cjac"(system, jacobian, x, param_list, active): A.
    standin::register_function("cjac", [system](int, mxArray* plhs[], int, mxArray* const[]) {
        plhs[0] = doubles(system->n, system->n, system->A.data());
    });
    // "cjacp"(system, param_jacobian, x, param_list, active): the active columns of B.
    standin::register_function("cjacp", [system](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
        if (nrhs < 5) mexErrMsgIdAndTxt("bench:cjacp", "cjacp needs the active parameters");
        const std::size_t size = system->n;
        const std::size_t a = mxGetNumberOfElements(prhs[4]);
        mxArray* result = mxCreateDoubleMatrix_730(size, a, mxREAL);
        for (std::size_t q = 0; q < a; ++q)
            std::memcpy(mxGetPr(result) + q * size, system->B.data() + parameter_number(prhs[4], q) * size,
                        sizeof(double) * size);
        plhs[0] = result;
    });
    // "cjacbr"(system, param_jacobian, x, param_list, active, branch): B's branch column.
    standin::register_function("cjacbr", [system](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
        if (nrhs < 6) mexErrMsgIdAndTxt("bench:cjacbr", "cjacbr needs the branch parameter");
        plhs[0] = doubles(system->n, 1, system->B.data() + parameter_number(prhs[5], 0) * system->n);
    });
}

Call::Call(Kind kind, Size size, bool uniform) {
    const Size mesh = mesh_of(kind, size);
    const int n = mesh.n, N = mesh.N, m = mesh.m;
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
    for (int i = 0; i < N; ++i)
        widths[i] = uniform ? 1.0 / N : (1.0 + 0.5 * std::sin(2.0 * pi * (i + 0.5) / N)) / N;
    // A closed curve through the mesh points.
    std::vector<double> state(G);
    for (std::size_t j = 0; j < P; ++j)
        for (int k = 0; k < n; ++k)
            state[j * n + k] = std::cos(2.0 * pi * double(j) / double(P - 1) + 0.7 * k);

    std::vector<double> active = kind == Kind::cyclemat_wide ? std::vector<double>{1.0, 2.0}
                                                             : std::vector<double>{1.0};

    standin::ArrayPtr record = standin::structure(record_fields);
    auto set = [&](int field, standin::ArrayPtr value) { standin::set_field(record.get(), field, std::move(value)); };
    set(10, standin::scalar(n));
    set(11, standin::column(active));
    set(13, standin::scalar(N));
    set(14, standin::scalar(m));
    set(17, standin::scalar(double(P)));
    set(18, standin::scalar(double(G)));
    set(24, standin::column(widths));
    set(25, values(G, 0.8, 0.1));
    set(29, standin::matrix(m + 1, m, basis_values));
    set(31, standin::scalar(2.0 * pi));
    set(34, standin::scalar(double(mn)));
    set(39, standin::matrix(mn, (m + 1) * static_cast<std::size_t>(n), basis_derivatives));
    set(41, standin::column(phase_weights));
    set(42, values(border, 0.3, 0.5));
    set(43, values(border, 0.6, 0.2));
    set(57, values(border, 0.4, 0.6));
    set(58, values(border, 0.5, 0.3));
    set(59, values(border, 0.7, 0.4));
    set(60, values(border, 0.2, 0.7));
    set(61, values(border, 0.9, 0.1));
    set(65, values(border, 0.3, 0.8));
    set(66, values(border, 0.6, 0.9));
    set(67, values(border, 0.1, 0.6));
    set(68, values(border, 0.8, 0.5));
    set(86, standin::scalar(2.0));

    standin::ArrayPtr system = standin::opaque("linear_system");
    standin::ArrayPtr state_values = standin::column(state);
    standin::ArrayPtr param_values = standin::column({0.3, -0.2});
    standin::ArrayPtr period = standin::scalar(2.0 * pi);
    standin::ArrayPtr kappa = standin::scalar(0.3);
    standin::ArrayPtr param_list = standin::column({1.0, 2.0});
    standin::ArrayPtr jacobian_ref = standin::opaque("jacobian");
    standin::ArrayPtr param_jacobian_ref = standin::opaque("param_jacobian");

    inputs_.assign(11, nullptr);
    inputs_[0] = system.get();
    inputs_[1] = state_values.get();
    inputs_[3] = period.get();
    if (kind == Kind::torusmat) {
        inputs_.resize(10);
        inputs_[4] = kappa.get();
        inputs_[7] = record.get();
        inputs_[8] = param_list.get();
        inputs_[9] = jacobian_ref.get();
    } else {
        inputs_[2] = param_values.get();
        inputs_[6] = record.get();
        inputs_[7] = param_list.get();
        inputs_[8] = jacobian_ref.get();
        inputs_[10] = param_jacobian_ref.get();
    }

    // What the named calls receive at one point (the time argument is 0).
    standin::ArrayPtr time_zero = standin::scalar(0.0);
    standin::ArrayPtr point = standin::column(std::vector<double>(state.begin(), state.begin() + n));
    standin::ArrayPtr active_column = standin::column(active);
    standin::ArrayPtr branch_column = standin::column({2.0});
    std::vector<standin::ArrayPtr> parameters;
    parameters.push_back(standin::scalar(0.3));
    parameters.push_back(standin::scalar(-0.2));
    field_arguments_ = {system.get(), time_zero.get(), point.get(), parameters[0].get(), parameters[1].get()};
    jacobian_arguments_ = {system.get(), jacobian_ref.get(), point.get(), param_list.get(), active_column.get()};
    parameter_arguments_ = {system.get(), param_jacobian_ref.get(), point.get(), param_list.get(),
                            active_column.get()};
    branch_arguments_ = {system.get(), param_jacobian_ref.get(), point.get(), param_list.get(),
                         active_column.get(), branch_column.get()};

    for (standin::ArrayPtr* array : {&record, &system, &state_values, &param_values, &period, &kappa,
                                     &param_list, &jacobian_ref, &param_jacobian_ref, &time_zero, &point,
                                     &active_column, &branch_column, &parameters[0], &parameters[1]})
        owned_.push_back(std::move(*array));
}

const std::vector<mxArray*>& Call::arguments(const std::string& function) const {
    if (function == "feval") return field_arguments_;
    if (function == "cjac") return jacobian_arguments_;
    if (function == "cjacp") return parameter_arguments_;
    if (function == "cjacbr") return branch_arguments_;
    throw std::invalid_argument("no host function " + function);
}

}  // namespace colljac_bench
