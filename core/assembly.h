// The collocation matrix of a periodic boundary-value problem, bordered as a
// plug-in asks, assembled in final order straight into the output's
// column-compressed arrays: one walk over the mesh, after a counting walk
// where the capacity must be the exact number of stored entries.
//
// Unknowns: the state at the mesh points (one or two copies of the mesh),
// then the trailing columns. Rows: the collocation equations of every
// interval, the n boundary rows, then the bordering rows. Interval I (of
// copy w, cycle interval i = I − w·N) owns rows I·m·n + r and columns
// I·m·n + q, r = c·n + l (collocation point c, coordinate l), q = j·n + k
// (mesh point j, coordinate k); its block is
//     B(r, q) = D(r, q) / h_i − (L_j(τ_c) · ∂f_l/∂x_k(x_c)) · T.
#pragma once

#include "core/mesh.h"
#include "core/output.h"
#include "core/system_functions.h"

#include <cstdint>

namespace colljac {

// The n boundary rows tie the first, (middle,) and last mesh point.
enum class Boundary {
    periodic,      // x(first) − x(last)
    antiperiodic,  // x(first) + x(last)
    torus,         // v(first) − 2κ·v(middle) + v(last) over the doubled mesh
};

// Where the integral (phase) row comes from, if the matrix has one.
enum class Phase {
    none,
    reference,      // ∫ reference·x: weights h_i · reference[g] · w[q]
    field_at_mesh,  // ∫ f(x(t))·x: "feval" at every mesh point of every interval
};

// Whether a bordering row runs on past the state columns into the period
// and parameter columns.
enum class RowReach {
    state_columns,          // values[g] for every state column g
    into_trailing_columns,  // and values[column] for the period and parameter columns
};

struct BorderRow {
    const double* values = nullptr;
    RowReach reach = RowReach::state_columns;
};

// A trailing column not computed from the walk.
struct FixedColumn {
    enum class Kind {
        strided,  // rows of interval i from values[i·stride + r], zeros skipped;
                  // boundary rows from values[N·stride + k], always written
        dense,    // rows 0 … count − 1 from values[t], always written
    };
    Kind kind = Kind::dense;
    const double* values = nullptr;
    std::int64_t stride = 0;
    std::int64_t count = 0;
};

// How the points are evaluated, as the caller asks.
struct CallOptions {
    // One call of each function for all collocation points (of a batch) in
    // place of one per point.
    bool batch = false;
    // Bound on the states and results of one batch.
    std::int64_t batch_bytes = std::int64_t{64} << 20;
};

// What a plug-in asks of the core. assemble() checks, always, that the core
// can build it (see check_description).
struct MatrixDescription {
    static constexpr int max_rows = 3;
    static constexpr int max_fixed_columns = 2;

    Boundary boundary = Boundary::periodic;
    double kappa = 0.0;  // torus coefficient
    int copies = 1;      // 2: the mesh laid out twice, rows and columns running on

    bool field_at_points = false;  // "feval" at every collocation point
    ParameterDerivative derivative = ParameterDerivative::none;

    Phase phase = Phase::none;
    const double* phase_reference = nullptr;  // G values, for Phase::reference
    const double* phase_weights = nullptr;    // (m + 1)·n weights of an interval's columns

    // Trailing columns, in this order: the period (−f), then parameter
    // columns 0 … parameter_columns − 1 (−T·∂f/∂p), then the fixed columns.
    bool period_column = false;
    std::int64_t parameter_columns = 0;

    // Rows after the phase row (if any), in the order they are added.
    void add_row(const double* values, RowReach reach);
    void add_fixed_column(const FixedColumn& column);

    int row_count() const { return row_count_; }
    const BorderRow& row(int b) const { return rows_[b]; }
    int fixed_count() const { return fixed_count_; }
    const FixedColumn& fixed(int f) const { return fixed_[f]; }

private:
    BorderRow rows_[max_rows];
    int row_count_ = 0;
    FixedColumn fixed_[max_fixed_columns];
    int fixed_count_ = 0;
};

// Fails with "internal" unless the core can build `description` with what the
// functions offer: every part it asks for has what that part reads.
void check_description(const MatrixDescription& description, const FunctionsOffered& offered);

// Builds the matrix into the arrays `output` creates, calling `functions`
// at the points; T is the period.
void assemble(const Mesh& mesh, const MatrixDescription& description, SystemFunctions& functions, double period,
              const CallOptions& options, OutputMaker& output);

}  // namespace colljac
