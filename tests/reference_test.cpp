// Checks of the test fixture and of the reference on their own, without any
// plug-in: if these fail, every comparison against the reference is void.
#include "reference/reference.h"
#include "support/collocation.h"
#include "support/fd.h"
#include "support/mathematics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace colljac_test {
namespace {

// Computes the same quantities in two independent ways and compares them. Gauss points, basis
// matrices and mesh weights are held against closed-form polynomials. The sparse matrices of
// reference() are expanded with to_dense() and held against finite differences of the same host's
// system, or their candidates are counted by a formula. The rotation test hands reference_matrix
// as a callback to helpers that reduce a matrix to one number. The tests share no state: problems
// and hosts are built where they are used.
TEST(Collocation, GaussPointsAreTheRootsOfTheShiftedLegendrePolynomial) {
    // Known values for m = 2 and 3.
    const std::vector<double> two = gauss_points(2);
    // The Legendre roots on [-1, 1] are ±1/sqrt(3); (1 + t) / 2 maps them to 0.5 ± sqrt(3)/6,
    // about 0.2113 and 0.7887.
    EXPECT_NEAR(two[0], 0.5 - std::sqrt(3.0) / 6.0, 1e-15);
    EXPECT_NEAR(two[1], 0.5 + std::sqrt(3.0) / 6.0, 1e-15);
    const std::vector<double> three = gauss_points(3);
    // Here the roots are 0 and ±sqrt(3/5). Halving gives sqrt(0.15), so the outer points are about
    // 0.1127 and 0.8873.
    EXPECT_NEAR(three[0], 0.5 - std::sqrt(0.15), 1e-15);
    EXPECT_NEAR(three[1], 0.5, 1e-15);
    EXPECT_NEAR(three[2], 0.5 + std::sqrt(0.15), 1e-15);
    EXPECT_NEAR(gauss_points(1)[0], 0.5, 1e-16);
}

TEST(Collocation, BasisReproducesPolynomialsUpToDegreeM) {
    // Interpolation on m + 1 nodes is exact up to degree m, so only rounding separates the two
    // sides for a polynomial of that degree.
    for (int m : {1, 2, 3, 4, 6}) {
        const int n = 2;
        const Discretisation d = discretisation(n, m);
        const std::vector<double> nodes = mesh_points(m);
        const std::vector<double> tau = gauss_points(m);
        // p(s) = sum_e (e + 1) s^e, degree m, and its derivative.
        auto p = [m](double s) {
            // For m = 2 this is 1 + 2s + 3s^2. pow(0, 0) is 1, so p(0) is 1 as well.
            double v = 0.0;
            for (int e = 0; e <= m; ++e) v += (e + 1) * std::pow(s, e);
            return v;
        };
        auto dp = [m](double s) {
            double v = 0.0;
            for (int e = 1; e <= m; ++e) v += (e + 1) * e * std::pow(s, e - 1);
            return v;
        };
        for (int c = 0; c < m; ++c) {
            double value = 0.0;
            // The values are stored by collocation point, m + 1 nodes in a row: with m = 2, point
            // 1 and node 2 are at index 5.
            for (int j = 0; j <= m; ++j) value += d.basis_values[c * (m + 1) + j] * p(nodes[j]);
            EXPECT_NEAR(value, p(tau[c]), 1e-12) << "m=" << m << " c=" << c;
            // Derivative through the (m n) x ((m+1) n) matrix, coordinate k = 1 only.
            const int rows = m * n;
            // The derivative matrix is column-major, so column j n + 1 belongs to coordinate 1 of
            // node j. Coordinates must not mix: row l = 1 carries p', row l = 0 must give 0.
            for (int l = 0; l < n; ++l) {
                double derivative = 0.0;
                for (int j = 0; j <= m; ++j)
                    derivative += d.basis_derivatives[static_cast<std::size_t>(j * n + 1) * rows + c * n + l] *
                                  p(nodes[j]);
                EXPECT_NEAR(derivative, l == 1 ? dp(tau[c]) : 0.0, 1e-10) << "m=" << m << " c=" << c;
            }
        }
        // The mesh weights integrate p exactly.
        double integral = 0.0;
        // The weights hold n entries per node; coordinate 0 of each node is read.
        for (int j = 0; j <= m; ++j) integral += d.phase_weights[j * n] * p(nodes[j]);
        double exact = 0.0;
        // The integral of (e + 1) s^e over [0, 1] is 1, so the sum is m + 1, for example 3 for m =
        // 2.
        for (int e = 0; e <= m; ++e) exact += 1.0;  // (e+1)/(e+1)
        EXPECT_NEAR(integral, exact, 1e-12) << "m=" << m;
    }
}

TEST(Fixture, MeshIsNonUniformAndCoversTheUnitInterval) {
    const Problem pr = make_problem({1, 5, 2, 1, 4});
    double total = 0.0;
    for (double h : pr.widths) total += h;
    EXPECT_NEAR(total, 1.0, 1e-15);
    // With equal widths, a width taken from the wrong interval would change nothing and go
    // unnoticed.
    EXPECT_NE(pr.widths[0], pr.widths[1]);
    // n = 1, N = 5 and m = 2 give 5 * 2 + 1 = 11.
    EXPECT_EQ(pr.P(), 11);
    EXPECT_EQ(pr.G(), 11);
}

TEST(Reference, CompressionSkipsSignedZerosOfComputedValuesOnly) {
    Dense d(3, 2);
    // Both zeros compare equal to 0 and are dropped, while NaN compares unequal and stays, so
    // column 0 keeps row 2 alone.
    d.computed(0, 0, 0.0);
    d.computed(1, 0, -0.0);
    d.computed(2, 0, std::nan(""));
    d.structural(0, 1, 0.0);
    d.structural(2, 1, -0.0);
    const Compressed c = d.compress();
    // Candidates are counted before zeros are dropped: three computed and two structural, of which
    // 1 + 2 = 3 are stored.
    EXPECT_EQ(c.candidates, 5u);
    ASSERT_EQ(c.p, (std::vector<std::int64_t>{0, 1, 3}));
    EXPECT_EQ(c.i, (std::vector<std::int64_t>{2, 0, 2}));
    EXPECT_TRUE(std::isnan(c.x[0]));
    // -0.0 == 0.0 holds, so the sign bit is what shows that the structural value was kept
    // unchanged.
    EXPECT_TRUE(std::signbit(c.x[2]));
}

// The reference's cycle Jacobian is the derivative of the cycle system.
TEST(Reference, CycleJacobianAgreesWithFiniteDifferences) {
    for (int a : {0, 1, 2}) {
        const Problem pr = make_problem({2, 3, 2, a, 4}, 11);
        HostModel host(nonlinear_system());
        const DenseMatrix d = to_dense(reference(pr, Kind::cyclemat, host));
        // Both sides use the same system, so a difference comes from how the derivative is formed
        // and not from the field.
        const DenseMatrix numeric = cycle_fd(pr, host.system(), Kind::cyclemat);
        EXPECT_LT(max_difference(d, numeric), 1e-6) << "a=" << a;
    }
}

TEST(Reference, CandidatesOfTheCycleMatrixAreTheBlocksAndTheStructuralEntries) {
    for (int a : {0, 1, 2})
        for (int N : {0, 1, 3}) {
            const Problem pr = make_problem({2, N, 3, a, 4});
            HostModel host(nonlinear_system());
            const Compressed c = reference(pr, Kind::cyclemat, host);
            const std::uint64_t n = pr.n, m = pr.m, G = pr.G(), R = pr.R();
            // One active parameter counts like two: a = 0, 1, 2 give 0, 2 R and 2 R.
            const std::uint64_t trailing = (a == 1 ? 2 : a) * R;
            // Each interval has m (m + 1) blocks of n × n: N = 1, m = 3, n = 2 give 48 candidates,
            // and 2 n adds 4. Without intervals nothing at all is counted, not even the border
            // terms.
            const std::uint64_t expected = N == 0 ? 0 : N * m * (m + 1) * n * n + 2 * n + G + trailing;
            EXPECT_EQ(c.candidates, expected) << "a=" << a << " N=" << N;
        }
}

TEST(Reference, WideAndFullBranchColumnsAgreeWithFiniteDifferences) {
    for (Kind kind : {Kind::cyclemat_wide, Kind::branchmat_full})
        for (int a : {0, 1, 2}) {
            const Problem pr = make_problem({3, 2, 3, a, 4}, 12);
            HostModel host(nonlinear_system());
            EXPECT_LT(max_difference(to_dense(reference(pr, kind, host)), cycle_fd(pr, host.system(), kind)), 1e-6)
                << name(kind) << " a=" << a;
        }
}

// Has the shape of callback the condition helpers take. The host lives until the dense copy has
// been made, so the returned matrix does not depend on it.
DenseMatrix reference_matrix(const Problem& pr, Kind kind) {
    HostModel host(rotation_system());
    return to_dense(reference(pr, kind, host));
}

TEST(Reference, RotationFieldShowsFlipTorusAndFoldConditions) {
    const double pi = std::acos(-1.0);
    // A half turn maps a state to its negative, which is the flip condition. The quarter turn is
    // the counter-check: a helper that returned 0 for every angle would fail there.
    EXPECT_LT(flip_state_part(reference_matrix, pi), 1e-9);
    EXPECT_GT(flip_state_part(reference_matrix, pi / 2), 1e-4);
    // The torus condition needs the cosine that belongs to the angle, about 0.2675 for 1.3.
    // Shifting it by 0.5 must leave a visible remainder.
    EXPECT_LT(torus_state_part(reference_matrix, 1.3, std::cos(1.3)), 1e-9);
    EXPECT_GT(torus_state_part(reference_matrix, 1.3, std::cos(1.3) + 0.5), 1e-4);
    // The expected integral is 1.7 squared, 2.89.
    EXPECT_NEAR(fold_phase_integral(reference_matrix, 1.7), 1.7 * 1.7, 1e-6);
}

}  // namespace
}  // namespace colljac_test
