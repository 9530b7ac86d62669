#include "core/phase_row.h"

namespace colljac {

void accumulate_reference_phase(const Mesh& mesh, const double* reference, const double* weights,
                                double* phase) {
    const std::int64_t rows = mesh.rows_per_interval();
    const std::int64_t columns = mesh.columns_per_interval();
    for (std::int64_t i = 0; i < mesh.N; ++i) {
        const double h = mesh.widths[i];
        const std::int64_t g0 = i * rows;
        for (std::int64_t q = 0; q < columns; ++q)
            phase[g0 + q] = (h * reference[g0 + q]) * weights[q] + phase[g0 + q];
    }
}

void accumulate_field_phase(const Mesh& mesh, const double* weights, const PointEvaluator& host,
                            double* phase) {
    const std::int64_t n = mesh.n;
    const std::int64_t rows = mesh.rows_per_interval();
    const std::int64_t columns = mesh.columns_per_interval();
    host::Scratch<double> field(mesh.N > 0 ? columns : 0);
    for (std::int64_t i = 0; i < mesh.N; ++i) {
        const double h = mesh.widths[i];
        const std::int64_t g0 = i * rows;
        for (std::int64_t j = 0; j <= mesh.m; ++j) {
            double* x = host.state();
            for (std::int64_t k = 0; k < n; ++k) x[k] = mesh.state[g0 + j * n + k];
            host.field(field.data() + j * n);
        }
        for (std::int64_t q = 0; q < columns; ++q)
            phase[g0 + q] = (field[q] * h) * weights[q] + phase[g0 + q];
    }
}

}  // namespace colljac
