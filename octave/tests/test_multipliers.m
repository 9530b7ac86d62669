function test_multipliers ()
% test_multipliers ()
%
% colljac_multipliers against cycles whose multipliers are known in closed
% form: which multiplier is the trivial one where the others are far below
% what the monodromy matrix resolves, far above 1, complex, or next to 1;
% the test functions and counts made from them, on the exact cycles and
% along a continuation; and the refusal of equilibria and of a u that is
% not a cycle.
%
% The fixture is a ring: in the plane, about the centre c, r' = k r (1 -
% r^2/a^2) and theta' = 1, so the circle r = a, T = 2 pi is a cycle with
% the multipliers 1 and exp(-4 pi k) whatever a and c; further states z
% with z' = B z, z = 0 on the cycle, add the multipliers exp(2 pi eig(B)).

  failures = {};
  count = 0;

  % k, radius, centre, B.
  cases = {1,   1,    [0; 0],   [];
           2,   1,    [0; 0],   [];
           3,   1,    [0; 0],   [];
           4,   1,    [0; 0],   [];
           5,   1,    [0; 0],   [];
           6,   1,    [0; 0],   [];
           7,   1,    [0; 0],   [];
           7.3, 1,    [0; 0],   [];
           8,   1,    [0; 0],   [];
           9,   1,    [0; 0],   [];
           10,  1,    [0; 0],   [];
           1,   1,    [0; 0],   2.5;                               % 6.6e6
           8,   1,    [0; 0],   3;                                 % 1.5e8 and 2.2e-44
           5,   1,    [0; 0],   -1e-3;                             % 0.9937: two near 1
           5,   1,    [0; 0],   1e-3;                              % 1.0063
           1,   1,    [0; 0],   [0.3, -1.3; 1.3, 0.3];             % unstable pair
           6,   1,    [0; 0],   [-0.1, -1.3; 1.3, -0.1];           % stable pair
           5,   1,    [0; 0],   [0.01, -0.05; 0.05, 0.01];         % pair near 1
           1,   1,    [0; 0],   [-8, -0.3; 0.3, -8];               % pair at 1.5e-22
           7,   1,    [0; 0],   blkdiag(2.5, [-0.05, -0.2; 0.2, -0.05], -8);
           1,   1e-9, [0; 0],   [];                                % a tiny cycle
           1,   1e-2, [1e4; 0], [];                                % small against its place
           5,   2,    [3; -2],  [-0.1, -1.3; 1.3, -0.1]};
  for j = 1:size (cases, 1)
    [k, a, c, B] = cases{j, :};
    [prob, u] = ring_cycle (k, a, c, B, 40);
    want = [exp(-4 * pi * k); exp(2 * pi * eig (B))];
    name = sprintf ('k = %g, a = %g, c = (%g, %g), eig (B) = [%s]', k, a, c(1), c(2), ...
                    num2str (eig (B).', '%g '));
    count = count + 1;
    problem = compare (colljac_multipliers (prob, u), want);
    if (~isempty (problem))
      failures{end + 1} = sprintf ('%s: %s', name, problem);
    end
  end

  % Along a continuation in k the cycle stays put and stays stable: at
  % every point no multiplier is unstable, prod (mu - 1) is exp(-4 pi k) - 1,
  % and no bifurcation is reported. (On this mesh the trivial multiplier
  % of a corrected cycle comes out a rounding above 1.)
  [prob, u] = ring_cycle (1, 1, [0; 0], [], 30, 3);
  count = count + 1;
  try
    result = colljac_continue (prob, u, colljac_options ('InitialStep', 0.5, 'MaxStep', 1, 'Range', [0.5, 10.5]));
    fold = result.tests(strcmp (result.test_names, 'fold'), :);
    wrong = result.unstable ~= 0 | ~(abs (fold - (exp (-4 * pi * result.p) - 1)) < 1e-6);
    if (max (result.p) < 10 || any (wrong) || ~isempty (result.events))
      failures{end + 1} = sprintf (['continuation in k: up to k = %g, wrong at k = [%s], ' ...
                                    '%d bifurcations reported'], max (result.p), ...
                                   num2str (result.p(wrong), '%g '), numel (result.events));
    end
  catch err
    failures{end + 1} = sprintf ('continuation in k: %s', err.message);
  end

  % Equilibria: a constant profile at the centre, the same moved by
  % rounding, and a moving profile of period 0.
  B = [-0.1, -1.3; 1.3, -0.1];
  still = {'at the origin',        [0; 0],   0,     2 * pi;
           'at (3, -2)',           [3; -2],  0,     2 * pi;
           'at (3, -2), rounding', [3; -2],  1e-15, 2 * pi;
           'period 0',             [3; -2],  1,     0};
  for j = 1:size (still, 1)
    [name, c, radius, T] = still{j, :};
    [prob, u] = ring_cycle (2, 1, c, B, 20);
    t = 2 * pi * prob.mesh.t(:).';
    X = [c(1) + radius * cos(t); c(2) + radius * sin(t); zeros(2, prob.P)];
    u = [X(:); T; 2];
    count = count + 1;
    [identifier, message] = raised (@() colljac_multipliers (prob, u));
    if (~(strcmp (identifier, 'colljac:equilibrium') ...
          && strncmp (message, 'colljac_multipliers: the state is an equilibrium: ', 50)))
      failures{end + 1} = sprintf ('equilibrium %s: raised "%s" (%s)', name, identifier, message);
    end
  end

  % The circle run at half its period is no cycle: no multiplier near 1.
  [prob, u] = ring_cycle (1, 1, [0; 0], [], 40);
  u(prob.G + 1) = pi;
  count = count + 1;
  [identifier, message] = raised (@() colljac_multipliers (prob, u));
  if (~strcmp (identifier, 'colljac:trivialMultiplier'))
    failures{end + 1} = sprintf ('half the period: raised "%s" (%s)', identifier, message);
  end

  colljac_test_report (failures, count);
end

% The ring of radius a about c with contraction k and the linear block B,
% its problem on N intervals of m points (default 4; k the free
% parameter), and its cycle: the circle, z = 0, T = 2 pi.
function [prob, u] = ring_cycle (k, a, c, B, N, m)
  if (nargin < 6)
    m = 4;
  end
  d = size (B, 1);
  n = 2 + d;
  sys.f = @(t, x, k) ring_field (x, k, a, c, B);
  sys.jac = @(t, x, k) ring_jacobian (x, k, a, c, B);
  sys.pjac = [];
  prob = colljac_problem (sys, k, 1, n, N, m);
  t = 2 * pi * prob.mesh.t(:).';
  X = [c(1) + a * cos(t); c(2) + a * sin(t); zeros(d, prob.P)];
  u = [X(:); 2 * pi; k];
end

function v = ring_field (x, k, a, c, B)
  dx = x(1, :) - c(1);
  dy = x(2, :) - c(2);
  g = k * (1 - (dx .* dx + dy .* dy) / a ^ 2);
  v = [g .* dx - dy; g .* dy + dx; B * x(3:end, :)];
end

function J = ring_jacobian (x, k, a, c, B)
  dx = x(1) - c(1);
  dy = x(2) - c(2);
  g = k * (1 - (dx * dx + dy * dy) / a ^ 2);
  q = 2 * k / a ^ 2;
  J = blkdiag ([g - q * dx * dx, -q * dx * dy - 1; -q * dx * dy + 1, g - q * dy * dy], B);
end

% '' when s holds the multipliers want besides the trivial one, and the
% counts and test functions they give; else what is wrong.
function problem = compare (s, want)
  problem = '';
  got = s.nontrivial;
  if (numel (got) ~= numel (want))
    problem = sprintf ('%d nontrivial multipliers, not %d', numel (got), numel (want));
    return;
  end
  % Each wanted multiplier matched to a computed one: the logarithms
  % agree, relative to their size (the mesh's error is one in the
  % exponent), so that 1e-55 is checked as closely as 1e6.
  left = true (size (got));
  for j = 1:numel (want)
    apart = abs (log (got) - log (want(j))) ./ max (1, abs (log (want(j))));
    apart(~left) = Inf;
    [closest, nearest] = min (apart);
    if (~(closest < 1e-3))
      problem = sprintf ('nontrivial [%s], not [%s]', num2str (got.', '%.4g '), ...
                         num2str (want.', '%.4g '));
      return;
    end
    left(nearest) = false;
  end
  % Each check: what, the value, the value wanted, the tolerance.
  [ignored, nearest] = min (abs (abs (want) - 1));
  critical = log (want(nearest));
  fold = real (prod (want - 1));
  flip = real (prod (want + 1));
  unstable = sum (abs (want) > 1);
  found = log (s.critical);
  checks = {'trivial multiplier', s.trivial,  1,        1e-6;
            'unstable',           s.unstable, unstable, 0;
            'fold',               s.fold,     fold,     1e-3 * abs(fold);
            'flip',               s.flip,     flip,     1e-3 * abs(flip);
            'log critical',       found,      critical, 1e-3 * max(1, abs(critical))};
  pair = imag (want) > 0;
  if (any (pair))
    upper = want(pair);
    [ignored, nearest] = min (abs (abs (upper) - 1));
    torus = prod (abs (upper) .^ 2 - 1);
    kappa = cos (angle (upper(nearest)));
    size_of = max (1, abs (log (upper(nearest))));
    checks(end + 1, :) = {'torus', s.torus, torus, 1e-3 * abs(torus)};
    checks(end + 1, :) = {'kappa', s.kappa, kappa, 1e-6 * size_of};
  elseif (~(isnan (s.torus) && isnan (s.kappa)))
    problem = sprintf ('torus %g and kappa %g without a complex pair', s.torus, s.kappa);
    return;
  end
  for j = 1:size (checks, 1)
    [what, value, expected, tolerance] = checks{j, :};
    if (~(abs (value - expected) <= tolerance))
      problem = sprintf ('%s %s, not %s', what, num2str (value, 6), num2str (expected, 6));
      return;
    end
  end
end

function [identifier, message] = raised (call)
  identifier = '';
  message = 'no error';
  try
    call ();
  catch err
    identifier = err.identifier;
    message = err.message;
  end
end
