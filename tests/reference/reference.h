// An independent reference for the seven matrices: every entry is placed
// into a dense table from the equations and the block layout of its
// plug-in, each value computed in its fixed rounding order, and only then
// compressed by columns with the skip rules (computed values that compare
// equal to zero are dropped, structural ones always kept). The number of
// candidate positions is the capacity the plug-in must ask for.
#pragma once

#include "support/host_model.h"
#include "support/problem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace colljac_test {

struct Compressed {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::uint64_t candidates = 0;  // positions that may hold an entry
    std::vector<std::int64_t> p;   // columns + 1 starts
    std::vector<std::int64_t> i;
    std::vector<double> x;
};

// A dense table of candidate positions.
class Dense {
public:
    Dense(std::size_t rows, std::size_t columns);
    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    // A computed value: kept only if it does not compare equal to zero.
    void computed(std::size_t row, std::size_t column, double value);
    // A structural value: always kept.
    void structural(std::size_t row, std::size_t column, double value);
    bool candidate(std::size_t row, std::size_t column) const;
    double value(std::size_t row, std::size_t column) const;  // 0 where none
    Compressed compress() const;

private:
    struct Cell {
        bool candidate = false;
        bool structural = false;
        double value = 0.0;
    };
    Cell& cell(std::size_t row, std::size_t column);
    std::size_t rows_;
    std::size_t columns_;
    std::vector<Cell> cells_;
};

// The period T the plug-in uses.
double period(const Problem& problem, Kind kind);
// The truncated active_params (branch_params), as the doubles handed to the host.
std::vector<double> active_column(const Problem& problem);
std::vector<double> branch_column(const Problem& problem);

Dense reference_dense(const Problem& problem, Kind kind, const HostModel& host);
Compressed reference(const Problem& problem, Kind kind, const HostModel& host);

// The host calls a plug-in makes, in order, with every argument.
struct ExpectedArg {
    bool opaque = false;
    std::string name;            // opaque: the value's name
    std::vector<double> values;  // numeric: all values
};
struct ExpectedCall {
    std::string function;
    std::vector<ExpectedArg> args;
};
// Names of the opaque inputs the fixture passes.
extern const char* const system_ref_name;
extern const char* const jacobian_ref_name;
extern const char* const param_jacobian_ref_name;

std::vector<ExpectedCall> expected_calls(const Problem& problem, Kind kind);

// The cycle system itself, for finite differences: G + 1 values (the
// collocation equations, the periodic boundary rows, the phase row) at
// state x (G values), period T and parameter values p.
std::vector<double> cycle_residual(const Problem& problem, const System& system, const std::vector<double>& x,
                                   double T, const std::vector<double>& p);

// State at collocation point c of interval i, summed in ascending j from 0.
std::vector<double> collocation_state(const Problem& problem, const std::vector<double>& x, int i, int c);

}  // namespace colljac_test
