## A problem for one plug-in: the test system of dimension n on a
## non-uniform mesh of N intervals with m collocation points, a closed curve
## for the state, a active parameters, and bordering vectors of the lengths
## the plug-in reads, with a few exact zeros among their values.
##
##   P = colljac_test_problem (plugin, n, N, m, a)
##   P = colljac_test_problem (..., name, value)    # overrides below
##
## Overrides: "stride" (border_stride), "branch_params", "period",
## "stored_period", "kappa", "jac" and "pjac" (the handles; [] for finite
## differences), "params".
function P = colljac_test_problem (plugin, n, N, m, a, varargin)
  options = struct ("stride", m * n, "branch_params", 2, "period", 2.5,
                    "stored_period", 7, "kappa", 0.375, "params", [0.3; 0.8; -0.45],
                    "jac", "analytic", "pjac", "analytic");
  for k = 1:2:numel (varargin)
    options.(varargin{k}) = varargin{k + 1};
  endfor
  sys = colljac_test_system (n);
  if (ischar (options.jac))
    options.jac = sys.jac;
  endif
  if (ischar (options.pjac))
    options.pjac = sys.pjac;
  endif

  widths = 1 + 0.5 * sin (1:N)';
  widths = widths / sum (widths);
  active = [1, 3, 2](1:a);
  [rec, mesh] = colljac_mesh (n, N, m, "widths", widths, "active_params", active,
                              "stored_period", options.stored_period,
                              "branch_params", options.branch_params);
  G = mesh.G;  R = mesh.R;
  # A closed curve through all coordinates, offset from the origin.
  X = zeros (n, mesh.P);
  for k = 1:n
    X(k, :) = 0.4 * k + cos (2 * pi * mesh.t' + k) + 0.2 * sin (4 * pi * mesh.t');
  endfor

  state = rand ("seed");  # keep the caller's generator as it was
  rand ("seed", 17 + 100 * n + 10 * N + m);
  with_zeros = @(count) sprinkle_zeros (rand (count, 1) - 0.5);
  rec.ref_derivative = with_zeros (G);
  stride = options.stride;
  rec.border_stride = stride;
  rec.flip_border_column = with_zeros (N * stride + n);
  rec.flip_border_ref = with_zeros (G);
  switch (plugin)
    case "branchmat"
      rec.branch_border_column = with_zeros (N * stride + n);
      rec.branch_border_row = with_zeros (G);
    otherwise
      rec.branch_border_column = with_zeros (G + 1);
      rec.branch_border_row = with_zeros (G + 2);
  endswitch
  rec.branch_border_row2 = with_zeros (G + 2);
  rec.fold_border_row = with_zeros (G + 1);
  rec.fold_border_column = with_zeros (G + 1);
  rec.torus_border_column = with_zeros (G + R);
  rec.torus_border_column2 = with_zeros (G + R);
  rec.torus_border_row = with_zeros (G + R);
  rec.torus_border_row2 = with_zeros (G + R);
  rand ("seed", state);

  P = struct ("plugin", plugin, "n", n, "N", N, "m", m, "a", a, "G", G, "R", R,
              "sys", sys, "record", rec, "state", X(:), "params", options.params(:),
              "period", options.period, "kappa", options.kappa,
              "jac", options.jac, "pjac", options.pjac);
endfunction

function v = sprinkle_zeros (v)
  v(1:5:end) = 0;
endfunction
