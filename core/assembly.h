// The collocation matrix of a periodic boundary-value problem, bordered as a
// plug-in asks, assembled in one pass over the mesh straight into the host's
// column-compressed arrays.
//
// Unknowns: the state at the mesh points (one or two copies of the mesh),
// then the trailing columns. Rows: the collocation equations of every
// interval, the n boundary rows, then the bordering rows. Interval I (of
// copy w, cycle interval i = I − w·N) owns rows I·m·n + r and columns
// I·m·n + q, r = c·n + l (collocation point c, coordinate l), q = j·n + k
// (mesh point j, coordinate k); its block is
//     B(r, q) = D(r, q) / h_i − (L_j(τ_c) · ∂f_l/∂x_k(x_c)) · T.
#pragma once

#include "core/host_calls.h"
#include "core/mesh.h"
#include "host/host.h"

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

// A row appended to every state column g with value values[g]; with
// `in_trailing` also to the period and parameter columns (index by column).
struct BorderRow {
    const double* values = nullptr;
    bool in_trailing = false;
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

// What a plug-in asks of the core.
struct Variant {
    Boundary boundary = Boundary::periodic;
    double kappa = 0.0;  // torus coefficient
    int copies = 1;      // 2: the mesh laid out twice, rows and columns running on

    bool field_at_points = false;  // "feval" at every collocation point
    ParameterDerivative derivative = ParameterDerivative::none;

    Phase phase = Phase::none;
    const double* phase_reference = nullptr;  // G values, for Phase::reference
    const double* phase_weights = nullptr;    // (m + 1)·n weights of an interval's columns

    // Rows after the phase row (if any), in this order.
    BorderRow rows[3];
    int row_count = 0;

    // Trailing columns, in this order: the period (−f), then parameter
    // columns 0 … parameter_columns − 1 (−T·∂f/∂p), then the fixed columns.
    bool period_column = false;
    std::int64_t parameter_columns = 0;
    FixedColumn fixed[2];
    int fixed_count = 0;
};

// Builds the matrix and returns it, owned by the caller.
host::RawArray* assemble(const Mesh& mesh, const Variant& variant, const HostCalls& calls,
                         double period);

}  // namespace colljac
