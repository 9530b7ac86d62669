function test_curves ()
% test_curves ()
%
% Curves of cycle bifurcations in two parameters, through colljac_continue:
% the Bautin fold-of-cycles curve against its closed form, a Rossler flip
% curve against flips found independently (one-parameter runs at fixed
% values, and shooting with ode45), the gradients of every kind's test
% functions against differences (with and without a second-derivative
% handle, and a wrong one caught), and the starts and ends of a run.

  addpath (fullfile (getenv ('COLLJAC_SOURCE_DIR'), 'examples', 'octave'));
  failures = {};
  count = 0;
  started = tic ();

  % Bautin: the fold of cycles lies on b1 = -b2^2/4 (radius sqrt (b2/2),
  % period 2 pi). Located in b1 at b2 = 0.2, then followed up to b2 = 2.
  N = 10;
  m = 4;
  bautin = bautin_system ();
  b2 = 0.2;
  r = 1.2 * sqrt (b2 / 2);
  one = colljac_problem (bautin, [r ^ 4 - b2 * r ^ 2; b2], 1, 2, N, m);
  run = colljac_continue (one, circle (one, r, r ^ 4 - b2 * r ^ 2), ...
                          colljac_options ('Direction', -1, 'InitialStep', 0.005, 'MaxStep', 0.02, ...
                                           'Detect', {'fold'}, 'Events', 1, 'Beyond', 0));
  count = count + 1;
  if (numel (run.events) ~= 1 || ~strcmp (run.events(1).kind, 'fold'))
    error ('test_curves: no fold in b1 at b2 = 0.2; the remaining cases need it');
  end
  two = colljac_problem (bautin, [run.events(1).p; b2], [1, 2], 2, N, m);
  lastwarn ('');
  folds = colljac_continue (two, run.events(1), colljac_options ('Curve', 'fold', 'MaxStep', 0.2, ...
                                                                  'Range', [-Inf, Inf; 0.2, 2]));
  [message, id] = lastwarn ();
  G = two.G;
  b1 = folds.p(1, :);
  b2s = folds.p(2, :);
  inside = b2s >= 0.2 - 1e-12 & b2s <= 2;
  distance = max (abs (b1(inside) + b2s(inside) .^ 2 / 4));
  radius = sqrt (sum (reshape (folds.points(1:G, :), 2, []) .^ 2, 1));
  radius = reshape (radius, two.P, []);
  fprintf ('Bautin fold curve, N = %d, m = %d: %d points, b2 from %.3f to %.3f, largest |b1 + b2^2/4| = %.2e\n', ...
           N, m, numel (b1), min (b2s), max (b2s), distance);
  count = count + 6;
  if (~(distance <= 1e-9) || sum (inside) < 10)
    failures{end + 1} = sprintf ('Bautin: %d points in [0.2, 2], %.3g from the parabola', sum (inside), distance);
  end
  if (~(min (b2s) <= 0.2 + 1e-9 && max (b2s) >= 2))
    failures{end + 1} = sprintf ('Bautin: the curve covers b2 in [%g, %g], not [0.2, 2]', min (b2s), max (b2s));
  end
  if (~(max (max (abs (radius - sqrt (b2s / 2)))) < 1e-6 && max (abs (folds.T - 2 * pi)) < 1e-8))
    failures{end + 1} = 'Bautin: the fold cycles are not the circles of radius sqrt (b2/2), period 2 pi';
  end
  nontrivial = folds.multipliers;
  [ignored, trivial] = min (abs (nontrivial - 1), [], 1);
  far = 0;
  for k = 1:size (nontrivial, 2)
    others = nontrivial(:, k);
    others(trivial(k)) = [];
    far = max (far, min (abs (others - 1)));
  end
  if (~(far < 1e-5))
    failures{end + 1} = sprintf ('Bautin: a fold cycle has no second multiplier 1 (%.3g off)', far);
  end
  if (~strcmp (folds.kind, 'fold') || ~isequal (size (folds.p), [2, numel(folds.T)]) ...
      || size (folds.points, 1) ~= G + 3 || ~isempty (folds.kappa))
    failures{end + 1} = 'Bautin: the result is not laid out as a fold curve''s';
  end
  if (~strcmp (id, 'colljac:curve') || isempty (strfind (message, 'range')))
    failures{end + 1} = sprintf ('Bautin: leaving the range is not reported (%s: %s)', id, message);
  end

  % The same curve with the second-derivative handle: the same points.
  with_hess = bautin;
  with_hess.hess = @bautin_hess;
  hessian = colljac_problem (with_hess, two.params, [1, 2], 2, N, m);
  short = colljac_continue (hessian, run.events(1), colljac_options ('Curve', 'fold', 'MaxStep', 0.2, ...
                                                                      'MaxSteps', 4));
  count = count + 1;
  K = numel (short.T);
  if (~(K == 5 && max (max (abs (short.p - folds.p(:, 1:K)))) < 1e-9))
    failures{end + 1} = 'Bautin: the curve with the hess handle is not the one without';
  end

  % Gradients of the test functions, each kind, against differences of
  % the test function; a wrong second-derivative handle is caught.
  point = folds.points(:, 3);
  off = point;
  off(G + 2) = off(G + 2) + 0.01;     % off the curve as well
  rossler = colljac_problem (rossler_system (), [0.2; 0.2; 2.9], [3, 2], 3, 8, 3);
  rpoint = rossler_guess (rossler);
  wrong = with_hess;
  wrong.hess = @(t, x, b1, b2, v) bautin_hess (t, x, b1, b2, x);     % along x, not v
  wrong_hessian = colljac_problem (wrong, two.params, [1, 2], 2, N, m);
  % A handle for one state at a time (it answers the batch with the first
  % state's matrix): called again once per state.
  single = with_hess;
  single.hess = @(t, x, b1, b2, v) bautin_hess (t, x(:, 1), b1, b2, v(:, 1));
  single_hessian = colljac_problem (single, two.params, [1, 2], 2, N, m);
  cases = {
    'fold',   two,      point,       true
    'fold',   hessian,  off,         true
    'fold',   wrong_hessian, point,  false
    'flip',   rossler,  rpoint,      true
    'flip',   hessian,  off,         true
    'flip',   single_hessian, off,   true
    'torus',  rossler,  [rpoint; 0.3], true
    'torus',  hessian,  [point; -0.4], true
    'branch', two,      off,         true
    'branch', rossler,  rpoint,      true
  };
  for k = 1:size (cases, 1)
    count = count + 1;
    report = colljac_check (cases{k, 2}, cases{k, 3}, 'curve', cases{k, 1}, 'quiet', true, ...
                            'tolerance', 1e-6);
    if (report.ok ~= cases{k, 4})
      failures{end + 1} = sprintf ('gradient check %d (%s): ok = %d, worst %.3g, failed: %s', k, ...
                                   cases{k, 1}, report.ok, report.worst, strjoin (report.failed, ', '));
    end
  end

  % How a run ends: leaving Range or a step below MinStep (one Newton
  % step allowed, so that no step is corrected) ends it with a warning
  % that says why, and it returns the points it has, all on the curve; a
  % start that is no point of the asked kind (a Bautin cycle: no multiplier
  % -1, no complex pair; one far from the fold) is an error that says so.
  cycle = run.points(:, 1);       % the first cycle of the run in b1, near the fold
  far = circle (one, 1.5, 1.5 ^ 4 - b2 * 1.5 ^ 2);   % radius 1.5, the fold's 0.32
  ends = {
    'out of range',   two, run.events(1), {'Range', [-Inf, Inf; 0.2, 0.5], 'MaxStep', 0.05}, ...
                      'left the parameter range', 3
    'below MinStep',  two, run.events(1), {'MaxIterations', 1, 'InitialStep', 0.01, 'MinStep', 1e-3}, ...
                      'step fell below', 1
    'not a flip',     two, [cycle; b2], {'Curve', 'flip'}, 'colljac:curve:start', 0
    'not a torus',    two, [cycle; b2; 0.3], {'Curve', 'torus'}, 'colljac:curve:start', 0
    'not a fold',     two, [far; b2], {'Curve', 'fold'}, ...
                      'colljac:curve:start', 0
  };
  for k = 1:size (ends, 1)
    [name, prob, start, pairs, expected, least] = ends{k, :};
    count = count + 1;
    options = colljac_options ('Curve', 'fold', 'MaxSteps', 40, pairs{:});
    lastwarn ('');
    try
      ended = colljac_continue (prob, start, options);
      [message, id] = lastwarn ();
      if (least == 0)
        failures{end + 1} = sprintf ('%s: the run started', name);
        continue;
      end
      b1 = ended.p(1, :);
      b2s = ended.p(2, :);
      if (~(strcmp (id, 'colljac:curve') && ~isempty (strfind (message, expected)) ...
            && numel (b1) >= least && max (abs (b1 + b2s .^ 2 / 4)) < 1e-9))
        failures{end + 1} = sprintf ('%s: %d points, %.3g off the curve, %s: %s', name, numel (b1), ...
                                     max (abs (b1 + b2s .^ 2 / 4)), id, message);
      end
      if (strcmp (name, 'out of range') && ~(all (b2s(1:end - 1) <= 0.5) && b2s(end) > 0.5))
        failures{end + 1} = sprintf ('out of range: the run went on to b2 = %.3g', max (b2s));
      end
    catch err
      % The refusal names the multiplier and gives its distance as a number.
      if (least > 0 || ~strcmp (err.identifier, expected) ...
          || isempty (regexp (err.message, 'multiplier[^:]* is \d[\d.e+-]* away from it', 'once')) ...
          || ~isempty (strfind (err.message, 'no a ')))
        failures{end + 1} = sprintf ('%s: %s: %s', name, err.identifier, err.message);
      end
    end
  end

  % A singular bordered matrix: the flip curve p1 = 0 of the 'double'
  % block system meets the flip curve p2 = 0 at (0, 0), where -1 is a
  % double multiplier with two eigenvectors. Started there, or run into
  % it, the curve ends with a warning naming the singular bordered system
  % and returns its points, all on p1 = 0.
  twin = colljac_test_block_system ('double');
  for p2 = [0, -0.1]
    prob = colljac_problem (twin, [0; p2], [1, 2], twin.n, 10, 4);
    count = count + 1;
    lastwarn ('');
    try
      ended = colljac_continue (prob, [circle(prob, 1, 0); p2], ...
                                colljac_options ('Curve', 'flip', 'MaxSteps', 10, 'MaxStep', 0.05));
      [message, id] = lastwarn ();
      if (~(strcmp (id, 'colljac:curve') && ~isempty (strfind (message, 'bordered system is singular')) ...
            && numel (ended.T) >= 1 && max (abs (ended.p(1, :))) < 1e-9 && all (ended.p(2, :) <= 1e-9)))
        failures{end + 1} = sprintf ('singular start at p2 = %g: %d points, %s: %s', p2, ...
                                     numel (ended.T), id, message);
      end
    catch err
      failures{end + 1} = sprintf ('singular start at p2 = %g: %s: %s', p2, err.identifier, err.message);
    end
  end

  % A torus curve and a branch-point curve known in closed form, each
  % started from its point with the kind given: torus_system's cycle of
  % radius 1 + p/2 has its torus points at p = 0 with kappa = cos (2 pi
  % beta); the pitchfork of symmetric cycles of pitchfork_pair is at p = q.
  torus = colljac_problem (torus_system (), [0; 0.3], [1, 2], 3, 14, 4);
  pitchfork = colljac_problem (pitchfork_pair (), [0.1; 0.1], [1, 2], 3, 8, 4);
  closed = {
    'torus',  torus,     [circle(torus, 1, 0); 0.3; cos(0.6 * pi)]
    'branch', pitchfork, [circle(pitchfork, sqrt (1.05), 0.1); 0.1]
  };
  for k = 1:size (closed, 1)
    kind = closed{k, 1};
    prob = closed{k, 2};
    curve = colljac_continue (prob, closed{k, 3}, colljac_options ('Curve', kind, 'MaxSteps', 4, ...
                                                                   'MaxStep', 0.05));
    a = curve.p(1, :);
    b = curve.p(2, :);
    count = count + 1;
    switch kind
      case 'torus'
        miss = max ([abs(a), abs(curve.kappa - cos (2 * pi * b))]);
      case 'branch'
        miss = max ([abs(a - b), abs(curve.tests(2, :))]);   % branchmat's test too
    end
    fprintf ('%s curve: %d points, p_b from %.4f to %.4f, %.2e from the closed form\n', ...
             kind, numel (b), min (b), max (b), miss);
    if (~(numel (b) == 5 && max (b) - min (b) > 0.02 && miss < 1e-8))
      failures{end + 1} = sprintf ('%s curve: %d points over %.3g in p_b, %.3g from the closed form', ...
                                   kind, numel (b), max (b) - min (b), miss);
    end
  end

  fprintf ('Bautin, gradient and closed-form cases: %.1f s\n', toc (started));
  [failures, count] = rossler_flip_curve (failures, count);
  fprintf ('all cases: %.1f s\n', toc (started));
  colljac_test_report (failures, count);
end

% The Rossler flip curve in (c, b) at a = 0.2, from the first period
% doubling in c at b = 0.2; at five of its points c against a one-parameter
% run in c at that b (same mesh) and against ode45 shooting.
function [failures, count] = rossler_flip_curve (failures, count)
  started = tic ();
  system = rossler_system ();
  one = colljac_problem (system, [0.2; 0.2; 2.6], 3, 3, 40, 4);
  u = colljac_cycle_from_orbit (one, [1; 1; 0], 100);
  run = colljac_continue (one, u, colljac_options ('InitialStep', 0.05, 'MaxStep', 0.15, ...
                                                   'Detect', {'flip'}, 'Events', 1, 'Beyond', 0));
  count = count + 1;
  if (numel (run.events) ~= 1)
    failures{end + 1} = 'Rossler: no flip in c at b = 0.2';
    return;
  end
  two = colljac_problem (system, [0.2; 0.2; run.events(1).p], [3, 2], 3, 40, 4);
  quiet = warning ('off', 'colljac:curve');
  flips = colljac_continue (two, run.events(1), colljac_options ('Curve', 'flip', 'MaxStep', 0.1, ...
                                                                 'Range', [-Inf, Inf; 0.1, 0.4]));
  warning (quiet);
  G = two.G;
  K = numel (flips.T);
  fprintf ('Rossler flip curve, N = 40, m = 4: %d points, b from %.3f to %.3f (%.1f s)\n', ...
           K, min (flips.p(2, :)), max (flips.p(2, :)), toc (started));
  count = count + 1;
  if (K < 7)
    failures{end + 1} = sprintf ('Rossler: the flip curve has %d points', K);
    return;
  end
  picked = unique (round (linspace (2, K - 1, 5)));
  for k = picked
    y = flips.points(:, k);
    c = y(G + 2);
    b = y(G + 3);
    % One-parameter run in c at this b, from this cycle moved to c - 0.02.
    fixed = colljac_problem (system, [0.2; b; c - 0.02], 3, 3, 40, 4);
    located = colljac_continue (fixed, [y(1:G + 1); c - 0.02], ...
                                colljac_options ('InitialStep', 0.01, 'MaxStep', 0.02, ...
                                                 'Detect', {'flip'}, 'Events', 1, 'Beyond', 0));
    by_run = NaN;
    if (numel (located.events) == 1)
      by_run = located.events(1).p;
    end
    by_shooting = shooting_flip (system, [0.2; b; c], y(1:3), y(G + 1));
    fprintf ('  b = %.8f  c: curve %.12f  one-parameter run %+.1e  shooting %+.1e\n', ...
             b, c, by_run - c, by_shooting - c);
    count = count + 2;
    if (~(abs (by_run - c) < 1e-7))
      failures{end + 1} = sprintf ('Rossler b = %.6f: the one-parameter flip is %.3g from the curve', b, by_run - c);
    end
    if (~(abs (by_shooting - c) < 1e-7))
      failures{end + 1} = sprintf ('Rossler b = %.6f: the shooting flip is %.3g from the curve', b, by_shooting - c);
    end
  end
  fprintf ('Rossler cases: %.1f s\n', toc (started));
end

% The flip's c at the other parameters of params: the secant method on
% c for mu + 1 = 0, mu the real multiplier nearest -1 of the cycle found
% by shooting (ode45 with its variational equation, tolerances 1e-10).
function c = shooting_flip (system, params, x0, T)
  cs = params(3) + [0, 1e-6];
  gaps = zeros (1, 2);
  for k = 1:2
    [x0, T, gaps(k)] = shooting_cycle (system, params, cs(k), x0, T);
  end
  for iteration = 1:8
    next = cs(2) - gaps(2) * (cs(2) - cs(1)) / (gaps(2) - gaps(1));
    [x0, T, gap] = shooting_cycle (system, params, next, x0, T);
    cs = [cs(2), next];
    gaps = [gaps(2), gap];
    if (abs (cs(2) - cs(1)) < 1e-9)
      break;
    end
  end
  c = cs(2);
end

% Newton's method on x(T) = x(0) with the plane through the first guess
% normal to the field there; the gap mu + 1 from the last monodromy.
function [x0, T, gap] = shooting_cycle (system, params, c, x0, T)
  params(3) = c;
  plist = num2cell (params(:).');
  n = numel (x0);
  normal = system.f (0, x0, plist{:});
  start = x0;
  options = odeset ('RelTol', 1e-10, 'AbsTol', 1e-10);
  rhs = @(t, z) [system.f(0, z(1:n), plist{:}); ...
                 reshape(system.jac(0, z(1:n), plist{:}) * reshape (z(n + 1:end), n, n), n * n, 1)];
  for iteration = 1:8
    [ignored, Z] = ode45 (rhs, [0, T / 2, T], [x0; reshape(eye (n), n * n, 1)], options);
    xT = Z(end, 1:n)';
    M = reshape (Z(end, n + 1:end), n, n);
    step = -[M - eye(n), system.f(0, xT, plist{:}); normal', 0] \ [xT - x0; (x0 - start)' * normal];
    x0 = x0 + step(1:n);
    T = T + step(n + 1);
    if (norm (step) < 1e-9)
      break;
    end
  end
  mu = eig (M);
  real_mu = real (mu(abs (imag (mu)) < 1e-9));
  [ignored, k] = min (abs (real_mu + 1));
  gap = real_mu(k) + 1;
end

% pitchfork_system with a second parameter q: z' = z (p - q - z^2), so
% that the symmetric cycles z = 0, r^2 = 1 + p/2 have their pitchfork at
% p = q.
function system = pitchfork_pair ()
  system.f = @pitchfork_field;
  system.jac = [];
  system.pjac = [];
end

function v = pitchfork_field (t, x, p, q)
  z2 = x(3, :) .* x(3, :);
  g = 1 + p / 2 - x(1, :) .* x(1, :) - x(2, :) .* x(2, :) + z2;
  omega = 1 + z2;
  v = [x(1, :) .* g - omega .* x(2, :); x(2, :) .* g + omega .* x(1, :); x(3, :) .* (p - q - z2)];
end

% The circle of radius r in the first two coordinates (zeros after), as
% the point [x; T = 2 pi; p].
function u = circle (prob, r, b1)
  angle = 2 * pi * prob.mesh.t(:)';
  X = [r * [cos(angle); sin(angle)]; zeros(prob.n - 2, numel (angle))];
  u = [X(:); 2 * pi; b1];
end

% A Rossler cycle near the first period doubling on a coarse mesh, as a
% point of the curve in (c, b): for the gradient checks only.
function y = rossler_guess (prob)
  cycle = colljac_problem (rossler_system (), prob.params, 3, 3, prob.N, prob.m);
  u = colljac_cycle_from_orbit (cycle, [1; 1; 0], 100);
  y = [u; prob.params(2)];
end

% d/dx (J(x) v) of the Bautin field, for the 2-by-M states x and
% directions v: with s = |x|^2, g = b1 + b2 s - s^2 and d = 2 (b2 - 2 s),
% (J v)_i = g v_i + d x_i (x . v) + the rotation, so
% H_ij = d (x_j v_i + x_i v_j) + d (x . v) delta_ij - 8 x_i x_j (x . v).
function H = bautin_hess (t, x, b1, b2, v)
  M = size (x, 2);
  s = x(1, :) .* x(1, :) + x(2, :) .* x(2, :);
  d = 2 * (b2 - 2 * s);
  xv = x(1, :) .* v(1, :) + x(2, :) .* v(2, :);
  H = zeros (2, 2, M);
  for i = 1:2
    for j = 1:2
      H(i, j, :) = reshape (d .* (x(j, :) .* v(i, :) + x(i, :) .* v(j, :)) + d .* xv * (i == j) ...
                            - 8 * x(i, :) .* x(j, :) .* xv, 1, 1, M);
    end
  end
end
