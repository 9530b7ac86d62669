/*
 * Adds each interval's share of a phase integral into the caller's array, taking the integrand
 * either from a given reference or from field values computed here. The array is only added to, so
 * its starting contents are part of the result. Both field routes end in add_field_term, which
 * keeps the terms and their order equal whether the points are evaluated singly or in batches.
 */
#include "core/phase_row.h"

#include "core/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace colljac {

// Neighbouring intervals overlap by n columns: with m = 2 and n = 1, interval 0 adds to 0 … 2 and
// interval 1 to 2 … 4.
void accumulate_reference_phase(const Mesh& mesh, const double* reference, const double* weights,
                                double* phase) {
    const std::int64_t rows = mesh.rows_per_interval();
    const std::int64_t columns = mesh.columns_per_interval();
    for (std::int64_t i = 0; i < mesh.N; ++i) {
        const double h = mesh.widths[i];
        const std::int64_t g0 = i * rows;
        // The grouping and the ascending intervals fix the rounding; regrouping can change the
        // last bits.
        for (std::int64_t q = 0; q < columns; ++q)
            phase[g0 + q] = (h * reference[g0 + q]) * weights[q] + phase[g0 + q];
    }
}

namespace {

// Interval i's term, from f at its m + 1 mesh points (field[j·n + k]).
void add_field_term(const Mesh& mesh, std::int64_t i, const double* field, const double* weights, double* phase) {
    const std::int64_t columns = mesh.columns_per_interval();
    const double h = mesh.widths[i];
    const std::int64_t g0 = i * mesh.rows_per_interval();
    for (std::int64_t q = 0; q < columns; ++q) phase[g0 + q] = (field[q] * h) * weights[q] + phase[g0 + q];
}

}  // namespace

void accumulate_field_phase(const Mesh& mesh, const double* weights, SystemFunctions& functions,
                            double* phase) {
    const std::int64_t n = mesh.n;
    Scratch<double> field(mesh.N > 0 ? mesh.columns_per_interval() : 0);
    for (std::int64_t i = 0; i < mesh.N; ++i) {
        const std::int64_t g0 = i * mesh.rows_per_interval();
        for (std::int64_t j = 0; j <= mesh.m; ++j) {
            double* x = functions.state();
            for (std::int64_t k = 0; k < n; ++k) x[k] = mesh.state[g0 + j * n + k];
            functions.field(field.data() + j * n);
        }
        add_field_term(mesh, i, field.data(), weights, phase);
    }
}

// Eight bytes each for a state and a field value: n = 3 and m = 4 give 16·3·5 = 240.
double mesh_point_interval_bytes(const Mesh& mesh) {
    return 16.0 * static_cast<double>(mesh.n) * static_cast<double>(mesh.m + 1);
}

// intervals_per_batch must be positive, or the loop cannot advance; N = 5 with batches of 2 gives
// counts 2, 2, 1.
void accumulate_field_phase_batched(const Mesh& mesh, const double* weights, SystemFunctions& functions,
                                    double* phase, std::int64_t intervals_per_batch) {
    const std::int64_t columns = mesh.columns_per_interval();  // an interval's mesh points, n values each
    functions.hold(1);
    for (std::int64_t first = 0; first < mesh.N; first += intervals_per_batch) {
        const std::int64_t count = std::min(intervals_per_batch, mesh.N - first);
        const std::int64_t points = checked_multiply(count, mesh.m + 1);
        double* x = functions.open_points(0, points, true);
        // Copied interval by interval because the shared mesh point appears twice in x but once in
        // mesh.state.
        for (std::int64_t i = first; i < first + count; ++i)
            std::memcpy(x + (i - first) * columns, mesh.state + i * mesh.rows_per_interval(),
                        sizeof(double) * columns);
        const double* f = functions.call_points(0, points, true, true, false).field;
        for (std::int64_t i = first; i < first + count; ++i)
            add_field_term(mesh, i, f + (i - first) * columns, weights, phase);
    }
    // Comes after the last add_field_term, which still reads f.
    functions.hold(0);
}

}  // namespace colljac
