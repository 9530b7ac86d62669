function result = colljac_curve_continue (prob, start, opts)
% result = colljac_curve_continue (prob, start, opts)
%
% Follows a curve of fold, flip, torus or branch points of cycles in the
% two free parameters prob.free = [a, b] (a, the first, is the parameter
% of the one-parameter run), by pseudo-arclength continuation of the
% minimally augmented system
%
%     F(x, T, p_a, p_b) = 0   (collocation, periodicity, phase),
%     g(x, T, p_a, p_b) = 0   (the bordered plug-in's test function),
%
% in the unknowns y = [x; T; p_a; p_b]; a torus curve has kappa as one
% more unknown and two test functions, two entries of torusmat's 2-by-2
% block. The bordered matrices are foldmat, flipmat, torusmat and
% branchmat_full (with branch parameter p_a; branchmat's test function
% is recorded beside it as a check). Newton's rows of g are its
% gradients (colljac_curve_test), from the bordered system's solution
% and its transpose's (one LU) and the second derivatives of f along the
% null vector. The borders are held fixed while a point is corrected and
% made anew from its matrix when it is accepted (colljac_border_update).
%
% start is an event of a one-parameter run (result.events(k): its kind
% and kappa are taken, p_b is prob.params(b)), or a point [x; T; p_a; p_b]
% (torus: kappa after them) with opts.Curve naming the kind. The start is
% first corrected at fixed p_b; a start that is not near a point of the
% kind is the error colljac:curve:start.
%
% opts (colljac_options; missing names take their defaults): Curve,
% Direction (the way p_b goes first), InitialStep, MaxStep, MinStep,
% MaxSteps, Range (2-by-2, a row per free parameter), Detect (the
% codimension-two points to look for, all of the curve's kind when not
% given), Events, Beyond, Verbose, Tolerance, MaxIterations.
%
% At every point the Floquet multipliers come from cyclemult
% (colljac_multipliers). When the codimension-two test functions are at
% hand (colljac_codim2_tests, colljac_codim2_names, colljac_codim2_locate)
% a sign change of one between two accepted points is located by
%     event = colljac_codim2_locate (prob, kind, name, pointA, pointB, corrector, opts)
% with points the structures u (the curve point), tangent, multipliers,
% kappa and tests, and corrector (u_guess, tangent) the point of the
% curve on the hyperplane through u_guess normal to tangent (phase
% relative to pointA, pointA's borders), such a structure too.
%
% The run ends, with a warning colljac:curve saying why and what was
% computed so far returned, when a parameter leaves its range, when the
% step falls below MinStep, when the bordered system is singular, or
% after MaxSteps steps or Beyond steps after the Events-th event.
%
% result: kind, points (one y per column), p (2-by-K), T, kappa (1-by-K,
% [] unless torus), multipliers (n-by-K), unstable, stable, tests (a row
% per name of test_names: the test function(s) and the codimension-two
% test functions), test_names, events, rejected, prob.

  opts = colljac_curve_options (opts);
  G = prob.G;
  [kind, y] = starting_point (prob, start, opts);
  plugin_kind = kind;
  if (strcmp (kind, 'branch'))
    plugin_kind = 'branch_full';
  end
  torus = strcmp (kind, 'torus');
  tolerance = opts.Tolerance;
  most = opts.MaxIterations;

  [prob1, u1, kappa] = colljac_curve_slice (prob, y);
  borders = colljac_border_update (plugin_kind, prob1, u1, [], kappa);
  if (torus)
    % The entries of the block are not independent (near the point it is
    % a multiple of one 2-by-2 matrix): two whose gradients are not.
    [ignored, gradients] = colljac_curve_test (kind, prob, y, borders, colljac_curve_local (prob, y, kind));
    borders.pair = best_pair (gradients, G);
  end
  % Corrected at fixed p_b first.
  along_b = zeros (size (y));
  along_b(G + 3) = sign (opts.Direction);
  guess = y;
  [y, ok, ignored, test] = colljac_curve_correct (kind, prob, y, along_b, y, borders, tolerance, most);
  if (~ok)
    % Most often the start is far from such a point: its multipliers say how far.
    s = point_multipliers (prob, guess);
    require_near (kind, s, guess, G);
    if (test.singular)
      % On the curve, but no step can be made from a singular matrix: the
      % start is all the run has.
      result = struct ('kind', kind, 'points', guess, 'p', guess(G + 2:G + 3), 'T', guess(G + 1), ...
                       'kappa', [], 'multipliers', s.all, 'unstable', s.unstable, ...
                       'stable', s.unstable == 0, 'tests', zeros (0, 1), ...
                       'test_names', {test_names(kind)}, 'events', empty_events (), ...
                       'rejected', struct ('kind', {}, 'p', {}, 'why', {}), 'prob', prob);
      if (torus)
        result.kappa = guess(end);
      end
      warning ('colljac:curve', ['colljac_continue: the %s curve ends after 1 point: the bordered ' ...
                                 'system is singular at the start (p_a, p_b) = (%.10g, %.10g): ' ...
                                 'its solves are not finite, fail their backward-error check or have a condition above 1e12'], ...
               kind, guess(G + 2), guess(G + 3));
      return;
    end
    error ('colljac:curve:start', ...
           'colljac_continue: no %s point of cycles near the start (Newton did not converge at p_b = %.10g)', ...
           kind, y(G + 3));
  end
  if (torus)
    borders.pair = best_pair (test.gradients, G);
  end
  s = point_multipliers (prob, y);
  require_near (kind, s, y, G);
  t = colljac_curve_tangent (prob, y, test.K, along_b);
  [borders, check] = renew_borders (kind, plugin_kind, prob, y, borders, test, []);

  codim2 = codim2_setup (kind, opts);
  point = curve_point (y, t, s, kind, codim2, G);
  result = struct ('kind', kind, 'points', y, 'p', y(G + 2:G + 3), 'T', y(G + 1), ...
                   'kappa', [], 'multipliers', s.all, 'unstable', s.unstable, 'stable', [], ...
                   'tests', [test.g; check.value; point.tests], ...
                   'test_names', {[test_names(kind), check.names, codim2.names]}, ...
                   'events', empty_events (), 'rejected', struct ('kind', {}, 'p', {}, 'why', {}), ...
                   'prob', prob);
  if (torus)
    result.kappa = y(end);
  end
  h = opts.InitialStep;
  after = -1;
  why = '';
  for step = 1:opts.MaxSteps
    try
      [next, ok, iterations, test] = colljac_curve_correct (kind, prob, y + h * t, t, y, borders, ...
                                                            tolerance, most);
    catch err
      if (~strcmp (err.identifier, 'colljac:equilibrium') && ~strcmp (err.identifier, 'colljac:zeroPeriod'))
        rethrow (err);
      end
      ok = false;
      test = struct ('singular', false);
    end
    if (test.singular)
      % A smaller step would meet the same matrix: the curve cannot go on.
      why = sprintf (['the bordered system is singular near (p_a, p_b) = (%.10g, %.10g): ' ...
                      'its solves are not finite, fail their backward-error check or have a condition above 1e12'], y(G + 2), y(G + 3));
      break;
    end
    if (~ok)
      h = h / 2;
      if (h < opts.MinStep)
        why = sprintf ('the step fell below %g at (p_a, p_b) = (%.10g, %.10g)', ...
                       opts.MinStep, y(G + 2), y(G + 3));
        break;
      end
      continue;
    end
    if (torus)
      borders.pair = best_pair (test.gradients, G);
    end
    tn = colljac_curve_tangent (prob, next, test.K, t);
    sn = point_multipliers (prob, next);
    try
      [borders_next, check] = renew_borders (kind, plugin_kind, prob, next, borders, test, check);
    catch err
      if (~strcmp (err.identifier, 'colljac:zeroBorder'))
        rethrow (err);
      end
      why = sprintf ('the bordered system is singular at (p_a, p_b) = (%.10g, %.10g)', ...
                     next(G + 2), next(G + 3));
      break;
    end
    next_point = curve_point (next, tn, sn, kind, codim2, G);
    events = locate_codim2 (prob, kind, codim2, point, next_point, borders, opts);
    result.events = [result.events, events];
    borders = borders_next;

    y = next;
    t = tn;
    s = sn;
    point = next_point;
    result.points(:, end + 1) = y;
    result.p(:, end + 1) = y(G + 2:G + 3);
    result.T(end + 1) = y(G + 1);
    if (torus)
      result.kappa(end + 1) = y(end);
    end
    result.multipliers(:, end + 1) = s.all;
    result.unstable(end + 1) = s.unstable;
    result.tests(:, end + 1) = [test.g; check.value; point.tests];
    if (opts.Verbose)
      fprintf ('  step %3d  p = (%+.8f, %+.8f)  T = %.8f  unstable %d  (%d Newton steps)\n', ...
               step, y(G + 2), y(G + 3), y(G + 1), s.unstable, iterations);
      for e = events
        fprintf ('    %s located at p = (%.12f, %.12f)\n', e.kind, e.p(1), e.p(2));
      end
    end
    if (numel (result.events) >= opts.Events && after < 0)
      after = opts.Beyond;
    end
    outside = y(G + 2:G + 3) < opts.Range(:, 1) | y(G + 2:G + 3) > opts.Range(:, 2);
    if (any (outside))
      why = sprintf ('the curve left the parameter range at (p_a, p_b) = (%.10g, %.10g)', ...
                     y(G + 2), y(G + 3));
      break;
    end
    if (after == 0)
      break;
    end
    after = after - 1;
    h = colljac_next_step (h, iterations, opts.MaxStep);
  end
  result.stable = result.unstable == 0;
  if (~isempty (why))
    count = size (result.points, 2);
    points = 'points';
    if (count == 1)
      points = 'point';
    end
    warning ('colljac:curve', 'colljac_continue: the %s curve ends after %d %s: %s', ...
             kind, count, points, why);
  end
end

% The kind of curve and the first guess of its point y.
function [kind, y] = starting_point (prob, start, opts)
  G = prob.G;
  kinds = {'fold', 'flip', 'torus', 'branch'};
  if (isstruct (start))
    kind = start.kind;
    if (~any (strcmp (opts.Curve, {'cycle', kind})))
      error ('colljac:curve:start', 'colljac_continue: the start is a %s event, not a %s point', ...
             kind, opts.Curve);
    end
    y = [start.u(1:G + 2); prob.params(prob.free(2))];
    if (strcmp (kind, 'torus'))
      y(end + 1) = start.kappa;
    end
  else
    kind = opts.Curve;
    y = start(:);
    if (strcmp (kind, 'torus') && numel (y) == G + 3)
      [prob1, u1] = colljac_curve_slice (prob, y);
      s = colljac_multipliers (prob1, u1);
      y(end + 1) = s.kappa;
    end
    wanted = G + 3 + strcmp (kind, 'torus');
    if (numel (y) ~= wanted)
      error ('colljac:curve:start', 'colljac_continue: a %s curve starts from %d values, not %d', ...
             kind, wanted, numel (y));
    end
  end
  if (~any (strcmp (kind, kinds)))
    error ('colljac:curve:start', 'colljac_continue: no curve of kind ''%s''; the kinds are %s', ...
           kind, strjoin (kinds, ', '));
  end
  if (~all (isfinite (y)))
    error ('colljac:curve:start', 'colljac_continue: the start of the %s curve is not finite', kind);
  end
end

function s = point_multipliers (prob, y)
  [prob1, u1] = colljac_curve_slice (prob, y);
  s = colljac_multipliers (prob1, u1);
end

% A corrected start must have the multiplier of its kind near the unit
% circle; Newton may have gone elsewhere.
function require_near (kind, s, y, G)
  mu = s.nontrivial(:);
  near = true;
  switch kind
    case {'fold', 'branch'}
      miss = min (abs (mu - 1));
      what = 'its nontrivial multiplier nearest 1 is %.3g away from it';
    case 'flip'
      miss = min (abs (mu + 1));
      what = 'its multiplier nearest -1 is %.3g away from it';
    case 'torus'
      pair = mu(abs (imag (mu)) > 0);
      if (isempty (pair))
        % A real multiplier on the circle is a fold or a flip, never a torus.
        near = false;
        miss = min (abs (abs (mu) - 1));
        what = 'it has no complex multiplier; its multiplier nearest the unit circle is %.3g away from it';
      else
        miss = min (abs (abs (pair) - 1));
        what = 'its complex multiplier nearest the unit circle is %.3g away from it';
      end
  end
  if (isempty (miss))
    miss = Inf;
    what = 'it has no nontrivial multiplier (%g)';
  end
  if (~near || ~(miss < 0.05))
    error ('colljac:curve:start', ...
           ['colljac_continue: the start is no %s point: ', what, ' at (p_a, p_b) = (%.10g, %.10g)'], ...
           kind, miss, y(G + 2), y(G + 3));
  end
end

% The two entries of torusmat's block whose gradients in (p_a, p_b, kappa)
% are farthest from parallel.
function pair = best_pair (gradients, G)
  block = gradients(:, G + 2:G + 4);
  pairs = nchoosek (1:4, 2);
  best = -1;
  pair = [1, 4];
  for k = 1:size (pairs, 1)
    q = svd (block(pairs(k, :), :));
    if (q(2) > best)
      best = q(2);
      pair = pairs(k, :);
    end
  end
end

% Borders made anew at y from its bordered matrix, and for a branch
% curve branchmat's test function there (its own borders renewed too).
function [borders, check] = renew_borders (kind, plugin_kind, prob, y, borders, test, check)
  [prob1, u1, kappa] = colljac_curve_slice (prob, y);
  pair = [];
  if (isfield (borders, 'pair'))
    pair = borders.pair;
  end
  borders = colljac_border_update (plugin_kind, prob1, u1, borders, kappa, test.M);
  if (~isempty (pair))
    borders.pair = pair;
  end
  if (~strcmp (kind, 'branch'))
    check = struct ('value', zeros (0, 1), 'names', {{}}, 'borders', []);
    return;
  end
  if (isempty (check))
    check = struct ('value', NaN, 'names', {{'g_branchmat'}}, 'borders', []);
    check.borders = colljac_border_update ('branch', prob1, u1, []);
  else
    check.borders = colljac_border_update ('branch', prob1, u1, check.borders);
  end
  check.value = colljac_test_function ('branch', prob1, u1, check.borders);
end

function names = test_names (kind)
  if (strcmp (kind, 'torus'))
    names = {'g1', 'g2'};           % the two entries of the block in use
  else
    names = {'g'};
  end
end

% The codimension-two names of kind to look for, when their functions
% are there.
function codim2 = codim2_setup (kind, opts)
  codim2 = struct ('names', {{}}, 'watched', {{}}, 'active', false);
  here = fileparts (mfilename ('fullpath'));
  if (strcmp (kind, 'branch') || ~(exist (fullfile (here, 'colljac_codim2_tests.m'), 'file') ...
        && exist (fullfile (here, 'colljac_codim2_names.m'), 'file')))
    return;
  end
  codim2.names = colljac_codim2_names (kind);
  codim2.names = codim2.names(:).';
  if (ischar (opts.Detect) && strcmp (opts.Detect, 'all'))
    codim2.watched = codim2.names;
  else
    codim2.watched = codim2.names(ismember (codim2.names, opts.Detect));
  end
  codim2.active = true;
end

function point = curve_point (y, t, s, kind, codim2, G)
  kappa = [];
  if (strcmp (kind, 'torus'))
    kappa = y(G + 4);
  end
  tests = zeros (0, 1);
  if (codim2.active)
    tests = colljac_codim2_tests (kind, s.all, kappa);
    tests = tests(:);
  end
  point = struct ('u', y, 'tangent', t, 'multipliers', s.all, 'kappa', kappa, 'tests', tests);
end

function events = empty_events ()
  events = struct ('kind', {}, 'u', {}, 'p', {}, 'T', {}, 'multipliers', {}, 'kappa', {}, ...
                   'bracket', {}, 'g', {}, 'evaluations', {}, 'check', {});
end

% The codimension-two points between two accepted points, where a watched
% test function changes sign.
function events = locate_codim2 (prob, kind, codim2, a, b, borders, opts)
  events = empty_events ();
  if (~codim2.active || isempty (codim2.watched))
    return;
  end
  corrector = @(guess, tangent) corrected (prob, kind, guess, tangent, a.u, borders, opts, codim2);
  for k = 1:numel (codim2.watched)
    q = find (strcmp (codim2.names, codim2.watched{k}), 1);
    ga = a.tests(q);
    gb = b.tests(q);
    if (~(isfinite (ga) && isfinite (gb) && sign (ga) * sign (gb) < 0))
      continue;
    end
    event = colljac_codim2_locate (prob, kind, codim2.watched{k}, a, b, corrector, opts);
    events(end + 1) = normalised (event, prob);
  end
end

function point = corrected (prob, kind, guess, tangent, reference, borders, opts, codim2)
  [y, ok, ignored, test] = colljac_curve_correct (kind, prob, guess, tangent, reference, borders, ...
                                                  opts.Tolerance, opts.MaxIterations);
  if (~ok)
    error ('colljac:curve:correct', 'colljac_continue: no %s point on the hyperplane at (p_a, p_b) = (%.10g, %.10g)', ...
           kind, guess(prob.G + 2), guess(prob.G + 3));
  end
  t = colljac_curve_tangent (prob, y, test.K, tangent);
  point = curve_point (y, t, point_multipliers (prob, y), kind, codim2, prob.G);
end

% An event with every field of the result's events (missing ones empty).
function e = normalised (event, prob)
  e = struct ('kind', '', 'u', [], 'p', [], 'T', [], 'multipliers', [], 'kappa', [], ...
              'bracket', [], 'g', [], 'evaluations', [], 'check', []);
  names = fieldnames (e);
  for k = 1:numel (names)
    if (isfield (event, names{k}))
      e.(names{k}) = event.(names{k});
    end
  end
  if (isempty (e.p) && ~isempty (e.u))
    e.p = e.u(prob.G + 2:prob.G + 3);
  end
  if (isempty (e.T) && ~isempty (e.u))
    e.T = e.u(prob.G + 1);
  end
end
