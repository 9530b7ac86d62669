function report = colljac_check (varargin)
% colljac_check (system_ref, state_values, param_values, period_value, in5, in6, record, param_list, jacobian_ref, in10, param_jacobian_ref)
% colljac_check (<the inputs of another plug-in>, 'plugin', name)
% report = colljac_check (..., name, value, ...)
% report = colljac_check (prob, y, 'curve', kind, name, value, ...)
%
% Checks the Jacobian handles of a problem against finite differences.
%
% The eleven inputs are those of cyclemat (or cyclemat_wide), in the same
% positions; the plug-in builds its matrix from them, calling cjac and cjacp
% and so the handles jacobian_ref and param_jacobian_ref. Independently,
% the check takes central finite differences of the residual of the
% collocation system (colljac_residual), which uses the vector field
% system_ref alone, through feval. The largest relative error of each block
% of columns is reported: the state columns, the period column (when the
% matrix has one) and each active parameter's column. The relative error
% of a block is the largest difference of its entries divided by its
% largest entry.
%
% A wrong Jacobian handle shows as a block whose error is far above the
% tolerance: finite differences agree with a right one to about 1e-8.
%
% The bordered plug-ins (foldmat, flipmat, torusmat, branchmat,
% branchmat_full) are checked from their own inputs (nine, torusmat's ten,
% eleven) with 'plugin' naming them: their matrix against central
% differences of the residual wherever it is a derivative (the state
% columns of the collocation rows, the period and branch parameter columns)
% and against the record and the definitions elsewhere (boundary rows,
% foldmat's phase row from the vector field at the mesh points, flipmat's
% row from flip_border_ref, the bordering rows and columns). The blocks are
% the state columns, the period and parameter columns they have, the
% bordering rows and the bordering columns; report.borders is the largest
% error of the last two, which a right plug-in makes 0.
%
% With a problem of two free parameters (colljac_problem), a point y of a
% curve of kind ('fold', 'flip', 'torus', 'branch') and 'curve', kind, it
% checks the gradient of the curve's test function(s) in the unknowns
% y = [x; T; p_a; p_b] (torus: kappa last) -- the rows Newton's method
% takes for them, from the bordered solves and the second derivatives of
% f along the null vector (the system's hess handle, or differences of
% the batched Jacobians) -- against central differences of the test
% function itself, one unknown at a time. The blocks are the state, the
% period, p_a, p_b and kappa; report.analytic holds the gradient rows.
% The bordering vectors are made at y (colljac_border_update, from
% generic ones) unless given with 'borders'.
%
% Options:
%   'plugin'     'cyclemat' (default), 'cyclemat_wide' or a bordered
%                plug-in: which matrix, hence which columns.
%   'tolerance'  largest acceptable relative error, default 1e-6.
%   'quiet'      true to print nothing (default: print the table when there
%                is no output argument, and warn when a block fails).
%
% report has the fields state, period (NaN without a period column), params
% (one value per active parameter), worst, ok, failed (names of the failing
% blocks), tolerance, analytic (the plug-in's matrix) and differences (the
% finite-difference matrix).
%
% See also: colljac_residual, colljac_mesh, cjac, cjacp

  options = struct ('plugin', 'cyclemat', 'tolerance', 1e-6, 'quiet', false);
  if (nargin >= 1 && isstruct (varargin{1}))
    [report, names, errors, analytic, D, options] = colljac_curve_check (options, varargin{:});
    report = verdict (report, names, errors, analytic, D, options, nargout == 0);
    if (nargout == 0)
      clear report;
    end
    return;
  end
  % The plug-in's inputs come first: 9 (foldmat, flipmat, branchmat), 10
  % (torusmat) or 11; the options after them start with a name.
  count = min (nargin, 11);
  for k = 10:count
    if (ischar (varargin{k}) && isfield (options, varargin{k}))
      count = k - 1;
      break;
    end
  end
  if (count < 9)
    error ('colljac:check', 'colljac_check: the inputs of the plug-in come first');
  end
  inputs = varargin(1:count);
  rest = varargin(count + 1:end);
  if (mod (numel (rest), 2) ~= 0)
    error ('colljac:check', 'colljac_check: options come as name, value pairs');
  end
  for k = 1:2:numel (rest)
    if (~(ischar (rest{k}) && isfield (options, rest{k})))
      error ('colljac:check', 'colljac_check: unknown option ''%s''; the options are %s', ...
             num2str (rest{k}), strjoin (fieldnames (options)', ', '));
    end
    options.(rest{k}) = rest{k + 1};
  end
  colljac_require ('colljac_check', 'plugin', options.plugin, 'text');
  colljac_require ('colljac_check', 'tolerance', options.tolerance, 'real scalar nonnegative');
  colljac_require ('colljac_check', 'quiet', options.quiet, 'logical');
  bordered = {'foldmat', 'flipmat', 'torusmat', 'branchmat', 'branchmat_full'};
  if (any (strcmp (options.plugin, bordered)))
    [report, names, errors, analytic, D] = colljac_check_bordered (options.plugin, inputs);
    report = verdict (report, names, errors, analytic, D, options, nargout == 0);
    if (nargout == 0)
      clear report;
    end
    return;
  end
  if (~any (strcmp (options.plugin, {'cyclemat', 'cyclemat_wide'})))
    error ('colljac:check', 'colljac_check: plugin must be one of the seven plug-ins');
  end
  if (count < 11)
    error ('colljac:check', 'colljac_check: the eleven inputs of %s come first', options.plugin);
  end

  system_ref = inputs{1};
  state_values = inputs{2};
  param_values = inputs{3};
  period_value = inputs{4};
  record = inputs{7};
  d = colljac_record (record);
  param_values = double (param_values(:));
  x = double (state_values(1:d.G));
  x = x(:);

  wide = strcmp (options.plugin, 'cyclemat_wide');
  has_period = wide || d.a == 1;
  if (has_period)
    T = double (period_value(1));
  else
    T = d.stored_period;
  end

  analytic = feval (options.plugin, inputs{:});

  % The finite-difference Jacobian, column by column in the plug-in's order:
  % state unknowns, then the period (if free), then the active parameters.
  residual = @(xs, Ts, ps, intervals) ...
               colljac_residual_values (system_ref, xs, ps, Ts, d, intervals);
  columns_total = d.G + has_period + d.a;
  D = zeros (d.G + 1, columns_total);
  scale = eps ^ (1 / 3);
  all_intervals = 0:d.N - 1;
  for g = 1:d.G
    % Only the intervals holding this mesh point see the unknown.
    point = fix ((g - 1) / d.n);
    touching = unique ([fix(point / d.m) - (mod (point, d.m) == 0), fix(point / d.m)]);
    touching = touching(touching >= 0 & touching < d.N);
    h = scale * max (1, abs (x(g)));
    xp = x;  xp(g) = xp(g) + h;
    xm = x;  xm(g) = xm(g) - h;
    D(:, g) = (residual (xp, T, param_values, touching) ...
               - residual (xm, T, param_values, touching)) / (xp(g) - xm(g));
  end
  column = d.G;
  if (has_period)
    column = column + 1;
    h = scale * max (1, abs (T));
    D(:, column) = (residual (x, T + h, param_values, all_intervals) ...
                    - residual (x, T - h, param_values, all_intervals)) / (2 * h);
  end
  for q = 1:d.a
    column = column + 1;
    j = d.active(q);
    if (j < 1 || j > numel (param_values))
      error ('colljac:check', ...
             'colljac_check: active parameter %d is not among the %d parameter values', ...
             j, numel (param_values));
    end
    pp = param_values;  pp(j) = pp(j) + scale * max (1, abs (param_values(j)));
    pm = param_values;  pm(j) = pm(j) - scale * max (1, abs (param_values(j)));
    D(:, column) = (residual (x, T, pp, all_intervals) ...
                    - residual (x, T, pm, all_intervals)) / (pp(j) - pm(j));
  end

  if (~isequal (size (analytic), size (D)))
    error ('colljac:check', 'colljac_check: %s returned a %dx%d matrix; %dx%d expected', ...
           options.plugin, size (analytic, 1), size (analytic, 2), size (D, 1), size (D, 2));
  end
  A = full (analytic);
  % A block that is zero next to the rest is judged against the matrix's scale.
  floor_scale = 1e-8 * max ([max(abs (D(:))), 1]);
  block_error = @(cols) relative (A(:, cols), D(:, cols), floor_scale);

  names = {'state columns'};
  errors = block_error (1:d.G);
  report.state = errors(1);
  report.period = NaN;
  column = d.G;
  if (has_period)
    column = column + 1;
    report.period = block_error (column);
    names{end + 1} = 'period column';
    errors(end + 1) = report.period;
  end
  report.params = zeros (1, d.a);
  for q = 1:d.a
    column = column + 1;
    report.params(q) = block_error (column);
    names{end + 1} = sprintf ('parameter %d column', d.active(q));
    errors(end + 1) = report.params(q);
  end
  report = verdict (report, names, errors, analytic, D, options, nargout == 0);
  if (nargout == 0)
    clear report;
  end
end

% The verdict on the blocks, printed (when `printing`) and warned about.
function report = verdict (report, names, errors, analytic, D, options, printing)
  report.worst = max (errors);
  bad = ~(errors <= options.tolerance);
  report.failed = names(bad);
  report.ok = ~any (bad);
  report.tolerance = options.tolerance;
  report.analytic = analytic;
  report.differences = sparse (D);

  if (~options.quiet)
    if (printing)
      fprintf ('colljac_check (%s): largest relative error per block, against central differences\n', ...
               options.plugin);
      for k = 1:numel (names)
        verdict = 'ok';
        if (bad(k))
          verdict = 'WRONG';
        end
        fprintf ('  %-22s %10.3e  %s\n', names{k}, errors(k), verdict);
      end
    end
    if (~report.ok)
      warning ('colljac:check', ...
               'colljac_check: the Jacobian disagrees with finite differences in: %s (tolerance %g)', ...
               strjoin (report.failed, ', '), options.tolerance);
    end
  end
end

function e = relative (A, D, floor_scale)
  magnitude = max ([max(abs (A(:))), max(abs (D(:))), floor_scale]);
  e = max ([abs(A(:) - D(:)); 0]) / magnitude;
end
