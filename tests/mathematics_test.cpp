// The bordered matrices on the rotation field, whose monodromy is known:
// each is singular exactly where its bifurcation condition holds.
#include "support/host.h"
#include "support/mathematics.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cmath>

namespace colljac_test {
namespace {

DenseMatrix plugin_matrix(const Problem& pr, Kind kind) {
    HostModel host(rotation_system());
    HostFunctions functions(host);
    const Outcome o = run(kind, Call(pr, kind));
    if (!o.matrix) {
        ADD_FAILURE() << name(kind) << " returned no matrix: " << o.error_id << ": " << o.error_message;
        return DenseMatrix(1, 1, std::nan(""));
    }
    const standin::Sparse& s = *o.matrix;
    return to_dense(s.rows, s.columns, s.p, s.i, s.x);
}

const double pi = std::acos(-1.0);

// Anti-periodic boundary rows: x(0) + x(T) = 0 has a solution when the
// monodromy has the multiplier -1, a half turn.
TEST(Mathematics, FlipStatePartIsSingularAtAHalfTurnOnly) {
    COLLJAC_REQUIRE_BUILT(Kind::flipmat);
    EXPECT_LT(flip_state_part(plugin_matrix, pi), 1e-9);
    EXPECT_GT(flip_state_part(plugin_matrix, pi / 2), 1e-4);
}

// v(0) - 2 kappa v(T) + v(2T) = 0 has a solution when the multipliers
// exp(+-i w T) solve l^2 - 2 kappa l + 1 = 0, that is kappa = cos(w T).
TEST(Mathematics, TorusStatePartIsSingularWhereKappaIsTheCosineOfTheTurn) {
    COLLJAC_REQUIRE_BUILT(Kind::torusmat);
    EXPECT_LT(torus_state_part(plugin_matrix, 1.3, std::cos(1.3)), 1e-9);
    EXPECT_GT(torus_state_part(plugin_matrix, 1.3, std::cos(1.3) + 0.5), 1e-4);
    EXPECT_GT(torus_state_part(plugin_matrix, 1.3, std::cos(1.3) - 0.5), 1e-4);
}

// foldmat's phase row holds the weighted vector field at the mesh points:
// applied to that field it integrates |f|^2 = w^2 over the unit interval.
TEST(Mathematics, FoldPhaseRowIntegratesTheVectorField) {
    COLLJAC_REQUIRE_BUILT(Kind::foldmat);
    for (double w : {0.5, 1.7}) EXPECT_NEAR(fold_phase_integral(plugin_matrix, w), w * w, 1e-6);
}

}  // namespace
}  // namespace colljac_test
