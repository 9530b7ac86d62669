## colljac_mesh's sparse basis_derivatives: every plug-in gives, from the
## record with D sparse, the matrix of the record with D full, bit for bit
## (column starts, rows, value bits), per point and batched, with full and
## sparse Jacobians, with an infinite period (where 0 times T is NaN and a
## skipped zero of D would lose an entry) and past the size where the
## plug-ins stop keeping D / h whole; and the default form switches at the
## documented size, 2^17 entries of the full array; colljac_multipliers
## (cyclemult reads a full D only) gives the same multipliers from both.
function test_sparse_record ()
  failures = {};
  checks = 0;
  [failures, checks] = same_matrices (failures, checks);
  [failures, checks] = default_form (failures, checks);
  [failures, checks] = multipliers (failures, checks);
  colljac_test_report (failures, checks);
endfunction

function [failures, checks] = same_matrices (failures, checks)
  plugins = {"cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", ...
             "branchmat", "branchmat_full"};
  # 0-based position of the options input: after the last input read.
  option_position = struct ("cyclemat", 11, "cyclemat_wide", 11, "branchmat_full", 11,
                            "foldmat", 9, "flipmat", 9, "branchmat", 9, "torusmat", 10);
  batch = struct ("batch", true);
  # label, handles (f, jac, pjac) of the test system or "sparse" for its
  # Jacobians stored sparse, options, period
  forms = {
    "per point",                {"f", "jac", "pjac"},       [],    2.5;
    "batched",                  {"fv", "jacv", "pjacv"},    batch, 2.5;
    "sparse J per point",       {"f", "sparse", "pjac"},    [],    2.5;
    "sparse J batched",         {"fv", "sparse", "pjacv"},  batch, 2.5;
    "infinite period",          {"f", "jac", "pjac"},       [],    Inf};
  for p = 1:numel (plugins)
    plugin = plugins{p};
    for shape = {[2, 3, 2, 1], [3, 2, 3, 2], [1, 4, 2, 1], [3, 1, 4, 1]}
      [n, N, m, a] = num2cell (shape{1}){:};
      for k = 1:rows (forms)
        [label, names, options, period] = forms{k, :};
        P = colljac_test_problem (plugin, n, N, m, a, "period", period,
                                  "stored_period", period);
        sys = P.sys;
        P.sys.f = sys.(names{1});
        P.pjac = sys.(names{3});
        if (strcmp (names{2}, "sparse"))
          if (isempty (options))
            P.jac = @(varargin) sparse (sys.jac (varargin{:}));
          else
            P.jac = @(varargin) sparse (reshape (sys.jacv (varargin{:}), n, []));
          endif
        else
          P.jac = sys.(names{2});
        endif
        sparse_record = colljac_mesh (n, N, m, "sparse", true);
        case_label = sprintf ("%s n=%d N=%d m=%d a=%d, %s", plugin, n, N, m, a, label);
        [failures, checks] = compare (failures, checks, case_label, plugin, P,
                                      sparse_record.basis_derivatives, options,
                                      option_position.(plugin));
      endfor
    endfor
    # Past 2^17 entries of D (n = 81, m = 4) with a chain of nearest
    # neighbours: the blocks are mostly D's entries and J's few.
    n = 81;
    P = chain_problem (plugin, n, 2, 4);
    sparse_record = colljac_mesh (n, 2, 4, "sparse", true);
    [failures, checks] = compare (failures, checks, sprintf ("%s chain n=81 N=2 m=4", plugin),
                                  plugin, P, sparse_record.basis_derivatives, batch,
                                  option_position.(plugin));
  endfor
endfunction

function [failures, checks] = compare (failures, checks, case_label, plugin, P, D, options,
                                       position)
  checks += 1;
  if (issparse (P.record.basis_derivatives) || ! issparse (D)
      || ! isequal (full (D), P.record.basis_derivatives))
    failures{end + 1} = sprintf ("%s: the two records do not hold the same D", case_label);
    return;
  endif
  inputs = colljac_test_inputs (P);
  if (! isempty (options))
    inputs(end + 1:position) = {[]};
    inputs{position + 1} = options;
  endif
  want = colljac_test_parts (feval (plugin, inputs{:}));
  P.record.basis_derivatives = D;
  inputs = colljac_test_inputs (P);
  if (! isempty (options))
    inputs(end + 1:position) = {[]};
    inputs{position + 1} = options;
  endif
  got = colljac_test_parts (feval (plugin, inputs{:}));
  if (! (isequal ([got.rows, got.columns], [want.rows, want.columns])
         && isequal (got.starts, want.starts) && isequal (got.rows_of, want.rows_of)
         && isequal (got.bits, want.bits)))
    failures{end + 1} = sprintf ("%s: the matrix with D sparse differs from the one with D full (%d and %d entries)",
                                 case_label, numel (got.bits), numel (want.bits));
  endif
endfunction

