function bench_host_functions (batch_sizes)
% Cost of the host functions cjac, cjacp and cjacbr against a direct call
% of the user's handle they wrap, per point and in batches of M points.
%
%   octave-cli --eval "addpath('bench/octave'); bench_host_functions"
%
% from the project root (octave/inst is put on the path, or the folder
% named by COLLJAC_OCTAVE_INST, to time another version); batch_sizes (the
% values of M, default [16 256 2560]) may be given, [] for none. The system
% is the Van der Pol oscillator, n = 2, K = 2, with handles that take one
% state or an n-by-M array of states. Each time is the least over rounds of
% a loop of calls, less the cost of the empty loop: on a shared machine, the
% least disturbed round. Prints Markdown tables.

  root = fileparts (fileparts (fileparts (mfilename ('fullpath'))));
  inst = getenv ('COLLJAC_OCTAVE_INST');
  if (isempty (inst))
    inst = fullfile (root, 'octave', 'inst');
  end
  addpath (inst);
  if (nargin < 1)
    batch_sizes = [16, 256, 2560];
  end
  rounds = 9;
  count = 2000;
  f = @vdp_field;
  jac = @vdp_jacobian;
  pjac = @vdp_param_jacobian;
  plist = {1.5, 0.2};
  x = [0.7; -0.3];

  fprintf ('Octave %s, host functions from %s; least of %d rounds of %d calls.\n\n', ...
           version (), inst, rounds, count);
  fprintf ('### Per point: host function against the handle it calls\n\n');
  fprintf ('| host function | handle(s) called directly, us | host function, us | ratio |\n');
  fprintf ('|---|--:|--:|--:|\n');
  % Against the handle it calls; differences against the 2n (state) or 2a
  % (parameters) calls of f they take.
  % The first row is the least any wrapper costs: a function that only
  % forwards the call to the handle.
  cases = {'forwarding function', 'jac'; 'cjac', 'jac'; 'cjacp', 'pjac'; 'cjacbr', 'pjac'; ...
           'cjac, differences', 'f, 4 calls'; 'cjacp, differences', 'f, 2 calls'};
  for k = 1:size (cases, 1)
    direct = per_call (cases{k, 2}, f, jac, pjac, x, plist, rounds, count);
    wrapped = per_call (cases{k, 1}, f, jac, pjac, x, plist, rounds, count);
    fprintf ('| %s | %.2f | %.2f | %.2f |\n', cases{k, 1}, 1e6 * direct, 1e6 * wrapped, ...
             wrapped / direct);
  end

  if (isempty (batch_sizes))
    return;
  end
  fprintf ('\n### Batches: one call for M points against M per-point calls\n\n');
  fprintf ('| host function | M | per-point calls, us/point | one batched call, us/point | speed-up |\n');
  fprintf ('|---|--:|--:|--:|--:|\n');
  for M = batch_sizes
    X = [0.7 + 0.5 * sin(1:M); -0.3 + 0.4 * cos(1:M)];
    calls = max (3, round (count / M));
    for k = [2, 3, 5, 6]
      batched = per_call (cases{k, 1}, f, jac, pjac, X, plist, rounds, calls) / M;
      pointwise = per_call ([cases{k, 1} ', per point'], f, jac, pjac, X, plist, rounds, ...
                            max (1, round (calls / 4))) / M;
      fprintf ('| %s | %d | %.2f | %.3f | %.0f |\n', cases{k, 1}, M, 1e6 * pointwise, ...
               1e6 * batched, pointwise / batched);
    end
  end
end

% Seconds per call of case `name` at the states X, least over rounds, less
% the cost of the empty loop. Each case is its own loop, so that no wrapper
% call is timed with it.
function t = per_call (name, f, jac, pjac, X, plist, rounds, count)
  times = zeros (rounds, 1);
  M = size (X, 2);
  for r = 1:rounds
    tic;
    for k = 1:count
    end
    empty = toc;
    tic;
    switch (name)
      case 'jac'
        for k = 1:count
          y = jac (0, X, plist{:});
        end
      case 'pjac'
        for k = 1:count
          y = pjac (0, X, plist{:});
        end
      case 'f, 4 calls'
        for k = 1:count
          y = f (0, X, plist{:});
          y = f (0, X, plist{:});
          y = f (0, X, plist{:});
          y = f (0, X, plist{:});
        end
      case 'f, 2 calls'
        for k = 1:count
          y = f (0, X, plist{:});
          y = f (0, X, plist{:});
        end
      case 'forwarding function'
        for k = 1:count
          y = forward (f, jac, X, plist, 1);
        end
      case 'cjac'
        for k = 1:count
          y = cjac (f, jac, X, plist, 1);
        end
      case 'cjacp'
        for k = 1:count
          y = cjacp (f, pjac, X, plist, 1);
        end
      case 'cjacbr'
        for k = 1:count
          y = cjacbr (f, pjac, X, plist, 1, 2);
        end
      case 'cjac, differences'
        for k = 1:count
          y = cjac (f, [], X, plist, 1);
        end
      case 'cjacp, differences'
        for k = 1:count
          y = cjacp (f, [], X, plist, 1);
        end
      case 'cjac, per point'
        for k = 1:count
          for j = 1:M
            y = cjac (f, jac, X(:, j), plist, 1);
          end
        end
      case 'cjacp, per point'
        for k = 1:count
          for j = 1:M
            y = cjacp (f, pjac, X(:, j), plist, 1);
          end
        end
      case 'cjac, differences, per point'
        for k = 1:count
          for j = 1:M
            y = cjac (f, [], X(:, j), plist, 1);
          end
        end
      case 'cjacp, differences, per point'
        for k = 1:count
          for j = 1:M
            y = cjacp (f, [], X(:, j), plist, 1);
          end
        end
      otherwise
        error ('bench_host_functions: no case %s', name);
    end
    times(r) = (toc - empty) / count;
  end
  t = min (times);
end

function J = forward (system_ref, jacobian_ref, x, param_list, active)
  J = jacobian_ref (0, x, param_list{:});
end

% Van der Pol: x1' = x2, x2' = mu (1 - x1^2) x2 - x1 + a, for the states in
% the columns of x.
function v = vdp_field (t, x, mu, a)
  v = [x(2, :); mu * (1 - x(1, :) .* x(1, :)) .* x(2, :) - x(1, :) + a];
end

% n-by-n-by-M: the state Jacobian at each column of x.
function J = vdp_jacobian (t, x, mu, a)
  M = size (x, 2);
  J = reshape ([zeros(1, M); -2 * mu * x(1, :) .* x(2, :) - 1; ones(1, M); ...
                mu * (1 - x(1, :) .* x(1, :))], 2, 2, M);
end

% n-by-K-by-M: the derivatives in mu and a at each column of x.
function Jp = vdp_param_jacobian (t, x, mu, a)
  M = size (x, 2);
  Jp = reshape ([zeros(1, M); (1 - x(1, :) .* x(1, :)) .* x(2, :); zeros(1, M); ones(1, M)], ...
                2, 2, M);
end
