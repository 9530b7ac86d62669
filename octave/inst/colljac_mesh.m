## -*- texinfo -*-
## @deftypefn  {} {@var{record} =} colljac_mesh (@var{n}, @var{N}, @var{m})
## @deftypefnx {} {@var{record} =} colljac_mesh (@dots{}, @var{name}, @var{value}, @dots{})
## @deftypefnx {} {[@var{record}, @var{mesh}] =} colljac_mesh (@dots{})
## Problem record for the colljac plug-ins: the collocation data of @var{N}
## mesh intervals with @var{m} collocation points each, for a system of
## dimension @var{n}.
##
## The cycle is parametrised over the unit interval of normalised time. On
## every mesh interval the state is the polynomial of degree @var{m} through
## @var{m}+1 equidistant mesh points, and the equations are imposed at the
## @var{m} Gauss-Legendre points. Neighbouring intervals share their end
## point, so there are P = N*m + 1 mesh points and G = P*n state unknowns;
## coordinate k of mesh point j (both 0-based) is element j*n + k + 1 of the
## state vector, that is @code{state = X(:)} for an n-by-P array @var{X}.
##
## The plug-ins read the record by field position: field k (0-based) is the
## (k+1)-th field of the structure. The fields, by 0-based position:
##
## @multitable @columnfractions 0.08 0.3 0.62
## @item 10 @tab dim @tab n
## @item 11 @tab active_params @tab numbers (1-based) of the active parameters
## @item 13 @tab mesh_intervals @tab N
## @item 14 @tab colloc_points @tab m
## @item 17 @tab time_points @tab P
## @item 18 @tab coord_count @tab G
## @item 24 @tab interval_widths @tab h, N widths summing to 1
## @item 25 @tab ref_derivative @tab G values: derivative of the reference cycle at the mesh points (phase row)
## @item 29 @tab basis_values @tab (m+1)-by-m: L_j at Gauss point c
## @item 31 @tab stored_period @tab the period when a is not 1
## @item 34 @tab border_stride @tab stride of the flip / branch bordering columns (m*n)
## @item 39 @tab basis_derivatives @tab (m*n)-by-((m+1)*n): L_j' at Gauss point c, per coordinate
## @item 41 @tab phase_weights @tab (m+1)*n quadrature weights of the mesh points
## @item 42, 43 @tab flip_border_column, flip_border_ref @tab flipmat
## @item 57, 58, 59 @tab branch_border_column, branch_border_row, branch_border_row2 @tab branchmat, branchmat_full
## @item 60, 61 @tab fold_border_row, fold_border_column @tab foldmat
## @item 65 to 68 @tab torus_border_column, torus_border_column2, torus_border_row, torus_border_row2 @tab torusmat
## @item 86 @tab branch_params @tab branchmat_full
## @end multitable
##
## The other positions hold empty placeholders. The bordering vectors are
## set to zeros of the lengths the plug-ins read (branch_border_column G+1,
## branch_border_row and branch_border_row2 G+2, fold vectors G+1, torus
## vectors G+R with R = N*m*n, flip vectors G); replace them with the
## problem's own.
##
## Options:
## @table @code
## @item "widths"
## the N interval widths (default: uniform, 1/N each).
## @item "active_params"
## the active parameter numbers (default: 1).
## @item "stored_period"
## default 1.
## @item "branch_params"
## default 1.
## @end table
##
## The second output describes the mesh: @code{t} (P-by-1 mesh times),
## @code{tc} (N*m-by-1 collocation times), @code{gauss} and
## @code{gauss_weights} (on the unit interval), @code{nodes} (the m+1
## equidistant nodes of an interval on the unit interval), @code{P},
## @code{G} and @code{R}.
## @seealso{colljac_check, cjac}
## @end deftypefn

