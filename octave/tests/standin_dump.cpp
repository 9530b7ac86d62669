// colljac_standin_dump <mex-dir> <problems-file> <result-file>
//
// Runs problems written by the Octave tests through the stand-in host and
// the MATLAB-flavour plug-in files, and writes each resulting matrix so the
// Octave test can compare it, entry for entry and bit for bit, with what the
// Octave-flavour plug-in returned for the same problem inside Octave.
//
// Problems file: whitespace-separated tokens, one block per problem:
//   problem <plugin>
//   input <position> double <rows> <columns> <values, column-major>
//   input <position> handle <name>
//   input <position> record <field count>
//   field <number> <rows> <columns> <values>      (after its record line)
//   end
// Numbers are printed with 17 significant digits (or NaN, Inf, -Inf), which
// round-trips every double. Positions not given are absent (null).
//
// Result file, one block per problem:
//   matrix <rows> <columns> <capacity> <entries>
//   <column starts> / <row indices> / <values as 16 hex digits of their bits>
// or
//   error <identifier>
//
// The host functions implement the test systems of the Octave tests
// (tests/colljac_test_system.m) with the same operations in the same order,
// so that both hosts hand the plug-ins the same doubles. The system is
// chosen by the length of the state: n = 1, 2 or 3, with three parameters.
#include "standin/standin.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<double> values_of(const mxArray* array) {
    const std::size_t count = mxGetNumberOfElements(array);
    const double* data = mxGetPr(array);
    return std::vector<double>(data, data + count);
}

mxArray* column_result(const std::vector<double>& values, std::size_t rows, std::size_t columns) {
    mxArray* result = mxCreateDoubleMatrix_730(rows, columns, mxREAL);
    double* data = mxGetPr(result);
    for (std::size_t k = 0; k < values.size(); ++k) data[k] = values[k];
    return result;
}

// f(x, p); the same expressions as colljac_test_system.m.
std::vector<double> field(const std::vector<double>& x, double p1, double p2, double p3) {
    if (x.size() == 1) {
        const double x1 = x[0];
        return {p1 * x1 - p2 * x1 * x1 * x1 + p3};
    }
    if (x.size() == 2) {
        const double x1 = x[0], x2 = x[1];
        const double s = x1 * x1 + x2 * x2;
        return {p1 * x1 - x2 - p2 * x1 * s, x1 + p1 * x2 - p2 * x2 * s + p3 * x1 * x2};
    }
    if (x.size() == 3) {
        const double x1 = x[0], x2 = x[1], x3 = x[2];
        return {p1 * x1 - x2 + p2 * x1 * x3, x1 + p1 * x2 - x2 * x3,
                x1 * x2 - p3 * x3 + p2 * x3 * x3};
    }
    throw std::runtime_error("no test system of this dimension");
}

// df/dx, column-major n x n.
std::vector<double> state_jacobian(const std::vector<double>& x, double p1, double p2,
                                   double p3) {
    if (x.size() == 1) {
        const double x1 = x[0];
        return {p1 - 3 * p2 * x1 * x1};
    }
    if (x.size() == 2) {
        const double x1 = x[0], x2 = x[1];
        const double s = x1 * x1 + x2 * x2;
        const double j11 = p1 - p2 * s - p2 * x1 * (2 * x1);
        const double j21 = 1 - p2 * x2 * (2 * x1) + p3 * x2;
        const double j12 = -1 - p2 * x1 * (2 * x2);
        const double j22 = p1 - p2 * s - p2 * x2 * (2 * x2) + p3 * x1;
        return {j11, j21, j12, j22};
    }
    const double x1 = x[0], x2 = x[1], x3 = x[2];
    return {p1 + p2 * x3, 1, x2,  // column 1
            -1, p1 - x3, x1,      // column 2
            p2 * x1, -x2, 2 * p2 * x3 - p3};
}

// df/dp over all three parameters, column-major n x 3.
std::vector<double> parameter_jacobian(const std::vector<double>& x) {
    if (x.size() == 1) {
        const double x1 = x[0];
        return {x1, -x1 * x1 * x1, 1};
    }
    if (x.size() == 2) {
        const double x1 = x[0], x2 = x[1];
        const double s = x1 * x1 + x2 * x2;
        return {x1, x2, -(x1 * s), -(x2 * s), 0, x1 * x2};
    }
    const double x1 = x[0], x2 = x[1], x3 = x[2];
    return {x1, x2, 0, x1 * x3, 0, x3 * x3, 0, 0, -x3};
}

// Columns `numbers` (1-based parameter numbers) of the n x 3 matrix.
std::vector<double> pick_columns(const std::vector<double>& all, std::size_t n,
                                 const std::vector<double>& numbers) {
    std::vector<double> picked;
    for (double number : numbers) {
        const long column = static_cast<long>(number) - 1;
        if (column < 0 || column > 2)
            mexErrMsgIdAndTxt("dump:parameter", "parameter number %g out of range", number);
        for (std::size_t l = 0; l < n; ++l) picked.push_back(all[column * n + l]);
    }
    return picked;
}

