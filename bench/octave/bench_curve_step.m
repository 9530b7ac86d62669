% The cost of a continuation step along a curve of cycle bifurcations (fold,
% flip, torus) against a step along the family of cycles it starts from, at
% the same (n, N, m). n = 3: the Bautin normal form with one damped state
% (fold), the Rossler system (flip) and torus_system (torus); n = 50: the
% same with a chain of damped states driven by the first coordinate, z_1'
% = -z_1 + tanh (x_1) / 2, z_k' = -z_k + tanh (z_(k-1)) / 2, which leaves
% the cycle's bifurcations where they were and makes the matrices 50 wide.
% Every run takes steps of one length (InitialStep = MaxStep), with the
% multipliers and test functions of every step as a user's run has them;
% a step's time is (time of 1 + S steps - time of 1 step) / S, the median
% of R repetitions. Prints a Markdown table.
%
%   octave-cli --no-gui --norc --no-history bench/octave/bench_curve_step.m
%
% (from the project root; COLLJAC_OCTAVE_MEX names the folder of the .mex
% files, default build/octave/mex). COLLJAC_OCTAVE_BENCH_SIZES='3 40 4; 50 40 4'
% picks the sizes (n N m); COLLJAC_OCTAVE_BENCH_REPEATS the repetitions (5).
1;

% base: a system in the sense of colljac_problem with n0 states and two
% parameters; the result has n states, the chain after the base's.
function sys = with_chain (base, n0, n)
  sys.f = @(t, x, p1, p2) chain_field (base, n0, n, t, x, p1, p2);
  sys.jac = @(t, x, p1, p2) chain_jacobian (base, n0, n, t, x, p1, p2);
  sys.pjac = @(t, x, p1, p2) [base_pjacobian(base, t, x(1:n0, 1), p1, p2); zeros(n - n0, 2)];
end

function v = chain_field (base, n0, n, t, x, p1, p2)
  v = [base.f(t, x(1:n0, :), p1, p2); -x(n0 + 1:n, :) + 0.5 * tanh(x([1, n0 + 1:n - 1], :))];
end

function J = chain_jacobian (base, n0, n, t, x, p1, p2)
  J = -eye (n);
  J(1:n0, 1:n0) = base_jacobian (base, t, x(1:n0, 1), p1, p2);
  driver = [1, n0 + 1:n - 1];
  J(sub2ind ([n, n], n0 + 1:n, driver)) = 0.5 ./ cosh (x(driver, 1)) .^ 2;
end

