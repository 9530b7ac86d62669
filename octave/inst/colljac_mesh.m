function [record, mesh] = colljac_mesh (n, N, m, varargin)
% record = colljac_mesh (n, N, m)
% record = colljac_mesh (..., name, value, ...)
% [record, mesh] = colljac_mesh (...)
%
% Plug-in level: the record the plug-ins read, for calling them directly;
% the way in is colljac_problem, colljac_options and colljac_continue.
%
% Problem record for the colljac plug-ins: the collocation data of N mesh
% intervals with m collocation points each, for a system of dimension n.
%
% The cycle is parametrised over the unit interval of normalised time. On
% every mesh interval the state is the polynomial of degree m through m+1
% equidistant mesh points, and the equations are imposed at the m
% Gauss-Legendre points. Neighbouring intervals share their end point, so
% there are P = N*m + 1 mesh points and G = P*n state unknowns; coordinate
% k of mesh point j (both 0-based) is element j*n + k + 1 of the state
% vector, that is state = X(:) for an n-by-P array X.
% The plug-ins count in 32 bits: G above 2^31 - 1 is the error
% colljac:tooLarge, raised before anything is allocated.
%
% The plug-ins read the record by field position: field k (0-based) is the
% (k+1)-th field of the structure. The fields, by 0-based position:
%
%   10        dim                  n
%   11        active_params        numbers (1-based) of the active parameters
%   13        mesh_intervals       N
%   14        colloc_points        m
%   17        time_points          P
%   18        coord_count          G
%   24        interval_widths      h, N widths summing to 1
%   25        ref_derivative       G values: derivative of the reference
%                                  cycle at the mesh points (phase row)
%   29        basis_values         (m+1)-by-m: L_j at Gauss point c
%   31        stored_period        the period when a is not 1
%   34        border_stride        stride of the flip / branch bordering
%                                  columns (m*n)
%   39        basis_derivatives    (m*n)-by-((m+1)*n): L_j' at Gauss point
%                                  c, per coordinate
%   41        phase_weights        (m+1)*n quadrature weights of the mesh
%                                  points
%   42, 43    flip_border_column, flip_border_ref                flipmat
%   57 to 59  branch_border_column, branch_border_row,
%             branch_border_row2                   branchmat, branchmat_full
%   60, 61    fold_border_row, fold_border_column                foldmat
%   65 to 68  torus_border_column, torus_border_column2,
%             torus_border_row, torus_border_row2                torusmat
%   86        branch_params                                      branchmat_full
%
% The other positions hold empty placeholders. The bordering vectors are
% set to zeros of the lengths the plug-ins read (branch_border_column G+1,
% branch_border_row and branch_border_row2 G+2, fold vectors G+1, torus
% vectors G+R with R = N*m*n, flip vectors G); replace them with the
% problem's own.
%
% Options:
%   'widths'         the N interval widths (default: uniform, 1/N each).
%   'active_params'  the active parameter numbers (default: 1).
%   'stored_period'  default 1.
%   'branch_params'  default 1.
%   'sparse'         true to store basis_derivatives as a sparse matrix,
%                    false to store it full; default: sparse when the full
%                    array would hold more than 2^17 entries (1 MiB), that
%                    is when m*(m+1)*n^2 > 131072, n > 80 for m = 4.
%
% basis_derivatives is kron (dL', eye (n)): entry (c*n + l, j*n + k) is
% L_j'(gauss_c) where l = k and 0 elsewhere, so all but m*(m+1)*n of its
% m*(m+1)*n^2 entries are zeros. The plug-ins read either form, and the two
% give the same matrices bit for bit; the sparse form needs no n^2 memory.
%
% The second output describes the mesh: t (P-by-1 mesh times), tc
% (N*m-by-1 collocation times), gauss and gauss_weights (on the unit
% interval), nodes (the m+1 equidistant nodes of an interval on the unit
% interval), point_weights, P, G and R.
%
% See also: colljac_check, cjac

  if (nargin < 3)
    error ('colljac:mesh', 'colljac_mesh: n, N and m are needed');
  end
  if (~(isscalar (n) && n >= 1 && n == fix (n)))
    error ('colljac:mesh', 'colljac_mesh: n must be a whole number >= 1');
  end
  if (~(isscalar (N) && N >= 0 && N == fix (N)))
    error ('colljac:mesh', 'colljac_mesh: N must be a whole number >= 0');
  end
  if (~(isscalar (m) && m >= 1 && m == fix (m)))
    error ('colljac:mesh', 'colljac_mesh: m must be a whole number >= 1');
  end
  % The plug-ins read every count (n, N, m, P = N*m + 1, G = P*n) as a
  % 32-bit integer; refused here before anything of that size is made.
  limit = 2147483647;
  P = N * m + 1;
  G = P * n;
  if (G > limit)
    error ('colljac:tooLarge', ...
           ['colljac_mesh: n = %.17g, N = %.17g, m = %.17g give P = N*m + 1 = %.17g mesh points ' ...
            'and G = P*n = %.17g state unknowns; the plug-ins index at most %d (2^31 - 1)'], ...
           n, N, m, P, G, limit);
  end

  options = struct ('widths', ones (N, 1) / max (N, 1), 'active_params', 1, ...
                    'stored_period', 1, 'branch_params', 1, 'sparse', []);
  if (mod (numel (varargin), 2) ~= 0)
    error ('colljac:mesh', 'colljac_mesh: options come as name, value pairs');
  end
  for k = 1:2:numel (varargin)
    name = varargin{k};
    if (~(ischar (name) && isfield (options, name)))
      error ('colljac:mesh', 'colljac_mesh: unknown option ''%s''; the options are %s', ...
             num2str (name), strjoin (fieldnames (options)', ', '));
    end
    options.(name) = varargin{k + 1};
  end
  me = 'colljac_mesh';
  colljac_require (me, 'widths', options.widths, 'real empty');
  widths = double (options.widths(:));
  if (numel (widths) ~= N)
    error ('colljac:mesh', 'colljac_mesh: %d widths given for %d intervals', ...
           numel (widths), N);
  end
  % The mesh is the unit interval of normalised time: the widths must fill
  % it, to rounding.
  colljac_require (me, 'widths', widths, 'real finite positive empty', 'holds', ...
                   {@(w) abs (sum (w) - 1) <= 1e-12 * N, ...
                    sprintf('summing to 1 (they sum to %.17g)', sum (widths))});
  colljac_require (me, 'active_params', options.active_params, ...
                   'real finite integer positive empty');
  % An infinite period is the plug-ins' to take.
  colljac_require (me, 'stored_period', options.stored_period, 'real scalar');
  colljac_require (me, 'branch_params', options.branch_params, 'real vector finite integer positive');

  R = N * m * n;

  [gauss, gauss_weights] = gauss_legendre (m);
  nodes = (0:m)' / m;
  [L, dL] = lagrange (nodes, gauss);     % (m+1)-by-m: L_j(gauss_c), L_j'(gauss_c)

  basis_values = L;
  sparse_derivatives = options.sparse;
  if (isempty (sparse_derivatives))
    sparse_derivatives = m * (m + 1) * n ^ 2 > 131072;
  end
  if (~((islogical (sparse_derivatives) || isnumeric (sparse_derivatives)) ...
        && isscalar (sparse_derivatives)))
    error ('colljac:mesh', 'colljac_mesh: sparse must be true or false');
  end
  if (sparse_derivatives)
    % The same values (each L_j' times 1) without the zeros between them.
    basis_derivatives = kron (sparse (dL.'), speye (n));
  else
    basis_derivatives = kron (dL.', eye (n));
  end
  % Integral over the unit interval of the interpolant: the weight of mesh
  % point j is the Gauss quadrature of L_j, exact since L_j has degree m.
  point_weights = L * gauss_weights;
  phase_weights = kron (point_weights, ones (n, 1));

  names = arrayfun (@(k) sprintf ('unused_%02d', k), 0:86, 'uniformoutput', false);
  values = cell (1, 87);
  fields = { ...
    10, 'dim', n;
    11, 'active_params', options.active_params(:);
    13, 'mesh_intervals', N;
    14, 'colloc_points', m;
    17, 'time_points', P;
    18, 'coord_count', G;
    24, 'interval_widths', widths;
    25, 'ref_derivative', zeros(G, 1);
    29, 'basis_values', basis_values;
    31, 'stored_period', options.stored_period;
    34, 'border_stride', m * n;
    39, 'basis_derivatives', basis_derivatives;
    41, 'phase_weights', phase_weights;
    42, 'flip_border_column', zeros(G, 1);
    43, 'flip_border_ref', zeros(G, 1);
    57, 'branch_border_column', zeros(G + 1, 1);
    58, 'branch_border_row', zeros(G + 2, 1);
    59, 'branch_border_row2', zeros(G + 2, 1);
    60, 'fold_border_row', zeros(G + 1, 1);
    61, 'fold_border_column', zeros(G + 1, 1);
    65, 'torus_border_column', zeros(G + R, 1);
    66, 'torus_border_column2', zeros(G + R, 1);
    67, 'torus_border_row', zeros(G + R, 1);
    68, 'torus_border_row2', zeros(G + R, 1);
    86, 'branch_params', options.branch_params(:)};
  for k = 1:size (fields, 1)
    position = fields{k, 1};
    names{position + 1} = fields{k, 2};
    values{position + 1} = fields{k, 3};
  end
  record = cell2struct (values, names, 2);

  if (nargout > 1)
    starts = [0; cumsum(widths)];
    t = zeros (P, 1);
    tc = zeros (N * m, 1);
    for i = 1:N
      t((i - 1) * m + (1:m + 1)) = starts(i) + widths(i) * nodes;
      tc((i - 1) * m + (1:m)) = starts(i) + widths(i) * gauss;
    end
    mesh = struct ('t', t, 'tc', tc, 'gauss', gauss, 'gauss_weights', gauss_weights, ...
                   'nodes', nodes, 'point_weights', point_weights, ...
                   'P', P, 'G', G, 'R', R);
  end
end

% Gauss-Legendre points and weights on the unit interval (Golub-Welsch).
function [x, w] = gauss_legendre (m)
  k = (1:m - 1)';
  beta = k ./ sqrt (4 * k .^ 2 - 1);
  [V, D] = eig (diag (beta, 1) + diag (beta, -1));
  [x, order] = sort (diag (D));
  w = 2 * V(1, order)' .^ 2;
  x = (x + 1) / 2;
  w = w / 2;
end

% Lagrange basis on `nodes` and its derivative, at the points `s`:
% L(j, c) = L_j(s_c), dL(j, c) = L_j'(s_c).
function [L, dL] = lagrange (nodes, s)
  count = numel (nodes);
  L = ones (count, numel (s));
  dL = zeros (count, numel (s));
  for j = 1:count
    others = [1:j - 1, j + 1:count];
    for c = 1:numel (s)
      factors = (s(c) - nodes(others)) ./ (nodes(j) - nodes(others));
      L(j, c) = prod (factors);
      % d/ds of the product: sum over the factor differentiated.
      derivative = 0;
      for q = 1:numel (others)
        rest = factors;
        rest(q) = 1 / (nodes(j) - nodes(others(q)));
        derivative = derivative + prod (rest);
      end
      dL(j, c) = derivative;
    end
  end
end