void register_test_system() {
    standin::register_function(
        "feval", [](int, mxArray* plhs[], int nrhs, mxArray* const prhs[]) {
            if (nrhs != 6) mexErrMsgIdAndTxt("dump:feval", "expected 6 arguments, got %d", nrhs);
            const auto x = values_of(prhs[2]);
            const auto f = field(x, mxGetPr(prhs[3])[0], mxGetPr(prhs[4])[0], mxGetPr(prhs[5])[0]);
            plhs[0] = column_result(f, f.size(), 1);
        });
    standin::register_function(
        "cjac", [](int, mxArray* plhs[], int, mxArray* const prhs[]) {
            const auto x = values_of(prhs[2]);
            const auto p = values_of(prhs[3]);
            plhs[0] = column_result(state_jacobian(x, p[0], p[1], p[2]), x.size(), x.size());
        });
    standin::register_function(
        "cjacp", [](int, mxArray* plhs[], int, mxArray* const prhs[]) {
            const auto x = values_of(prhs[2]);
            const auto active = values_of(prhs[4]);
            const auto picked = pick_columns(parameter_jacobian(x), x.size(), active);
            plhs[0] = column_result(picked, x.size(), active.size());
        });
    standin::register_function(
        "cjacbr", [](int, mxArray* plhs[], int, mxArray* const prhs[]) {
            const auto x = values_of(prhs[2]);
            const auto branch = values_of(prhs[5]);
            const auto picked = pick_columns(parameter_jacobian(x), x.size(), branch);
            plhs[0] = column_result(picked, x.size(), branch.size());
        });
}

class Tokens {
public:
    explicit Tokens(const std::string& path) : in_(path) {
        if (!in_) throw std::runtime_error("cannot open " + path);
    }
    bool next(std::string& token) { return static_cast<bool>(in_ >> token); }
    std::string word() {
        std::string token;
        if (!next(token)) throw std::runtime_error("unexpected end of the problems file");
        return token;
    }
    double number() {
        const std::string token = word();
        char* end = nullptr;
        const double value = std::strtod(token.c_str(), &end);
        if (end == token.c_str() || *end != '\0')
            throw std::runtime_error("not a number: " + token);
        return value;
    }
    std::size_t count() { return static_cast<std::size_t>(number()); }
    standin::ArrayPtr matrix() {
        const std::size_t rows = count();
        const std::size_t columns = count();
        std::vector<double> values(rows * columns);
        for (double& value : values) value = number();
        return standin::matrix(rows, columns, values);
    }

private:
    std::ifstream in_;
};

struct Problem {
    std::string plugin;
    std::map<int, standin::ArrayPtr> inputs;
};

// Reads one block; false at the end of the file.
bool read_problem(Tokens& tokens, Problem& problem) {
    std::string token;
    if (!tokens.next(token)) return false;
    if (token != "problem") throw std::runtime_error("expected 'problem', got " + token);
    problem.plugin = tokens.word();
    problem.inputs.clear();
    mxArray* record = nullptr;
    for (;;) {
        token = tokens.word();
        if (token == "end") return true;
        if (token == "field") {
            if (!record) throw std::runtime_error("field before any record");
            const int number = static_cast<int>(tokens.number());
            standin::set_field(record, number, tokens.matrix());
            continue;
        }
        if (token != "input") throw std::runtime_error("unexpected token " + token);
        const int position = static_cast<int>(tokens.number());
        const std::string kind = tokens.word();
        if (kind == "double") {
            problem.inputs[position] = tokens.matrix();
        } else if (kind == "handle") {
            problem.inputs[position] = standin::opaque(tokens.word());
        } else if (kind == "record") {
            auto structure = standin::structure(static_cast<int>(tokens.number()));
            record = structure.get();
            problem.inputs[position] = std::move(structure);
        } else {
            throw std::runtime_error("unknown input kind " + kind);
        }
    }
}

std::string hex_bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: colljac_standin_dump <mex-dir> <problems-file> <result-file>\n";
        return 2;
    }
    try {
        register_test_system();
        Tokens tokens(argv[2]);
        std::ofstream out(argv[3]);
        std::map<std::string, std::unique_ptr<standin::Plugin>> plugins;
        Problem problem;
        while (read_problem(tokens, problem)) {
            auto& plugin = plugins[problem.plugin];
            if (!plugin)
                plugin = std::make_unique<standin::Plugin>(std::string(argv[1]) + "/" +
                                                           problem.plugin + ".mexa64");
            int count = 0;
            for (const auto& [position, array] : problem.inputs) count = std::max(count, position + 1);
            std::vector<const mxArray*> inputs(count, nullptr);
            for (const auto& [position, array] : problem.inputs) inputs[position] = array.get();

            standin::CallResult result = plugin->call(inputs, 1);
            if (!result.ok) {
                out << "error " << result.error_id << "\n";
                continue;
            }
            const standin::Sparse matrix = standin::read_sparse(result.outputs.at(0).get());
            out << "matrix " << matrix.rows << " " << matrix.columns << " " << matrix.capacity
                << " " << matrix.x.size() << "\n";
            for (auto start : matrix.p) out << start << " ";
            out << "\n";
            for (auto row : matrix.i) out << row << " ";
            out << "\n";
            for (double value : matrix.x) out << hex_bits(value) << " ";
            out << "\n";
        }
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
    } catch (const std::exception& error) {
        std::cerr << "colljac_standin_dump: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
