// cyclemult: the Floquet multipliers of a cycle, as a complex n × 1 column
// by decreasing modulus, and optionally its n × n monodromy matrix, from
// the collocation blocks of the variational equation (the blocks of
// flipmat's matrix, read from the same inputs).
#include "core/floquet.h"
#include "core/point_schedules.h"
#include "gateway/problem.h"
#include "gateway/system_calls.h"

#include <cmath>
#include <cstdio>

namespace colljac {

namespace {

// A multiplier beyond the largest double is returned as ±Inf in the part
// that overflows, and the host warns, naming each with its modulus.
void warn_of_overflow(const double* real, const double* imaginary, const double* decades, std::int64_t n) {
    char message[400];
    std::size_t length = 0;  // each piece below fits in what is left
    std::int64_t count = 0, named = 0;
    for (std::int64_t k = 0; k < n; ++k) {
        if (!std::isinf(real[k]) && !std::isinf(imaginary[k])) continue;
        ++count;
        if (sizeof message - length < 120) continue;
        length += static_cast<std::size_t>(std::snprintf(message + length, sizeof message - length,
                                                         "%smultiplier %lld (|mu| = 10^%.1f)", named ? ", " : "",
                                                         static_cast<long long>(k + 1), decades[k]));
        ++named;
    }
    if (count == 0) return;
    if (count > named)
        length += static_cast<std::size_t>(std::snprintf(message + length, sizeof message - length, " and %lld more",
                                                         static_cast<long long>(count - named)));
    std::snprintf(message + length, sizeof message - length, " of %lld %s beyond the largest double, returned as Inf",
                  static_cast<long long>(n), count > 1 ? "are" : "is");
    char identifier[64];
    std::snprintf(identifier, sizeof identifier, "%s:overflow", plugin::name);
    host::warn(identifier, message);
}

}  // namespace

const char* const plugin::name = table::cyclemult.name;
const int plugin::output_limit = table::cyclemult.output_limit;

void plugin::build_outputs(const Inputs& inputs, int requested, host::RawArray* outputs[]) {
    const Problem problem(inputs, table::cyclemult);
    const Mesh& mesh = problem.mesh();
    const double period = problem.period();
    const std::int64_t n = mesh.n;

    // "cjac" at every collocation point, interval by interval (or once per
    // batch of intervals); each block is condensed as soon as its points
    // are in.
    CondensedCycle cycle(mesh);
    {
        SystemCalls functions(problem.calls(), n, false, ParameterDerivative::none);
        walk_jacobians(mesh, functions, problem.options().batch, problem.options().batch_bytes,
                       [&](std::int64_t i, const double* jacobians) { cycle.condense(i, jacobians, period); });
    }

    host::OwnedArray multipliers = host::OwnedArray::complex_column(n);
    {
        const host::Scratch<double> decades(n);
        cycle.multipliers(multipliers.doubles(), multipliers.imaginary(), decades.data());
        warn_of_overflow(multipliers.doubles(), multipliers.imaginary(), decades.data(), n);
    }
    host::OwnedArray monodromy;
    if (requested > 1) {
        monodromy = host::OwnedArray::matrix(n, n);
        cycle.monodromy(monodromy.doubles());
    }
    outputs[0] = multipliers.release();
    if (requested > 1) outputs[1] = monodromy.release();
}

host::RawArray* plugin::build(const Inputs& inputs) {
    host::RawArray* outputs[1] = {nullptr};
    build_outputs(inputs, 1, outputs);
    return outputs[0];
}

}  // namespace colljac
