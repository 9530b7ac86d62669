// The mesh and the collocation basis every plug-in reads, and the 64-bit
// size arithmetic that refuses to wrap around.
#pragma once

#include "core/output.h"

#include <cstdint>

namespace colljac {

// Overflow is the error "tooLarge", never a wrap-around.
std::int64_t checked_add(std::int64_t a, std::int64_t b);
std::int64_t checked_multiply(std::int64_t a, std::int64_t b);

// A real sparse matrix in column-compressed form: column c's entries at
// starts[c] … starts[c + 1] − 1, rows ascending, values alongside.
struct SparseColumns {
    const Index* starts = nullptr;
    const Index* rows = nullptr;
    const double* values = nullptr;
};

// Whether a sparse rows × columns array with room for `capacity` entries
// is in canonical order: 0 = starts[0] ≤ starts[1] ≤ … ≤ starts[columns] ≤
// capacity (checked over every start before any row is read), and in each
// column rows ascending, no repeats, from 0 to rows − 1. The first fault
// found, and where.
struct SparseCheck {
    enum class Fault {
        none,
        no_starts,     // no column starts at all
        first_start,   // starts[0] is not 0 (then `row` holds it)
        starts,        // starts decrease or pass the capacity
        no_data,       // entries without rows or values
        row_order,     // row `row` of column `column` out of order or range
    };
    Fault fault = Fault::none;
    std::int64_t row = 0;
    std::int64_t column = 0;
};
SparseCheck check_canonical(const SparseColumns& sparse, std::int64_t rows, std::int64_t columns,
                            std::int64_t capacity);

struct Mesh {
    std::int64_t n = 0;  // state dimension
    std::int64_t N = 0;  // mesh intervals
    std::int64_t m = 0;  // collocation points per interval
    std::int64_t P = 0;  // mesh points, N·m + 1
    std::int64_t G = 0;  // state unknowns, P·n
    std::int64_t R = 0;  // collocation rows, N·m·n
    const double* state = nullptr;              // G values, point-major
    const double* widths = nullptr;             // N interval widths
    const double* basis_values = nullptr;       // (m + 1) × m, column-major
    const double* basis_derivatives = nullptr;  // (m·n) × ((m + 1)·n), column-major; null when sparse
    SparseColumns sparse_derivatives;           // the same matrix when the record holds it sparse

    std::int64_t rows_per_interval() const { return m * n; }
    std::int64_t columns_per_interval() const { return (m + 1) * n; }
    bool derivatives_sparse() const { return basis_derivatives == nullptr; }
};

}  // namespace colljac
