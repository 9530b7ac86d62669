function result = bautin_follow (options)
% result = bautin_follow (options)
%
% Follows the family of limit cycles of the Bautin normal form in b1 at
% fixed b2, from the outer cycle at b1 = b1_start through the fold of
% cycles onto the inner (unstable) cycles, and refines the fold.
%
% Unknowns u = [x; T; b1]: the state at the P mesh points (G values), the
% period and the parameter. The cycle system F(u) = 0 is the collocation
% equations, periodicity and the integral phase condition relative to the
% previous cycle; cyclemat (one active parameter, b1) returns its Jacobian
% dF/du, (G+1)-by-(G+2). Each step predicts along the tangent and corrects
% by Newton's method on F(u) = 0 plus the pseudo-arclength condition, with
% sparse backslash.
%
% The fold is where the tangent's b1 component changes sign. It is refined
% with foldmat: along the branch the bordered matrix
%     [ dF/d(x,T)   b ]
%     [ c'          0 ]
% gives the scalar g of  M [v; g] = [0; 1], which vanishes exactly where
% dF/d(x,T) is singular, that is at the fold; a safeguarded secant iteration
% in the arclength finds the zero of g.
%
% Options (a structure; all optional): b2 (1), b1_start (0), N (12
% intervals), m (4 collocation points), step (0.05), max_step (0.06),
% stop_radius (0.3: stop on the inner cycles below this radius),
% max_steps (200), verbose (false), batch (true: the plug-ins call the
% vectorised host functions once per matrix, not once per point).

  if (nargin < 1)
    options = struct ();
  end
  defaults = struct ('b2', 1, 'b1_start', 0, 'N', 12, 'm', 4, 'step', 0.05, ...
                     'max_step', 0.06, 'stop_radius', 0.3, 'max_steps', 200, ...
                     'verbose', false, 'batch', true);
  names = fieldnames (defaults);
  for k = 1:numel (names)
    if (~isfield (options, names{k}))
      options.(names{k}) = defaults.(names{k});
    end
  end

  sys = bautin_system ();
  n = 2;
  [record, mesh] = colljac_mesh (n, options.N, options.m, 'active_params', 1);
  G = mesh.G;
  P = mesh.P;
  ctx = struct ('sys', sys, 'record', record, 'b2', options.b2, 'G', G, 'P', P, 'n', n, ...
                'calls', struct ('batch', options.batch));
  % Arclength weights: the state counts as its mean square over the mesh.
  ctx.weights = [ones(G, 1) / P; 1; 1];

  % The outer cycle at b1_start: r^2 = (b2 + sqrt (b2^2 + 4 b1)) / 2.
  b1 = options.b1_start;
  r = sqrt ((options.b2 + sqrt (options.b2 ^ 2 + 4 * b1)) / 2);
  X = r * [cos(2 * pi * mesh.t'); sin(2 * pi * mesh.t')];
  u = [X(:); 2 * pi; b1];

  % First point: correct at fixed b1 (the arclength row fixes b1), then the
  % tangent pointing to decreasing b1.
  direction = [zeros(G + 1, 1); -1];
  [u, ok] = correct (ctx, u, u, direction, u);
  if (~ok)
    error ('bautin_follow: no cycle found at the start');
  end
  tangent = tangent_at (ctx, u, direction, u);

  branch = u;
  tangents = tangent;
  step = options.step;
  fold = [];
  matrices = 0;
  for k = 1:options.max_steps
    predicted = u + step * tangent;
    [next, ok, iterations] = correct (ctx, predicted, predicted, tangent, u);
    matrices = matrices + iterations;
    if (~ok)
      step = step / 2;
      if (step < 1e-6)
        error ('bautin_follow: the step size fell below 1e-6 at b1 = %g', u(end));
      end
      continue;
    end
    next_tangent = tangent_at (ctx, next, tangent, u);
    if (isempty (fold) && sign (next_tangent(end)) ~= sign (tangent(end)))
      fold = refine_fold (ctx, u, tangent, next, step);
      if (options.verbose)
        fprintf ('  fold bracketed between b1 = %.6f and %.6f\n', u(end), next(end));
      end
    end
    u = next;
    tangent = next_tangent;
    branch(:, end + 1) = u;
    tangents(:, end + 1) = tangent;
    if (options.verbose)
      fprintf ('  step %3d  b1 = %+.6f  radius = %.6f  T = %.8f  (%d Newton steps)\n', ...
              k, u(end), radius (ctx, u), u(G + 1), iterations);
    end
    if (iterations <= 3)
      step = min (step * 1.3, options.max_step);
    elseif (iterations >= 6)
      step = step / 2;
    end
    if (~isempty (fold) && radius (ctx, u) < options.stop_radius)
      break;
    end
  end
  if (isempty (fold))
    error ('bautin_follow: no fold of cycles found along the branch');
  end

  result = struct ('branch', branch, 'tangents', tangents, 'fold', fold, ...
                   'radii', arrayfun (@(j) radius (ctx, branch(:, j)), 1:size (branch, 2)), ...
                   'b2', options.b2, 'record', record, 'mesh', mesh, 'sys', sys, ...
                   'matrices', matrices);
end

% Residual F(u) of the cycle system, the phase relative to the cycle xref.
function F = residual (ctx, u, xref)
  G = ctx.G;
  params = [u(end); ctx.b2];
  record = with_reference (ctx, xref);
  F = colljac_residual (ctx.sys.f, u(1:G), params, u(G + 1), record);
  phase_ref = colljac_residual (ctx.sys.f, xref(1:G), params, u(G + 1), record, []);
  F(end) = F(end) - phase_ref(end);
end

% dF/du from cyclemat: state columns, period column, b1 column.
function J = jacobian (ctx, u, xref)
  G = ctx.G;
  b1 = u(end);
  J = cyclemat (ctx.sys.f, u(1:G), [b1; ctx.b2], u(G + 1), [], [], ...
                with_reference (ctx, xref), {b1, ctx.b2}, ctx.sys.jac, [], ctx.sys.pjac, ctx.calls);
end

% The record with the phase reference: the derivative of the reference
% cycle in normalised time, T f(x) at its mesh points.
function record = with_reference (ctx, uref)
  record = ctx.record;
  X = reshape (uref(1:ctx.G), ctx.n, ctx.P);
  derivative = uref(ctx.G + 1) * ctx.sys.f (0, X, uref(end), ctx.b2);
  record.ref_derivative = derivative(:);
end

% Newton's method on F(u) = 0 and t' W (u - predicted) = 0.
function [u, ok, iterations] = correct (ctx, u, predicted, tangent, reference)
  row = (ctx.weights .* tangent)';
  ok = false;
  for iterations = 1:10
    F = residual (ctx, u, reference);
    J = jacobian (ctx, u, reference);
    du = -[J; row] \ [F; row * (u - predicted)];
    u = u + du;
    if (norm (du, Inf) < 1e-11 * max (1, norm (u, Inf)))
      ok = norm (residual (ctx, u, reference), Inf) < 1e-8;
      return;
    end
  end
end

% Unit tangent (in the arclength weights) of the branch at u, oriented
% along `previous`.
function t = tangent_at (ctx, u, previous, reference)
  J = jacobian (ctx, u, reference);
  row = (ctx.weights .* previous)';
  z = [J; row] \ [zeros(ctx.G + 1, 1); 1];
  t = z / sqrt (sum (ctx.weights .* z .^ 2));
end

function r = radius (ctx, u)
  X = reshape (u(1:ctx.G), ctx.n, ctx.P);
  r = mean (sqrt (sum (X(:, 1:end - 1) .^ 2, 1)));
end

% The fold between u0 (tangent t0) and u1, at arclength distance `step`
% along t0: the zero of foldmat's test function g along the branch.
function fold = refine_fold (ctx, u0, t0, u1, step)
  G = ctx.G;
  % Bordering vectors: c from the tangent's (x, T) part, near the null
  % vector of dF/d(x,T) at the fold; b the left null vector's estimate from
  % one transposed solve with b = c.
  c = t0(1:G + 1) / norm (t0(1:G + 1));
  M = foldmat_at (ctx, u0, c, c);
  w = M' \ [zeros(G + 1, 1); 1];
  b = w(1:G + 1) / norm (w(1:G + 1));
  v = M \ [zeros(G + 1, 1); 1];
  c = v(1:G + 1) / norm (v(1:G + 1));

  g_lo = test_function (ctx, u0, b, c);
  g_hi = test_function (ctx, u1, b, c);
  if (sign (g_lo) == sign (g_hi))
    error ('bautin_follow: foldmat''s test function does not change sign across the fold');
  end
  [s, g, u, evaluations] = colljac_bracket_zero (@(s) fold_trial (ctx, u0, t0, b, c, s), 0, g_lo, step, g_hi, ...
                                                 1e-13, 60);
  fold = struct ('u', u, 'b1', u(end), 'period', u(G + 1), 'radius', radius (ctx, u), ...
                 'g', g, 'evaluations', evaluations, 'border_row', c, ...
                 'border_column', b);
end

% The point of the branch at arclength s along t0, and g there.
function [g, u] = fold_trial (ctx, u0, t0, b, c, s)
  [u, ok] = correct (ctx, u0 + s * t0, u0 + s * t0, t0, u0);
  if (~ok)
    error ('bautin_follow: the corrector failed while refining the fold');
  end
  g = test_function (ctx, u, b, c);
end

function g = test_function (ctx, u, b, c)
  M = foldmat_at (ctx, u, b, c);
  z = M \ [zeros(ctx.G + 1, 1); 1];
  g = z(end);
end

% foldmat at u with bordering column b and row c (each G+1 values).
function M = foldmat_at (ctx, u, b, c)
  G = ctx.G;
  b1 = u(end);
  record = ctx.record;
  record.fold_border_column = b;
  record.fold_border_row = c;
  M = foldmat (ctx.sys.f, u(1:G), [b1; ctx.b2], u(G + 1), [], [], record, ...
               {b1, ctx.b2}, ctx.sys.jac, ctx.calls);
end
