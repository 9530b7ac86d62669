// The mesh and the collocation basis every plug-in reads, and the 64-bit
// size arithmetic that refuses to wrap around.
#pragma once

#include "host/host.h"

#include <cstdint>

namespace colljac {

// Overflow is the error "tooLarge", never a wrap-around.
std::int64_t checked_add(std::int64_t a, std::int64_t b);
std::int64_t checked_multiply(std::int64_t a, std::int64_t b);

// A real sparse matrix as the host stores it: column c's entries at
// starts[c] … starts[c + 1] − 1, rows ascending, values alongside.
struct SparseColumns {
    const host::Index* starts = nullptr;
    const host::Index* rows = nullptr;
    const double* values = nullptr;
};

// Whether 0 = starts[0] ≤ starts[1] ≤ … ≤ starts[columns] ≤ capacity: every
// entry a column names lies within the room the array has. Checked over
// every start before any row is read.
bool starts_within(const host::Index* starts, std::int64_t columns, std::int64_t capacity);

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
