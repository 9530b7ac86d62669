/*
 * Builds the matrix of one plug-in a second way, entry by entry from the equations, and predicts
 * the host calls that go with it. The path starts in reference_dense, which fixes the period,
 * walks the mesh to collect the host's values at each collocation point, and then places blocks,
 * boundary rows, border rows and border columns into a Dense table that compress turns into column
 * form. Placement order does not matter, but filling a position twice throws, so the pieces must
 * not overlap. expected_calls and cycle_residual stand beside this path: they share the
 * collocation states with it and must keep the same call order and row layout.
 */
#include "reference/reference.h"

#include <cmath>
#include <stdexcept>

namespace colljac_test {

// A const object at namespace scope is normally private to its source file; the extern
// declarations in the header make these three visible to other files.
const char* const system_ref_name = "system_ref";
const char* const jacobian_ref_name = "jacobian_ref";
const char* const param_jacobian_ref_name = "param_jacobian_ref";

// ---- the dense table ----------------------------------------------------------

Dense::Dense(std::size_t rows, std::size_t columns) : rows_(rows), columns_(columns), cells_(rows * columns) {}

// Cells are stored by columns, so a row past the end would land in the next column; the range
// check has to come before the index is formed. The second check catches two pieces of a layout
// that claim the same position.
Dense::Cell& Dense::cell(std::size_t row, std::size_t column) {
    if (row >= rows_ || column >= columns_) throw std::out_of_range("reference: position outside the matrix");
    Cell& c = cells_[column * rows_ + row];
    if (c.candidate) throw std::logic_error("reference: position filled twice");
    return c;
}

// A zero still marks the position as a candidate, so it counts towards the capacity even though
// compress leaves it out.
void Dense::computed(std::size_t row, std::size_t column, double value) {
    Cell& c = cell(row, column);
    c.candidate = true;
    c.value = value;
}

void Dense::structural(std::size_t row, std::size_t column, double value) {
    Cell& c = cell(row, column);
    c.candidate = true;
    c.structural = true;
    c.value = value;
}

bool Dense::candidate(std::size_t row, std::size_t column) const { return cells_[column * rows_ + row].candidate; }

double Dense::value(std::size_t row, std::size_t column) const {
    const Cell& c = cells_[column * rows_ + row];
    return c.candidate ? c.value : 0.0;
}

// Rows are visited in ascending order, so the row indices within a column are sorted. Example with
// two rows and two columns: computed 3 at (0,0), computed 0 at (1,0) and structural 0 at (1,1)
// give candidates 3, p = 0, 1, 2, i = 0, 1 and x = 3, 0.
Compressed Dense::compress() const {
    Compressed out;
    out.rows = rows_;
    out.columns = columns_;
    out.p.push_back(0);
    for (std::size_t column = 0; column < columns_; ++column) {
        for (std::size_t row = 0; row < rows_; ++row) {
            const Cell& c = cells_[column * rows_ + row];
            if (!c.candidate) continue;
            // Counted before the zero test, so the total depends on the layout and not on the
            // values.
            ++out.candidates;
            if (!c.structural && c.value == 0.0) continue;  // +0 and -0; NaN stays
            out.i.push_back(static_cast<std::int64_t>(row));
            out.x.push_back(c.value);
        }
        // Pushed for an empty column too, which then repeats the previous start; p needs one more
        // entry than there are columns.
        out.p.push_back(static_cast<std::int64_t>(out.i.size()));
    }
    return out;
}

// ---- pieces shared by the plug-ins ---------------------------------------------

namespace {

bool uses_period_rule(Kind kind) { return kind == Kind::cyclemat || kind == Kind::branchmat; }
bool calls_feval(Kind kind) {
    return kind == Kind::cyclemat || kind == Kind::cyclemat_wide || kind == Kind::foldmat ||
           kind == Kind::branchmat_full;
}

// What the host returns at one collocation point.
struct Point {
    std::vector<double> x;   // interpolated state
    // Stays empty for the kinds that calls_feval rejects, so only their counterparts may use
    // period_column_value.
    std::vector<double> f;   // "feval"
    // Stored by columns: J[k * n + l] belongs to component l of the field and component k of the
    // state.
    std::vector<double> J;   // "cjac"
    // One column of n values per parameter; empty for kinds that ask for no parameter Jacobian.
    std::vector<double> Jp;  // "cjacp" (active parameters) or "cjacbr" (branch parameters)
};

// Index of the "feval" call at collocation point (i, c): foldmat makes its
// N*(m+1) mesh-point calls first.
int feval_call(const Problem& pr, Kind kind, int i, int c) {
    // With N = 2 and m = 3, foldmat's mesh points take calls 0 to 7, and collocation point (1, 2)
    // is call 8 + 3 + 2 = 13.
    const int before = kind == Kind::foldmat ? pr.N * (pr.m + 1) : 0;
    return before + i * pr.m + c;
}

// The collocation points of one walk over the mesh (torusmat walks twice).
std::vector<Point> walk(const Problem& pr, Kind kind, const HostModel& host, int copy) {
    std::vector<Point> points;
    const std::vector<double> active = active_column(pr);
    const std::vector<double> branch = branch_column(pr);
    for (int i = 0; i < pr.N; ++i)
        for (int c = 0; c < pr.m; ++c) {
            Point point;
            point.x = collocation_state(pr, pr.state, i, c);
            if (calls_feval(kind)) point.f = host.feval(feval_call(pr, kind, i, c), point.x, pr.params);
            // The second walk continues the numbering: with N = 2 and m = 3, copy 1 starts at call
            // 6. The other calls need no such shift because torusmat, the one kind walked twice,
            // does not make them.
            point.J = host.cjac(copy * pr.N * pr.m + i * pr.m + c, point.x, pr.params);
            if (kind == Kind::cyclemat || kind == Kind::cyclemat_wide)
                point.Jp = host.parameter_jacobian("cjacp", i * pr.m + c, point.x, pr.params, active);
            if (kind == Kind::branchmat_full)
                point.Jp = host.parameter_jacobian("cjacbr", i * pr.m + c, point.x, pr.params, branch);
            points.push_back(std::move(point));
        }
    return points;
}

// B_i(r, q) = S(r, q) - W(r, q) T with S = basis_derivatives(r, q) / h_i and
// W = basis_values(j, c) * J_c(l, k).
double block(const Problem& pr, const Point& point, int i, int r, int q, double T) {
    const int n = pr.n, m = pr.m;
    // A row index packs collocation point and component, a column index mesh point and component.
    // With n = 2, row 5 is point c = 2, component l = 1.
    const int c = r / n, l = r % n, j = q / n, k = q % n;
    // Dividing here, before the subtraction, is part of the fixed rounding order; rearranging the
    // formula could change the last bit.
    const double S = pr.basis_derivatives[static_cast<std::size_t>(q) * m * n + r] / pr.widths[i];
    const double W = pr.basis_values[c * (m + 1) + j] * point.J[k * n + l];
    return S - W * T;
}

// Interval blocks of one copy of the mesh, shifted by `offset` rows and columns.
void place_blocks(Dense& d, const Problem& pr, const std::vector<Point>& points, double T, int offset) {
    const int n = pr.n, m = pr.m;
    for (int i = 0; i < pr.N; ++i)
        for (int q = 0; q < (m + 1) * n; ++q)
            for (int r = 0; r < m * n; ++r) {
                const Point& point = points[i * m + r / n];
                // Neighbouring intervals share the n columns of their common mesh point but no
                // rows, so nothing is filled twice. With m = 3 and n = 2, interval 0 takes rows 0
                // to 5 and columns 0 to 7, interval 1 rows 6 to 11 and columns 6 to 13.
                d.computed(offset + i * m * n + r, offset + i * m * n + q, block(pr, point, i, r, q, T));
            }
}

// Rows R ... G-1: +1 at the first mesh point, `last` at the last.
void place_boundary(Dense& d, const Problem& pr, double last) {
    // Without intervals the first mesh point is also the last, and the second entry would hit a
    // filled position and throw.
    if (pr.N == 0) return;
    const int R = pr.R();
    for (int k = 0; k < pr.n; ++k) {
        d.structural(R + k, k, 1.0);
        d.structural(R + k, R + k, last);
    }
}

// The integral of reference . x over the mesh with the mesh-point weights:
// entry g sums (h_i * reference[g]) * phase_weights[q] over the intervals that
// own column g, in ascending i.
std::vector<double> weighted_row(const Problem& pr, const std::vector<double>& reference) {
    std::vector<double> row(pr.G(), 0.0);
    const int n = pr.n, m = pr.m;
    for (int i = 0; i < pr.N; ++i)
        for (int q = 0; q < (m + 1) * n; ++q) {
            const int g = i * m * n + q;
            // A mesh point between two intervals gets a share from both. With m = 3 and n = 2,
            // column 6 is q = 6 of interval 0 and then q = 0 of interval 1; the ascending order
            // fixes the rounding of the sum.
            row[g] = (pr.widths[i] * reference[g]) * pr.phase_weights[q] + row[g];
        }
    return row;
}

// foldmat's phase row: the vector field at the stored mesh points, weighted.
std::vector<double> field_row(const Problem& pr, const HostModel& host) {
    std::vector<double> row(pr.G(), 0.0);
    const int n = pr.n, m = pr.m;
    for (int i = 0; i < pr.N; ++i)
        for (int j = 0; j <= m; ++j) {
            const int point = i * m + j;
            const std::vector<double> x(pr.state.begin() + point * n, pr.state.begin() + point * n + n);
            // Calls are numbered per interval, so a shared mesh point is asked for twice. With m =
            // 3, point 3 is call 3 as the end of interval 0 and call 4 as the start of interval 1.
            const std::vector<double> f = host.feval(i * (m + 1) + j, x, pr.params);
            for (int k = 0; k < n; ++k) {
                const int g = point * n + k;
                // The field value is multiplied by the width first and by the weight second, which
                // keeps the rounding order fixed.
                row[g] = (f[k] * pr.widths[i]) * pr.phase_weights[j * n + k] + row[g];
            }
        }
    return row;
}

// Row `row` of every state column: `values`[g], always kept.
void place_row(Dense& d, const Problem& pr, int row, const std::vector<double>& values, int columns) {
    if (pr.N == 0) return;
    for (int g = 0; g < columns; ++g) d.structural(row, g, values[g]);
}

// A trailing column over the collocation rows: value(point, l) for row
// i*m*n + c*n + l, dropped where it compares equal to zero.
template <class Value>
void place_collocation_column(Dense& d, const Problem& pr, const std::vector<Point>& points, int column,
                              Value value) {
    for (int i = 0; i < pr.N; ++i)
        for (int c = 0; c < pr.m; ++c)
            for (int l = 0; l < pr.n; ++l) {
                const int t = (i * pr.m + c) * pr.n + l;
                d.computed(t, column, value(points[i * pr.m + c], l));
            }
}

// The strided bordering column of flipmat and branchmat.
void place_strided_column(Dense& d, const Problem& pr, const std::vector<double>& values, int column) {
    const int stride = pr.stride();
    const int mn = pr.m * pr.n;
    // Rows advance by m*n per interval but the source advances by the stride, so whatever lies
    // between the first m*n values and the next stride is not read.
    for (int i = 0; i < pr.N; ++i)
        for (int r = 0; r < mn; ++r) d.computed(i * mn + r, column, values[static_cast<std::size_t>(i) * stride + r]);
    // The boundary part is structural: a zero here is kept, while a zero in the collocation rows
    // above is dropped.
    for (int k = 0; k < pr.n; ++k)
        d.structural(pr.R() + k, column, values[static_cast<std::size_t>(pr.N) * stride + k]);
}

// The collocation equation contains -T * f, so its derivative with respect to T is -f.
double period_column_value(const Point& point, int l) { return -point.f[l]; }

}  // namespace

double period(const Problem& pr, Kind kind) {
    // Only cyclemat and branchmat switch to the stored period, and only when the number of active
    // parameters is not one.
    if (uses_period_rule(kind) && pr.a() != 1) return pr.stored_period;
    return pr.period_value;
}

std::vector<double> active_column(const Problem& pr) {
    std::vector<double> column;
    for (double v : pr.active_params) column.push_back(static_cast<double>(truncate(v)));
    return column;
}

std::vector<double> branch_column(const Problem& pr) {
    std::vector<double> column;
    for (double v : pr.branch_params) column.push_back(static_cast<double>(truncate(v)));
    return column;
}

std::vector<double> collocation_state(const Problem& pr, const std::vector<double>& x, int i, int c) {
    const int n = pr.n, m = pr.m;
    std::vector<double> state(n);
    for (int k = 0; k < n; ++k) {
        double sum = 0.0;
        // The last term, j = m, reads the mesh point that the next interval starts with.
        for (int j = 0; j <= m; ++j) sum = sum + x[(i * m + j) * n + k] * pr.basis_values[c * (m + 1) + j];
        state[k] = sum;
    }
    return state;
}

Dense reference_dense(const Problem& pr, Kind kind, const HostModel& host) {
    const int G = pr.G(), R = pr.R(), n = pr.n, a = pr.a();
    const double T = period(pr, kind);
    const std::vector<Point> points = walk(pr, kind, host, 0);
    // The derivative of -T * f with respect to parameter q. The inner lambda copies T, q and n_
    // because it is used after this call has returned.
    auto parameter_value = [T](int q, int n_) {
        return [T, q, n_](const Point& point, int l) { return point.Jp[q * n_ + l] * -T; };
    };

    switch (kind) {
        case Kind::cyclemat:
        case Kind::cyclemat_wide: {
            const bool wide = kind == Kind::cyclemat_wide;
            // The narrow form has a period column only for a single active parameter: a = 1 gives
            // G + 2 columns, and so does a = 2, with two parameter columns and no period. The wide
            // form with a = 2 has G + 3.
            const int columns = wide ? G + 1 + a : (a == 1 ? G + 2 : G + a);
            Dense d(G + 1, columns);
            place_blocks(d, pr, points, T, 0);
            place_boundary(d, pr, -1.0);
            place_row(d, pr, G, weighted_row(pr, pr.ref_derivative), G);
            const bool period_column = wide || a == 1;
            if (period_column) place_collocation_column(d, pr, points, G, period_column_value);
            const int first = period_column ? G + 1 : G;
            for (int q = 0; q < a; ++q) place_collocation_column(d, pr, points, first + q, parameter_value(q, n));
            return d;
        }
        case Kind::foldmat: {
            Dense d(G + 2, G + 2);
            // These are the host's first calls although the walk above has already run; the index
            // passed with each call sets its place, not the order here.
            const std::vector<double> phase = field_row(pr, host);
            place_blocks(d, pr, points, T, 0);
            place_boundary(d, pr, -1.0);
            place_row(d, pr, G, phase, G);
            place_row(d, pr, G + 1, pr.fold_border_row, G);
            place_collocation_column(d, pr, points, G, period_column_value);
            d.structural(G + 1, G, pr.fold_border_row[G]);
            // Stops at row G, so the bottom right corner is not a candidate.
            for (int t = 0; t <= G; ++t) d.structural(t, G + 1, pr.fold_border_column[t]);
            return d;
        }
        case Kind::flipmat: {
            Dense d(G + 1, G + 1);
            place_blocks(d, pr, points, T, 0);
            // The sign is the opposite of the other kinds: the boundary rows add the first and
            // last mesh points instead of subtracting them.
            place_boundary(d, pr, +1.0);
            place_row(d, pr, G, weighted_row(pr, pr.flip_border_ref), G);
            place_strided_column(d, pr, pr.flip_border_column, G);
            return d;
        }
        case Kind::branchmat: {
            Dense d(G + 1, G + 1);
            place_blocks(d, pr, points, T, 0);
            place_boundary(d, pr, -1.0);
            place_row(d, pr, G, pr.branch_border_row, G);
            place_strided_column(d, pr, pr.branch_border_column, G);
            return d;
        }
        case Kind::torusmat: {
            // Two copies of the mesh share one mesh point: 2R collocation rows, n boundary rows
            // and two border rows. As G = R + n, this adds up to G + R + 2.
            const int order = G + R + 2;
            Dense d(order, order);
            place_blocks(d, pr, points, T, 0);
            // The shift by R makes the first mesh point of this copy coincide with the last of the
            // first copy; the rows stay apart.
            place_blocks(d, pr, walk(pr, kind, host, 1), T, R);
            // With no intervals the three entries of a row would fall on one position.
            if (pr.N > 0) {
                const double kappa = pr.torus_coefficient;
                for (int k = 0; k < n; ++k) {
                    d.structural(2 * R + k, k, 1.0);
                    d.structural(2 * R + k, R + k, -(kappa + kappa));
                    d.structural(2 * R + k, 2 * R + k, 1.0);
                }
            }
            place_row(d, pr, G + R, pr.torus_border_row, G + R);
            place_row(d, pr, G + R + 1, pr.torus_border_row2, G + R);
            // The border columns end above the border rows, which leaves the 2 by 2 corner without
            // candidates.
            for (int t = 0; t < G + R; ++t) {
                d.structural(t, G + R, pr.torus_border_column[t]);
                d.structural(t, G + R + 1, pr.torus_border_column2[t]);
            }
            return d;
        }
        case Kind::branchmat_full: {
            Dense d(G + 3, G + 3);
            place_blocks(d, pr, points, T, 0);
            place_boundary(d, pr, -1.0);
            place_row(d, pr, G, weighted_row(pr, pr.ref_derivative), G);
            place_row(d, pr, G + 1, pr.branch_border_row, G);
            place_row(d, pr, G + 2, pr.branch_border_row2, G);
            place_collocation_column(d, pr, points, G, period_column_value);
            place_collocation_column(d, pr, points, G + 1, parameter_value(0, n));
            // The two branch border rows continue into the period and parameter columns; the phase
            // row G has no entries there.
            for (int column = G; column <= G + 1; ++column) {
                d.structural(G + 1, column, pr.branch_border_row[column]);
                d.structural(G + 2, column, pr.branch_border_row2[column]);
            }
            for (int t = 0; t <= G; ++t) d.structural(t, G + 2, pr.branch_border_column[t]);
            return d;
        }
    }
    throw std::logic_error("reference: unknown plug-in");
}

Compressed reference(const Problem& pr, Kind kind, const HostModel& host) {
    return reference_dense(pr, kind, host).compress();
}

// ---- host calls ------------------------------------------------------------------

std::vector<ExpectedCall> expected_calls(const Problem& pr, Kind kind) {
    auto opaque = [](const char* name) {
        ExpectedArg arg;
        arg.opaque = true;
        arg.name = name;
        return arg;
    };
    auto numbers = [](std::vector<double> values) {
        ExpectedArg arg;
        arg.values = std::move(values);
        return arg;
    };
    auto feval = [&](const std::vector<double>& x) {
        // The field function gets each parameter as an argument of its own after the state, while
        // the Jacobian calls below get them all as one vector.
        ExpectedCall call{"feval", {opaque(system_ref_name), numbers({0.0}), numbers(x)}};
        for (double p : pr.params) call.args.push_back(numbers({p}));
        return call;
    };
    auto jacobian = [&](const char* function, const char* reference, const std::vector<double>& x) {
        return ExpectedCall{function,
                            {opaque(system_ref_name), opaque(reference), numbers(x), numbers(pr.params),
                             numbers(active_column(pr))}};
    };

    std::vector<ExpectedCall> calls;
    const int n = pr.n, m = pr.m;
    // All of foldmat's mesh-point calls come before its first collocation point, in step with
    // feval_call.
    if (kind == Kind::foldmat)
        for (int i = 0; i < pr.N; ++i)
            for (int j = 0; j <= m; ++j) {
                const int point = i * m + j;
                calls.push_back(feval(std::vector<double>(pr.state.begin() + point * n,
                                                          pr.state.begin() + point * n + n)));
            }
    // The second walk repeats the same states, so torusmat's calls come in two identical runs.
    const int walks = kind == Kind::torusmat ? 2 : 1;
    for (int w = 0; w < walks; ++w)
        for (int i = 0; i < pr.N; ++i)
            for (int c = 0; c < m; ++c) {
                const std::vector<double> x = collocation_state(pr, pr.state, i, c);
                if (calls_feval(kind)) calls.push_back(feval(x));
                calls.push_back(jacobian("cjac", jacobian_ref_name, x));
                if (kind == Kind::cyclemat || kind == Kind::cyclemat_wide)
                    calls.push_back(jacobian("cjacp", param_jacobian_ref_name, x));
                if (kind == Kind::branchmat_full) {
                    ExpectedCall call = jacobian("cjacbr", param_jacobian_ref_name, x);
                    // The branch parameters are a sixth argument, after the active ones that each
                    // Jacobian call receives.
                    call.args.push_back(numbers(branch_column(pr)));
                    calls.push_back(std::move(call));
                }
            }
    return calls;
}

// ---- the cycle system ---------------------------------------------------------------

std::vector<double> cycle_residual(const Problem& pr, const System& system, const std::vector<double>& x, double T,
                                   const std::vector<double>& p) {
    const int n = pr.n, m = pr.m, R = pr.R(), G = pr.G();
    std::vector<double> residual(G + 1, 0.0);
    for (int i = 0; i < pr.N; ++i)
        for (int c = 0; c < m; ++c) {
            const std::vector<double> f = system.field(collocation_state(pr, x, i, c), p);
            for (int l = 0; l < n; ++l) {
                const int r = c * n + l;
                double derivative = 0.0;
                for (int q = 0; q < (m + 1) * n; ++q)
                    derivative += pr.basis_derivatives[static_cast<std::size_t>(q) * m * n + r] / pr.widths[i] *
                                  x[i * m * n + q];
                // Differentiating this by x gives the S - W * T of block, by T the period column
                // and by p the parameter columns.
                residual[i * m * n + r] = derivative - T * f[l];
            }
        }
    // Matches the +1 and -1 that place_boundary writes for the periodic kinds.
    for (int k = 0; k < n; ++k) residual[R + k] = x[k] - x[R + k];
    double phase = 0.0;
    for (int i = 0; i < pr.N; ++i)
        for (int q = 0; q < (m + 1) * n; ++q) {
            const int g = i * m * n + q;
            // Linear in x with the coefficients of weighted_row, but the terms are summed in
            // another order, so the two agree only up to rounding.
            phase += pr.widths[i] * pr.ref_derivative[g] * pr.phase_weights[q] * x[g];
        }
    residual[G] = phase;
    return residual;
}

}  // namespace colljac_test
