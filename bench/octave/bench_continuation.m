% colljac_continue as a user runs it, with and without system.vectorized:
% seconds per continuation point (the run's time over its points less the
% start), without detection (Detect {}) and with the four test functions,
% the median of a few runs. The systems: Van der Pol (n = 2, N = 640,
% m = 4), a chain of Van der Pol oscillators coupled to their neighbours
% (n = 10 and n = 50, N = 100) and a ring of 50 Brusselators (n = 100,
% N = 40); vectorised handles f and jac in all of them. Prints a Markdown
% table, with the vectorised run's time per point split by colljac_timing
% (one more run) into host calls, assembly, solve and the rest.
%
%   octave-cli --no-gui --norc --no-history bench/octave/bench_continuation.m
%
% (from the project root; COLLJAC_OCTAVE_MEX names the folder of the .mex
% files, default build/octave/mex; COLLJAC_BENCH_STEPS the steps per run,
% default 4; COLLJAC_BENCH_RUNS the runs per figure, default 3;
% COLLJAC_BENCH_SYSTEMS a subset of 'vdp chain10 chain50 ring').
1;

% n/2 Van der Pol oscillators (x_i, y_i), each coupled to its neighbours
% in x by k (free ends); p1 = mu. One oscillator alone for n = 2.
function system = vdp_chain (n)
  k = 0.2;
  q = n / 2;
  L = -2 * eye (q) + diag (ones (q - 1, 1), 1) + diag (ones (q - 1, 1), -1);
  L(1, 1) = -1;
  L(q, q) = -1;
  if (q == 1)
    L = 0;
  end
  system.f = @(t, X, mu) chain_field (X, mu, k * L, q);
  system.jac = @(t, X, mu) chain_jacobian (X, mu, k * L, q);
end

function V = chain_field (X, mu, K, q)
  x = X(1:2:end, :);
  y = X(2:2:end, :);
  V = zeros (size (X));
  V(1:2:end, :) = y;
  V(2:2:end, :) = mu * (1 - x .* x) .* y - x + K * x;
end

function J = chain_jacobian (X, mu, K, q)
  M = size (X, 2);
  n = 2 * q;
  x = X(1:2:end, :);
  y = X(2:2:end, :);
  J = zeros (n, n, M);
  J(2:2:end, 1:2:end, :) = repmat (K, [1, 1, M]);
  for i = 1:q
    J(2 * i - 1, 2 * i, :) = 1;
    J(2 * i, 2 * i - 1, :) = reshape (J(2 * i, 2 * i - 1, :), 1, M) - 2 * mu * x(i, :) .* y(i, :) - 1;
    J(2 * i, 2 * i, :) = mu * (1 - x(i, :) .* x(i, :));
  end
end

% A ring of q Brusselators (u_i, v_i) with diffusion d in both species;
% p1 = b, p2 = a (the runs: b = 2.5, a = 1, past the Hopf point b = 2).
function system = brusselator_ring (q)
  d = 0.1;
  L = -2 * eye (q) + circshift (eye (q), 1) + circshift (eye (q), -1);
  system.f = @(t, X, b, a) ring_field (X, b, a, d * L);
  system.jac = @(t, X, b, a) ring_jacobian (X, b, a, d * L, q);
end

function V = ring_field (X, b, a, D)
  u = X(1:2:end, :);
  v = X(2:2:end, :);
  V = zeros (size (X));
  V(1:2:end, :) = a - (b + 1) * u + u .* u .* v + D * u;
  V(2:2:end, :) = b * u - u .* u .* v + D * v;
end

function J = ring_jacobian (X, b, a, D, q)
  M = size (X, 2);
  n = 2 * q;
  u = X(1:2:end, :);
  v = X(2:2:end, :);
  J = zeros (n, n, M);
  J(1:2:end, 1:2:end, :) = repmat (D, [1, 1, M]);
  J(2:2:end, 2:2:end, :) = repmat (D, [1, 1, M]);
  for i = 1:q
    J(2 * i - 1, 2 * i - 1, :) = reshape (J(2 * i - 1, 2 * i - 1, :), 1, M) - (b + 1) + 2 * u(i, :) .* v(i, :);
    J(2 * i - 1, 2 * i, :) = u(i, :) .* u(i, :);
    J(2 * i, 2 * i - 1, :) = b - 2 * u(i, :) .* v(i, :);
    J(2 * i, 2 * i, :) = reshape (J(2 * i, 2 * i, :), 1, M) - u(i, :) .* u(i, :);
  end
