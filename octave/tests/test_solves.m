function test_solves ()
% test_solves ()
%
% The linear solves of the continuation helpers are backward stable where
% sparse backslash with its default threshold pivoting is not: on the
% Newton matrix of the Rossler period-2 cycle at c = 3.31 (N = 120, m = 4,
% condition about 4e6), directly (the helper, with A and with A' from one
% factorisation, several right-hand sides) and through colljac_tangent;
% the continuation from there locates the second period doubling where
% shooting puts it; a solve that cannot be trusted warns
% colljac:backwardError with its value; the user's spparms stays as set.

  addpath (fullfile (getenv ('COLLJAC_SOURCE_DIR'), 'examples', 'octave'));
  failures = {};
  count = 0;
  [solve, folder] = private_solve ();
  remove = onCleanup (@() remove_folder (folder));
  user = spparms ();
  restore = onCleanup (@() spparms (user));
  spparms ('default');

  [prob, u] = rossler_period_two (120, 4);
  direction = [zeros(prob.G + 1, 1); 1];
  record = colljac_phase (prob, u);
  J = colljac_cycle_jacobian (prob, u, record);
  A = [J; (prob.weights .* direction)'];
  state = rand ('state');
  rand ('state', 7);
  exact = rand (size (A, 1), 3) - 0.5;
  rand ('state', state);
  b = A * exact;
  bt = A' * exact;
  kappa = condest (A);

  % The fixture shows the fault: backslash with piv_tol = 0.1 loses digits.
  count = count + 1;
  plain = A \ b(:, 1);
  if (~(backward_error (A, plain, b(:, 1)) > 1e-10))
    failures{end + 1} = sprintf (['fixture: backslash has the backward error %.2g here; the case ' ...
                                  'no longer shows unstable pivoting'], backward_error (A, plain, b(:, 1)));
  end

  % The helper, with A and with A' from the same factors, whatever the
  % user's threshold (a worse one here).
  spparms ('piv_tol', 0.01);
  [x, factors, eta] = solve (A, b);
  [xt, ignored, eta_t] = solve (factors, bt, 'transpose');
  spparms ('default');
  cases = {'A x = b', x, eta, A, b; 'A'' x = b', xt, eta_t, A', bt};
  for k = 1:size (cases, 1)
    [name, y, reported, matrix, rhs] = cases{k, :};
    count = count + 1;
    measured = zeros (1, size (rhs, 2));
    for j = 1:size (rhs, 2)
      measured(j) = backward_error (matrix, y(:, j), rhs(:, j));
    end
    forward = max (max (abs (y - exact))) / max (max (abs (exact)));
    if (~(max (measured) < 1e-15 && max (abs (reported - measured)) <= 1e-16 ...
          && forward < 10 * kappa * eps))
      failures{end + 1} = sprintf (['%s: backward error %.2g (reported %.2g), forward error %.2g; ' ...
                                    'want below 1e-15 and 10 cond (A) eps = %.2g'], name, ...
                                   max (measured), max (reported), forward, 10 * kappa * eps);
    end
  end

  % Through the toolbox: the tangent is the null vector of J.
  count = count + 1;
  t = colljac_tangent (prob, u, direction, u);
  residual = norm (J * t, 1) / (norm (J, 1) * norm (t, 1));
  if (~(residual < 1e-15))
    failures{end + 1} = sprintf ('colljac_tangent: |J t| / (|J| |t|) = %.2g', residual);
  end

  % The second period doubling: shooting with ode45 (tolerances 1e-13,
  % 1e-14) puts it at c = 3.837358168410; this mesh at 3.837358168442.
  % The user's pivoting threshold, a poor one, is theirs: the toolbox's
  % solves neither use nor change it.
  count = count + 1;
  spparms ('piv_tol', 0.05);
  try
    result = colljac_continue (prob, u, colljac_options ('Detect', {'flip'}, 'Events', 1, 'Beyond', 0, ...
                                                         'InitialStep', 0.05, 'MaxStep', 0.15));
    flip = result.events(strcmp ({result.events.kind}, 'flip'));
    if (numel (flip) ~= 1 || ~(abs (flip(1).p - 3.837358168410) < 1e-9))
      failures{end + 1} = sprintf ('second flip: at c = [%s], want 3.837358168410 to 1e-9', ...
                                   num2str ([flip.p], '%.12f '));
    end
  catch err
    failures{end + 1} = sprintf ('second flip: %s', err.message);
  end
  count = count + 1;
  if (spparms ('piv_tol') ~= 0.05)
    failures{end + 1} = sprintf ('spparms: piv_tol set to 0.05 is %g after the continuation', ...
                                 spparms ('piv_tol'));
  end
  spparms ('default');

  % Solves that cannot be trusted warn with their backward error: growth
  % 2^(n-1) under partial pivoting (full, LAPACK), a zero pivot (sparse),
  % and a tangent whose orientation row is zero.
  n = 60;
  W = eye (n) - tril (ones (n), -1);
  W(:, n) = 1;
  bad = {'Wilkinson''s growth matrix, n = 60', @() solve (W, W * (1 + (1:n)' / n));
         'a singular sparse matrix', @() solve (sparse ([1, 2; 2, 4]), [1; 1]);
         'colljac_tangent with a zero direction', @() colljac_tangent (prob, u, 0 * direction, u)};
  for k = 1:size (bad, 1)
    count = count + 1;
    [id, message] = warning_of (bad{k, 2});
    value = regexp (message, 'backward error ([-+.0-9eEInfNa]+)', 'tokens', 'once');
    if (~strcmp (id, 'colljac:backwardError') || isempty (value))
      failures{end + 1} = sprintf ('%s: the warning is ''%s'' (%s)', bad{k, 1}, message, id);
    elseif (~(str2double (value{1}) > 1e-10 || isnan (str2double (value{1}))))
      failures{end + 1} = sprintf ('%s: the warning names %s', bad{k, 1}, value{1});
    end
  end
  % A right one does not warn.
  count = count + 1;
  [id, message] = warning_of (@() solve (sparse ([2, 1; 1, 3]), [1; 2]));
  if (~isempty (id))
    failures{end + 1} = sprintf ('a regular 2-by-2 solve warns: %s', message);
  end

  colljac_test_report (failures, count);
end

% The helper is private to the continuation functions: a copy of the same
% file, public in a folder of its own, lets the test call it directly.
function [solve, folder] = private_solve ()
  folder = tempname ();
  mkdir (folder);
  copyfile (fullfile (getenv ('COLLJAC_OCTAVE_INST'), 'private', 'colljac_solve.m'), folder);
  addpath (folder);
  solve = @colljac_solve;
end

function remove_folder (folder)
  rmpath (folder);
  delete (fullfile (folder, 'colljac_solve.m'));
  rmdir (folder);
end

function eta = backward_error (A, x, b)
  eta = norm (A * x - b, 1) / (norm (A, 1) * norm (x, 1) + norm (b, 1));
end

% The last warning f raises, its id and message ('' when it raises none).
function [id, message] = warning_of (f)
  lastwarn ('', '');
  f ();
  [message, id] = lastwarn ();
end

% The Rossler period-2 cycle at a = b = 0.2, c = 3.31 on N intervals of m
% points: ode45 onto the attractor, one period between every other upward
% crossing of y = 0, corrected at fixed c.
function [prob, u] = rossler_period_two (N, m)
  c = 3.31;
  prob = colljac_problem (rossler_system (), [0.2; 0.2; c], 3, 3, N, m);
  plist = num2cell (prob.params.');
  rhs = @(t, x) prob.f (t, x, plist{:});
  tight = odeset ('RelTol', 1e-11, 'AbsTol', 1e-12);
  [ignored, Y] = ode45 (rhs, [0, 300], [1; 1; 0], tight);
  crossing = odeset (tight, 'Events', @(t, x) deal (x(2), 0, 1));
  [ignored, ignored, te, ye] = ode45 (rhs, [0, 30], Y(end, :).', crossing);
  [ignored, Y] = ode45 (rhs, prob.mesh.t * (te(3) - te(1)), ye(1, :).', tight);
  u = [reshape(Y.', [], 1); te(3) - te(1); c];
  [u, ok] = colljac_correct (prob, u, [zeros(prob.G + 1, 1); 1], u);
  if (~ok)
    error ('test_solves: no period-2 cycle at c = 3.31');
  end
end
