function result = colljac_continue (prob, start, opts)
% result = colljac_continue (prob, start)
% result = colljac_continue (prob, start, opts)
%
% Follows a family of cycles (colljac_problem) from the approximate cycle
% start = [x; T; p] and locates its folds, flips, tori and branch points;
% or, with the option Curve 'fold', 'flip', 'torus' or 'branch' and two
% free parameters in prob, follows the curve of that bifurcation from
% start = [x; T; p_a; p_b] (torus: [x; T; p_a; p_b; kappa]) and locates
% the codimension-two points on it. start may also be an event of a
% previous result, result.events(k): a cycle run goes on from its point,
% and Curve defaults to its kind. opts is [] or a structure from
% colljac_options (its names in any case).
%
% The cycles. The first point is start corrected at fixed p. Each step
% predicts along the unit tangent and corrects by Newton's method with
% cyclemat's Jacobian and the pseudo-arclength condition (colljac_correct,
% sparse LU with partial pivoting), the phase relative to the previous
% cycle (colljac_phase). At every point the Floquet multipliers come from
% cyclemult (colljac_multipliers), and every test function is evaluated
% twice: with the bordering vectors made at the previous point, to
% compare with its value there, and with new vectors made from this
% point's matrix (colljac_border_update) for the next step.
%
% Between two points a bifurcation is detected by sign changes:
%   fold    the tangent's parameter component (the family turns back);
%           located as the zero of foldmat's test function;
%   flip    prod (mu + 1) over the nontrivial multipliers and flipmat's
%           test function; located with flipmat;
%   torus   prod (|mu|^2 - 1) over the complex pairs and torusmat's test
%           function (kappa from the multipliers); located with torusmat;
%   branch  prod (mu - 1) over the nontrivial multipliers without a turn
%           of the family, and the test functions of branchmat_full and
%           branchmat; located with branchmat_full, and again with
%           branchmat for a check.
% A test function that changes sign where the multipliers do not has gone
% through a pole (its borders are off): the bracket goes to
% result.rejected. One that does not change sign where they do gets one
% more try with borders made anew at the bracket's first point, and goes
% to result.rejected if it still misses the zero.
%
% The options (colljac_options): Direction, InitialStep, MaxStep, MinStep,
% MaxSteps, Range, Detect, Events, Beyond, Verbose, Tolerance and
% MaxIterations.
%
% result, the same for every kind of run, has the fields kind ('cycle',
% or the curve's kind), points (one point per column), p (the free
% parameters' values, numel (prob.free)-by-K), T (1-by-K), kappa (1-by-K
% along a torus curve, else []), multipliers (n-by-K), unstable (1-by-K,
% the nontrivial multipliers outside the unit circle), stable, tests (a
% row of values per test function, named in test_names, with the borders
% made at each point), events (a structure array: kind, u, p, T,
% multipliers, kappa, bracket (the arclength between the bracket's ends),
% and for cycles g, evaluations and check), rejected and prob.
%
%   prob = colljac_problem (system, params, 3, 3, 40, 4);
%   result = colljac_continue (prob, u, colljac_options ('Events', 1));
%
% See also: colljac_options, colljac_problem, colljac_correct,
% colljac_multipliers, colljac_test_function, colljac_locate

  me = 'colljac_continue';
  if (nargin < 2 || nargin > 3)
    colljac_usage (me);
  end
  if (nargin < 3)
    opts = [];
  end
  colljac_require (me, 'prob', prob, 'problem');
  opts = colljac_option_apply (me, opts, {});
  kind = opts.Curve;
  if (isempty (kind))
    kind = 'cycle';
    if (isstruct (start) && isfield (start, 'kind'))
      kind = start.kind;
      if (~any (strcmp (kind, {'cycle', 'fold', 'flip', 'torus', 'branch'})))
        error ('colljac:colljac_continue:Curve', ...
               '%s: an event of kind ''%s'' lies on more than one curve; give the option Curve', ...
               me, kind);
      end
    end
  end
  opts.Curve = kind;
  opts = with_defaults (me, opts, kind);
  if (~strcmp (kind, 'cycle'))
    colljac_require (me, 'prob', prob, 'problem', 'holds', {@(q) numel (q.free) == 2, ...
                     sprintf('with two free parameters (colljac_problem''s free) for a %s curve', kind)});
    result = colljac_curve_continue (prob, start, opts);
    return;
  end
  u = start;
  if (isstruct (start))
    colljac_require (me, 'start', start, 'struct', 'holds', {@(e) isfield (e, 'u'), ...
                     'a point or an event of a result (with the field u)'});
    u = start.u;
  end
  colljac_require (me, 'start', u, 'real vector finite', 'numel', prob.G + 2);
  u = u(:);
  options = struct ('direction', opts.Direction, 'step', opts.InitialStep, ...
                    'max_step', opts.MaxStep, 'min_step', opts.MinStep, 'steps', opts.MaxSteps, ...
                    'range', opts.Range, 'detect', {opts.Detect}, 'events', opts.Events, ...
                    'beyond', opts.Beyond, 'verbose', opts.Verbose);
  correct = @(varargin) colljac_correct (varargin{:}, opts.Tolerance, opts.MaxIterations);
  G = prob.G;
  monitored = options.detect;
  if (any (strcmp (monitored, 'branch')))
    monitored{end + 1} = 'branch_full';
  end

  direction = [zeros(G + 1, 1); sign(options.direction)];
  [u, ok] = correct (prob, u, direction, u);
  if (~ok)
    error ('colljac:continue', 'colljac_continue: no cycle near the starting point');
  end
  t = colljac_tangent (prob, u, direction, u);
  s = colljac_multipliers (prob, u);
  mon = struct ();
  for k = 1:numel (monitored)
    mon.(monitored{k}) = start_monitor (monitored{k}, prob, u, s);
  end

  result = struct ('kind', 'cycle', 'points', u, 'p', u(end), 'T', u(G + 1), 'kappa', [], ...
                   'multipliers', s.all, 'unstable', s.unstable, 'stable', [], ...
                   'tests', tests_at (mon, s, t), 'test_names', {{}}, ...
                   'events', empty_events (), 'rejected', struct ('kind', {}, 'p', {}, 'why', {}), ...
                   'prob', prob);
  h = min (options.step, options.max_step);
  after = -1;
  for step = 1:options.steps
    [next, ok, iterations] = correct (prob, u + h * t, t, u);
    if (~ok)
      h = h / 2;
      if (h < options.min_step)
        error ('colljac:continue', 'colljac_continue: the step fell below %g at p = %.10g', ...
               options.min_step, u(end));
      end
      continue;
    end
    tn = colljac_tangent (prob, next, t, u);
    sn = colljac_multipliers (prob, next);
    turned = sign (tn(end)) ~= sign (t(end));

    % Each test function at the new point with the old borders, compared
    % with its value at u; then the borders are made anew.
    gn = struct ();
    Mn = struct ();
    for k = 1:numel (monitored)
      kind = monitored{k};
      gn.(kind) = NaN;
      Mn.(kind) = [];
      if (mon.(kind).active && isfinite (kappa_for (kind, sn)))
        [gn.(kind), Mn.(kind), factors] = colljac_test_function (kind, prob, next, ...
                                                                 mon.(kind).borders, kappa_for (kind, sn));
        if (~isempty (factors))
          Mn.(kind) = factors;              % border_update solves with the same LU
        end
      end
    end
    [events, rejected] = bracket_events (prob, u, t, next, h, s, sn, turned, mon, gn, options.detect);
    result.events = [result.events, events];
    result.rejected = [result.rejected, rejected];
    for k = 1:numel (monitored)
      kind = monitored{k};
      if (mon.(kind).active && isfinite (kappa_for (kind, sn)))
        mon.(kind).borders = colljac_border_update (kind, prob, next, mon.(kind).borders, ...
                                                    kappa_for (kind, sn), Mn.(kind));
        mon.(kind).g = colljac_test_function (kind, prob, next, mon.(kind).borders, ...
                                              kappa_for (kind, sn));
      else
        mon.(kind) = start_monitor (kind, prob, next, sn);
      end
    end

    u = next;
    t = tn;
    s = sn;
    result.points(:, end + 1) = u;
    result.p(end + 1) = u(end);
    result.T(end + 1) = u(G + 1);
    result.multipliers(:, end + 1) = s.all;
    result.unstable(end + 1) = s.unstable;
    result.tests(end + 1) = tests_at (mon, s, t);
    if (options.verbose)
      fprintf ('  step %3d  p = %+.8f  T = %.8f  unstable %d  critical %s  (%d Newton steps)\n', ...
               step, u(end), u(G + 1), s.unstable, num2str (s.critical, 8), iterations);
      for e = events
        fprintf ('    %s located at p = %.12f (%d evaluations)\n', e.kind, e.p, e.evaluations);
      end
    end
    if (numel (result.events) >= options.events && after < 0)
      after = options.beyond;
    end
    if (after == 0 || u(end) < options.range(1) || u(end) > options.range(2))
      break;
    end
    after = after - 1;
    h = colljac_next_step (h, iterations, options.max_step);
  end
  result.stable = result.unstable == 0;
  % The layout shared with the curves: a row per free parameter, a row per
  % test function.
  others = prob.params(prob.free(2:end));
  result.p = [result.p; repmat(others(:), 1, numel (result.p))];
  result.test_names = fieldnames (result.tests)';
  result.tests = cell2mat (struct2cell (result.tests(:)'));
  result.tests = reshape (result.tests, numel (result.test_names), []);
  for k = 1:numel (result.events)
    result.events(k).p = [result.events(k).p; others(:)];
  end
end

% The options not set take their defaults for a run of kind; the checks
% that join two options.
function opts = with_defaults (me, opts, kind)
  curve = ~strcmp (kind, 'cycle');
  range = [-Inf, Inf];
  if (curve)
    range = [-Inf, Inf; -Inf, Inf];
  end
  defaults = struct ('Direction', 1, 'InitialStep', 0.05, 'MaxStep', 0.2, 'MinStep', 1e-6, ...
                     'MaxSteps', 200, 'Range', range, 'Detect', {colljac_detect_names(kind)}, ...
                     'Events', Inf, 'Beyond', 3, 'Verbose', false, 'Tolerance', 1e-11, ...
                     'MaxIterations', 12);
  names = fieldnames (defaults);
  for k = 1:numel (names)
    if (isnumeric (opts.(names{k})) && isempty (opts.(names{k})))
      opts.(names{k}) = defaults.(names{k});
    end
  end
  colljac_require (me, 'MinStep', opts.MinStep, 'real', 'holds', ...
                   {@(v) v <= opts.MaxStep, 'at most MaxStep'});
  if (curve)
    colljac_require (me, 'Range', opts.Range, 'real', 'holds', {@(r) isequal (size (r), [2, 2]), ...
                     'a 2-by-2 matrix for a curve, one row [p_min, p_max] per free parameter'});
  else
    colljac_require (me, 'Range', opts.Range, 'real', 'numel', 2);
  end
  colljac_require (me, 'Detect', opts.Detect, 'cell', 'oneof', colljac_detect_names (kind));
  opts.Verbose = logical (opts.Verbose);
end

function kappa = kappa_for (kind, s)
  kappa = [];
  if (strcmp (kind, 'torus'))
    kappa = s.kappa;
  end
  if (isempty (kappa))
    kappa = 0;      % finite: the other kinds take no kappa
  end
end

function mon = start_monitor (kind, prob, u, s)
  mon = struct ('active', false, 'borders', [], 'g', NaN);
  kappa = kappa_for (kind, s);
  if (~isfinite (kappa))
    return;
  end
  mon.borders = colljac_border_update (kind, prob, u, [], kappa);
  mon.g = colljac_test_function (kind, prob, u, mon.borders, kappa);
  mon.active = true;
end

% The multipliers' test function of kind.
function psi = multiplier_test (kind, s)
  switch kind
    case 'flip'
      psi = s.flip;
    case 'torus'
      psi = s.torus;
    otherwise
      psi = s.fold;
  end
end

function tests = tests_at (mon, s, t)
  tests = struct ('tangent', t(end), 'fold', s.fold, 'flip', s.flip, 'torus', s.torus);
  kinds = fieldnames (mon);
  for k = 1:numel (kinds)
    tests.(['g_' kinds{k}]) = mon.(kinds{k}).g;
  end
end

function events = empty_events ()
  events = struct ('kind', {}, 'u', {}, 'p', {}, 'T', {}, 'multipliers', {}, 'kappa', {}, ...
                   'bracket', {}, 'g', {}, 'evaluations', {}, 'check', {});
end

function changed = flips (a, b)
  changed = isfinite (a) && isfinite (b) && sign (a) * sign (b) < 0;
end

% The bifurcations between u (tangent t, multipliers s) and next, at
% arclength h, and the brackets whose test functions disagree.
function [events, rejected] = bracket_events (prob, u, t, next, h, s, sn, turned, mon, gn, detect)
  events = empty_events ();
  rejected = struct ('kind', {}, 'p', {}, 'why', {});
  for k = 1:numel (detect)
    kind = detect{k};
    plugin_kind = kind;
    if (strcmp (kind, 'branch'))
      plugin_kind = 'branch_full';
    end
    m = mon.(plugin_kind);
    if (~m.active)
      continue;
    end
    by_multipliers = flips (multiplier_test (kind, s), multiplier_test (kind, sn));
    by_test = flips (m.g, gn.(plugin_kind));
    if (strcmp (kind, 'fold'))
      if (~turned)
        continue;
      end
    elseif (strcmp (kind, 'branch'))
      by_test = by_test || flips (mon.branch.g, gn.branch);
      if (turned || ~(by_multipliers || by_test))
        continue;
      end
    elseif (~(by_multipliers || by_test))
      continue;
    end
    if (~strcmp (kind, 'fold') && ~by_multipliers)
      rejected(end + 1) = struct ('kind', kind, 'p', next(end), ...
                                  'why', 'the test function changes sign, the multipliers do not (a pole)');
      continue;
    end
    if (~flips (m.g, gn.(plugin_kind)))
      % Borders made anew at u, and the test function at both ends again.
      m = start_monitor (plugin_kind, prob, u, s);
      gn.(plugin_kind) = colljac_test_function (plugin_kind, prob, next, m.borders, ...
                                                kappa_for (plugin_kind, sn));
      if (~flips (m.g, gn.(plugin_kind)))
        rejected(end + 1) = struct ('kind', kind, 'p', next(end), ...
                                    'why', 'the multipliers change sign, the test function does not');
        continue;
      end
    end
    test = @(v) colljac_test_function (plugin_kind, prob, v, m.borders);
    try
      [point, ignored, g, evaluations] = colljac_locate (prob, u, t, h, test, m.g, gn.(plugin_kind));
    catch err
      % No corrected point inside the bracket (the family turns within
      % it, at a point that is no fold): keep the run and say so.
      if (~strcmp (err.identifier, 'colljac:locate'))
        rethrow (err);
      end
      why = sprintf ('the zero could not be located: %s', err.message);
      warning ('colljac:continue', 'colljac_continue: %s bracket at p = %.10g rejected: %s', kind, ...
               next(end), why);
      rejected(end + 1) = struct ('kind', kind, 'p', next(end), 'why', why);
      continue;
    end
    located = colljac_multipliers (prob, point);
    check = NaN;
    if (strcmp (kind, 'branch'))
      % The same zero from branchmat, doubly bordered.
      b = mon.branch;
      gb_next = colljac_test_function ('branch', prob, next, b.borders);
      if (flips (b.g, gb_next))
        other = colljac_locate (prob, u, t, h, @(v) colljac_test_function ('branch', prob, v, b.borders), ...
                                b.g, gb_next);
        check = other(end);
      end
    end
    apart = next - u;
    events(end + 1) = struct ('kind', kind, 'u', point, 'p', point(end), 'T', point(prob.G + 1), ...
                              'multipliers', located.all, 'kappa', located.kappa, ...
                              'bracket', sqrt (apart' * (prob.weights .* apart)), ...
                              'g', g, 'evaluations', evaluations, 'check', check);
  end
end