## x' = A x + p1 x.^2 + p2 with A the second difference of a chain of n
## states, on colljac_mesh's record (borders of the plug-ins' lengths, a
## varying phase reference), the state a closed curve.
function P = chain_problem (plugin, n, N, m)
  e = ones (n, 1);
  A = spdiags ([e, -2 * e, e], -1:1, n, n);
  [rec, mesh] = colljac_mesh (n, N, m, "sparse", false, "stored_period", 3);
  G = mesh.G;  R = mesh.R;
  wave = @(count) 0.5 - sin (0.37 * (1:count)');
  rec.ref_derivative = wave (G);
  rec.flip_border_column = wave (N * m * n + n);
  rec.branch_border_column = wave (numel (rec.branch_border_column));
  rec.fold_border_column = wave (G + 1);
  rec.torus_border_column = wave (G + R);
  X = 0.3 + cos (2 * pi * mesh.t' + (1:n)' / 7);
  sys.f = @(t, X, p1, p2, p3) A * X + p1 * (X .* X) + p2;
  sys.jac = @(t, X, p1, p2, p3) chain_jacobian (A, X, p1);
  sys.pjac = @(t, X, p1, p2, p3) reshape ([X .* X; ones(size (X)); zeros(size (X))],
                                          n, 3, columns (X));
  P = struct ("plugin", plugin, "n", n, "N", N, "m", m, "a", 1, "G", G, "R", R,
              "sys", sys, "record", rec, "state", X(:), "params", [0.3; 0.8; -0.45],
              "period", 2.5, "kappa", 0.375, "jac", sys.jac, "pjac", sys.pjac);
endfunction

## The batch of Jacobians A + 2 p1 diag (x), n-by-(n*M), blocks side by side.
function J = chain_jacobian (A, X, p1)
  [n, M] = size (X);
  [i, j, v] = find (A);
  on_diagonal = i == j;
  I = repmat (i, 1, M);
  C = j + n * (0:M - 1);
  V = repmat (v, 1, M);
  V(on_diagonal, :) = A(1, 1) + 2 * p1 * X;
  J = sparse (I(:), C(:), V(:), n, n * M);
endfunction

## The form colljac_mesh picks by itself at either side of 2^17 entries of
## the full D, m*(m+1)*n^2, and the option overriding it; either form holds
## kron (L', eye (n)): m*(m+1)*n non-zeros, the other fields unchanged.
function [failures, checks] = default_form (failures, checks)
  # n, m, options, sparse expected
  cases = {
    256, 1, {},                 false;     # 2 * 256^2 = 2^17
    257, 1, {},                 true;
     80, 4, {},                 false;     # 128000
     81, 4, {},                 true;      # 131220
      2, 3, {"sparse", true},   true;
    257, 1, {"sparse", false},  false;
     81, 4, {"sparse", 0},      false};
  for k = 1:rows (cases)
    [n, m, options, expected] = cases{k, :};
    checks += 1;
    case_label = sprintf ("n=%d m=%d %s", n, m, strjoin (cellfun (@num2str, options,
                                                                   "uniformoutput", false), " "));
    record = colljac_mesh (n, 1, m, options{:});
    other = colljac_mesh (n, 1, m, "sparse", ! expected);
    D = record.basis_derivatives;
    fields = struct2cell (record);
    other_fields = struct2cell (other);
    if (issparse (D) != expected)
      failures{end + 1} = sprintf ("%s: basis_derivatives is %s", case_label,
                                   colljac_test_either (issparse (D), "sparse", "full"));
    elseif (! isequal (size (D), [m * n, (m + 1) * n]) || nnz (D) != m * (m + 1) * n
            || ! isequal (full (D), full (other.basis_derivatives))
            || issparse (other.basis_derivatives) == expected)
      failures{end + 1} = sprintf ("%s: the two forms of D differ", case_label);
    elseif (! isequal (fields([1:39, 41:end]), other_fields([1:39, 41:end])))
      failures{end + 1} = sprintf ("%s: the form of D changes other fields", case_label);
    endif
  endfor
  checks += 1;
  try
    colljac_mesh (2, 1, 1, "sparse", "yes");
    failures{end + 1} = "sparse 'yes' accepted";
  catch err
    if (! strcmp (err.identifier, "colljac:mesh"))
      failures{end + 1} = sprintf ("sparse 'yes': %s", err.message);
    endif
  end_try_catch
endfunction

## cyclemult refuses a sparse D; colljac_multipliers hands it the full one.
## The circle is a cycle of this field (r' = p r (1 - r^2), theta' = 1):
## colljac_multipliers refuses a u without a multiplier near 1.
function [failures, checks] = multipliers (failures, checks)
  sys.f = @(t, x, p) [p * x(1, :) .* (1 - x(1, :) .* x(1, :) - x(2, :) .* x(2, :)) - x(2, :);
                      p * x(2, :) .* (1 - x(1, :) .* x(1, :) - x(2, :) .* x(2, :)) + x(1, :)];
  full_form = colljac_problem (sys, 0.3, 1, 2, 4, 3, "sparse", false);
  sparse_form = colljac_problem (sys, 0.3, 1, 2, 4, 3, "sparse", true);
  t = full_form.mesh.t';
  u = [reshape([cos(2 * pi * t); sin(2 * pi * t)], [], 1); 2 * pi; 0.3];
  checks += 1;
  try
    want = colljac_multipliers (full_form, u);
    got = colljac_multipliers (sparse_form, u);
    bits = @(mu) num2hex ([real(mu(:)); imag(mu(:))]);
    if (! isequal (bits (got.all), bits (want.all)))
      failures{end + 1} = "multipliers differ with D sparse";
    endif
  catch err
    failures{end + 1} = sprintf ("multipliers with D sparse: %s", err.message);
  end_try_catch
endfunction