% The handles take one state (a batch is answered for its first state,
% and colljac's host functions then call them once per state).
% Central differences where the base has no Jacobian of its own.
function J = base_jacobian (base, t, x, p1, p2)
  if (~isempty (base.jac))
    J = base.jac (t, x, p1, p2);
    return;
  end
  h = 1e-6;
  n0 = numel (x);
  J = zeros (n0);
  for k = 1:n0
    e = zeros (n0, 1);
    e(k) = h;
    J(:, k) = (base.f (t, x + e, p1, p2) - base.f (t, x - e, p1, p2)) / (2 * h);
  end
end

function Jp = base_pjacobian (base, t, x, p1, p2)
  if (~isempty (base.pjac))
    Jp = base.pjac (t, x, p1, p2);
    return;
  end
  h = 1e-6;
  Jp = [(base.f (t, x, p1 + h, p2) - base.f (t, x, p1 - h, p2)), ...
        (base.f (t, x, p1, p2 + h) - base.f (t, x, p1, p2 - h))] / (2 * h);
end

% The Rossler system in (c, b) at a = 0.2.
function sys = rossler_cb ()
  sys.f = @(t, x, c, b) [-x(2, :) - x(3, :); x(1, :) + 0.2 * x(2, :); b + x(3, :) .* (x(1, :) - c)];
  sys.jac = @(t, x, c, b) [0, -1, -1; 1, 0.2, 0; x(3), 0, x(1) - c];
  sys.pjac = @(t, x, c, b) [0, 0; 0, 0; -x(3), 1];
end

% The Bautin normal form with a third, damped state.
function sys = bautin_damped ()
  bautin = bautin_system ();
  sys.f = @(t, x, b1, b2) [bautin.f(t, x(1:2, :), b1, b2); -x(3, :)];
  sys.jac = @(t, x, b1, b2) [bautin.jac(t, x(1:2, 1), b1, b2), [0; 0]; 0, 0, -1];
  sys.pjac = @(t, x, b1, b2) [bautin.pjac(t, x(1:2, 1), b1, b2); 0, 0];
end

% A case: the kind, the base system, its parameters, the start (a first
% point, or the orbit's start and settling time), the first run's options.
function cases = all_cases ()
  cases = {
    'fold',  @bautin_damped, [-0.03; 0.4], [], @(r) [r * [1; 0]; 0], ...
             {'Direction', -1, 'InitialStep', 0.005, 'MaxStep', 0.01}
    'flip',  @rossler_cb,    [2.6; 0.2],   [1; 1; 0], [], ...
             {'Direction', 1, 'InitialStep', 0.05, 'MaxStep', 0.15}
    'torus', @torus_system,  [-0.2; 0.3],  [1.5; 0; 0.1], [], ...
             {'Direction', 1, 'InitialStep', 0.02, 'MaxStep', 0.05}
  };
end

function [event, u] = first_event (kind, sys, params, n, N, m, x0, circle, options)
  one = colljac_problem (sys, params, 1, n, N, m);
  if (isempty (circle))
    u = colljac_cycle_from_orbit (one, [x0; 0.2 * ones(n - numel (x0), 1)], 200);
  else
    % The Bautin cycles: circles of radius sqrt (s), s the larger root of
    % b1 + b2 s - s^2, period 2 pi; the chain from an orbit on one.
    s = (params(2) + sqrt (params(2) ^ 2 + 4 * params(1))) / 2;
    u = colljac_cycle_from_orbit (one, [circle(sqrt (s)); 0.2 * ones(n - 3, 1)], 50);
  end
  run = colljac_continue (one, u, colljac_options (options{:}, 'Detect', {kind}, 'Events', 1, ...
                                                   'Beyond', 0));
  if (numel (run.events) ~= 1)
    error ('bench_curve_step: no %s of the %d-state system', kind, n);
  end
  event = run.events(1);
end

function seconds = step_time (prob, start, options, steps, repeats)
  times = zeros (repeats, 2);
  quiet = warning ('off', 'colljac:curve');
  for r = 1:repeats
    for k = 1:2
      counts = [1, 1 + steps];
      started = tic ();
      colljac_continue (prob, start, colljac_options (options, 'MaxSteps', counts(k)));
      times(r, k) = toc (started);
    end
  end
  warning (quiet);
  seconds = median ((times(:, 2) - times(:, 1)) / steps);
end

root = pwd ();
mex_dir = getenv ('COLLJAC_OCTAVE_MEX');
if (isempty (mex_dir))
  mex_dir = fullfile (root, 'build', 'octave', 'mex');
end
addpath (fullfile (root, 'octave', 'inst'));
addpath (fullfile (root, 'examples', 'octave'));
addpath (mex_dir);
sizes = [3, 40, 4; 50, 40, 4];
if (~isempty (getenv ('COLLJAC_OCTAVE_BENCH_SIZES')))
  sizes = str2num (getenv ('COLLJAC_OCTAVE_BENCH_SIZES'));
end
repeats = 5;
if (~isempty (getenv ('COLLJAC_OCTAVE_BENCH_REPEATS')))
  repeats = str2double (getenv ('COLLJAC_OCTAVE_BENCH_REPEATS'));
end
steps = 5;
cases = all_cases ();
fprintf ('| kind | n | N | m | unknowns | cycle step (ms) | curve step (ms) | ratio |\n');
fprintf ('|---|---|---|---|---|---|---|---|\n');
for s = 1:size (sizes, 1)
  n = sizes(s, 1);
  N = sizes(s, 2);
  m = sizes(s, 3);
  for c = 1:size (cases, 1)
    [kind, make, params, x0, circle, options] = cases{c, :};
    base = make ();
    if (~isfield (base, 'jac'))
      base.jac = [];
    end
    if (~isfield (base, 'pjac'))
      base.pjac = [];
    end
    sys = base;
    if (n > 3)
      sys = with_chain (base, 3, n);
    end
    [event, u] = first_event (kind, sys, params, n, N, m, x0, circle, options);
    step = options{find (strcmp (options, 'MaxStep')) + 1};
    fixed = colljac_options ('InitialStep', step, 'MaxStep', step);
    % The family from its first point (at the event itself the cycle
    % may be singular in the state with the parameter fixed: a fold).
    one = colljac_problem (sys, params, 1, n, N, m);
    cycle = step_time (one, u, colljac_options (fixed, 'Detect', {'fold', 'flip', 'torus'}), ...
                       steps, repeats);
    two = colljac_problem (sys, [event.p; params(2)], [1, 2], n, N, m);
    curve = step_time (two, event, colljac_options (fixed, 'Curve', kind), steps, repeats);
    fprintf ('| %s | %d | %d | %d | %d | %.1f | %.1f | %.2f |\n', kind, n, N, m, one.G + 2, ...
             1e3 * cycle, 1e3 * curve, curve / cycle);
  end
end