end

function value = environment (name, default)
  value = getenv (name);
  if (isempty (value))
    value = default;
  end
end

mex_dir = environment ('COLLJAC_OCTAVE_MEX', 'build/octave/mex');
addpath ('octave/inst');
addpath (mex_dir);
steps = str2double (environment ('COLLJAC_BENCH_STEPS', '4'));
runs = str2double (environment ('COLLJAC_BENCH_RUNS', '3'));
chosen = strsplit (environment ('COLLJAC_BENCH_SYSTEMS', 'vdp chain10 chain50 ring'));

cases = {
  'vdp',     'Van der Pol, n = 2, N = 640, m = 4',            vdp_chain(2),           1,        2,   640
  'chain10', 'a chain at n = 10, N = 100, m = 4',             vdp_chain(10),          1,        10,  100
  'chain50', 'a chain at n = 50, N = 100, m = 4',             vdp_chain(50),          1,        50,  100
  'ring',    'a ring of 50 Brusselators, n = 100, N = 40, m = 4', brusselator_ring(50), [2.5; 1], 100, 40};

fprintf (['| system | detection | per point | vectorized: per point | ratio | vectorized: host / ' ...
          'assembly / solve / rest per point |\n|---|---|---|---|---|---|\n']);
for c = 1:size (cases, 1)
  if (~any (strcmp (cases{c, 1}, chosen)))
    continue;
  end
  [key, what, system, params, n, N] = cases{c, :};
  % The synchronous cycle: one oscillator's cycle in every cell, where the
  % coupling vanishes.
  if (strcmp (key, 'ring'))
    one = brusselator_ring (1);
    seed = [1.5; 2];
  else
    one = vdp_chain (2);
    seed = [2; 0];
  end
  one.vectorized = true;
  single = colljac_problem (one, params, 1, 2, N, 4);
  v = colljac_cycle_from_orbit (single, seed, 200);
  X = kron (reshape (v(1:single.G), 2, single.P), ones (n / 2, 1));
  order = reshape (reshape (1:n, n / 2, 2)', [], 1);
  X = X(order, :);
  prob = colljac_problem (system, params, 1, n, N, 4);
  vectorized = system;
  vectorized.vectorized = true;
  probv = colljac_problem (vectorized, params, 1, n, N, 4);
  u = [X(:); v(end - 1:end)];
  for detect = [false, true]
    opts = colljac_options ('MaxSteps', steps, 'Detect', {}, 'InitialStep', 0.05, 'MaxStep', 0.05);
    label = 'none';
    if (detect)
      opts = colljac_options (opts, 'Detect', {'fold', 'flip', 'torus', 'branch'});
      label = 'all four';
    end
    per_point = zeros (2, runs);
    for r = 1:runs
      for k = 1:2
        q = prob;
        if (k == 2)
          q = probv;
        end
        started = tic;
        result = colljac_continue (q, u, opts);
        per_point(k, r) = toc (started) / max (size (result.points, 2) - 1, 1);
      end
    end
    shipped = median (per_point(1, :));
    batched = median (per_point(2, :));
    % The vectorised run once more, its time split by the timing hook.
    timed = colljac_timing ('on', probv);
    result = colljac_continue (timed, u, opts);
    parts = colljac_timing ('off');
    points = max (size (result.points, 2) - 1, 1);
    fprintf ('| %s | %s | %.3g s | %.3g s | %.1f× | %.3g / %.3g / %.3g / %.3g s |\n', what, label, ...
             shipped, batched, shipped / batched, parts.host / points, parts.assembly / points, ...
             parts.solve / points, (parts.total - parts.host - parts.assembly - parts.solve) / points);
  end
end