function [record, mesh] = colljac_mesh (n, N, m, varargin)
  if (nargin < 3)
    print_usage ();
  endif
  if (! (isscalar (n) && n >= 1 && n == fix (n)))
    error ("colljac:mesh", "colljac_mesh: n must be a whole number >= 1");
  endif
  if (! (isscalar (N) && N >= 0 && N == fix (N)))
    error ("colljac:mesh", "colljac_mesh: N must be a whole number >= 0");
  endif
  if (! (isscalar (m) && m >= 1 && m == fix (m)))
    error ("colljac:mesh", "colljac_mesh: m must be a whole number >= 1");
  endif

  options = struct ("widths", ones (N, 1) / max (N, 1), "active_params", 1,
                    "stored_period", 1, "branch_params", 1);
  if (mod (numel (varargin), 2) != 0)
    error ("colljac:mesh", "colljac_mesh: options come as name, value pairs");
  endif
  for k = 1:2:numel (varargin)
    name = varargin{k};
    if (! (ischar (name) && isfield (options, name)))
      error ("colljac:mesh", "colljac_mesh: unknown option '%s'", num2str (name));
    endif
    options.(name) = varargin{k + 1};
  endfor
  widths = options.widths(:);
  if (numel (widths) != N)
    error ("colljac:mesh", "colljac_mesh: %d widths given for %d intervals",
           numel (widths), N);
  endif

  P = N * m + 1;
  G = P * n;
  R = N * m * n;

  [gauss, gauss_weights] = gauss_legendre (m);
  nodes = (0:m)' / m;
  [L, dL] = lagrange (nodes, gauss);     # (m+1)-by-m: L_j(gauss_c), L_j'(gauss_c)

  basis_values = L;
  basis_derivatives = kron (dL.', eye (n));
  # Integral over the unit interval of the interpolant: the weight of mesh
  # point j is the Gauss quadrature of L_j, exact since L_j has degree m.
  point_weights = L * gauss_weights;
  phase_weights = kron (point_weights, ones (n, 1));

  names = arrayfun (@(k) sprintf ("unused_%02d", k), 0:86, "uniformoutput", false);
  values = cell (1, 87);
  fields = { ...
    10, "dim", n;
    11, "active_params", options.active_params(:);
    13, "mesh_intervals", N;
    14, "colloc_points", m;
    17, "time_points", P;
    18, "coord_count", G;
    24, "interval_widths", widths;
    25, "ref_derivative", zeros(G, 1);
    29, "basis_values", basis_values;
    31, "stored_period", options.stored_period;
    34, "border_stride", m * n;
    39, "basis_derivatives", basis_derivatives;
    41, "phase_weights", phase_weights;
    42, "flip_border_column", zeros(G, 1);
    43, "flip_border_ref", zeros(G, 1);
    57, "branch_border_column", zeros(G + 1, 1);
    58, "branch_border_row", zeros(G + 2, 1);
    59, "branch_border_row2", zeros(G + 2, 1);
    60, "fold_border_row", zeros(G + 1, 1);
    61, "fold_border_column", zeros(G + 1, 1);
    65, "torus_border_column", zeros(G + R, 1);
    66, "torus_border_column2", zeros(G + R, 1);
    67, "torus_border_row", zeros(G + R, 1);
    68, "torus_border_row2", zeros(G + R, 1);
    86, "branch_params", options.branch_params(:)};
  for k = 1:rows (fields)
    position = fields{k, 1};
    names{position + 1} = fields{k, 2};
    values{position + 1} = fields{k, 3};
  endfor
  record = cell2struct (values, names, 2);

  if (nargout > 1)
    starts = [0; cumsum(widths)];
    t = zeros (P, 1);
    tc = zeros (N * m, 1);
    for i = 1:N
      t((i - 1) * m + (1:m + 1)) = starts(i) + widths(i) * nodes;
      tc((i - 1) * m + (1:m)) = starts(i) + widths(i) * gauss;
    endfor
    mesh = struct ("t", t, "tc", tc, "gauss", gauss, "gauss_weights", gauss_weights,
                   "nodes", nodes, "point_weights", point_weights,
                   "P", P, "G", G, "R", R);
  endif
endfunction

## Gauss-Legendre points and weights on the unit interval (Golub-Welsch).
function [x, w] = gauss_legendre (m)
  k = (1:m - 1)';
  beta = k ./ sqrt (4 * k .^ 2 - 1);
  [V, D] = eig (diag (beta, 1) + diag (beta, -1));
  [x, order] = sort (diag (D));
  w = 2 * V(1, order)' .^ 2;
  x = (x + 1) / 2;
  w = w / 2;
endfunction

## Lagrange basis on `nodes` and its derivative, at the points `s`:
## L(j, c) = L_j(s_c), dL(j, c) = L_j'(s_c).
function [L, dL] = lagrange (nodes, s)
  count = numel (nodes);
  L = ones (count, numel (s));
  dL = zeros (count, numel (s));
  for j = 1:count
    others = [1:j - 1, j + 1:count];
    for c = 1:numel (s)
      factors = (s(c) - nodes(others)) ./ (nodes(j) - nodes(others));
      L(j, c) = prod (factors);
      # d/ds of the product: sum over the factor differentiated.
      derivative = 0;
      for q = 1:numel (others)
        rest = factors;
        rest(q) = 1 / (nodes(j) - nodes(others(q)));
        derivative += prod (rest);
      endfor
      dL(j, c) = derivative;
    endfor
  endfor
endfunction
