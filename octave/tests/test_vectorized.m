function test_vectorized ()
% test_vectorized ()
%
% A problem made with system.vectorized: its residual from one call of f
% equals the residual point by point (every interval and a subset, on two
% systems), the plug-in matrices of the helpers equal those of per-point
% calls, colljac_continue calls the handles once per batch (the host calls
% counted by the timing hook, a small fraction of the per-point run's) and
% follows the same family to the same fold, and the corrector that keeps
% its LU while the steps contract converges to the residual's bound.

  failures = {};
  count = 0;
  systems = {'Van der Pol', vdp(), 1, [2; 0]; 'Bautin', bautin(), [-0.1; 1], [1.1; 0]};
  for k = 1:size (systems, 1)
    [name, system, params, start] = systems{k, :};
    prob = colljac_problem (system, params, 1, 2, 16, 4);
    vectorized = system;
    vectorized.vectorized = true;
    probv = colljac_problem (vectorized, params, 1, 2, 16, 4);
    u = colljac_cycle_from_orbit (probv, start, 40);
    [x, T, p] = deal (u(1:prob.G), u(prob.G + 1), [u(end); params(2:end)]);
    for intervals = {0:15, [3, 7, 8]}
      count = count + 1;
      each = colljac_residual (system.f, x, p, T, prob.record, intervals{1});
      once = colljac_residual (system.f, x, p, T, prob.record, intervals{1}, true);
      scale = norm (x, Inf) * max (abs (prob.record.basis_derivatives(:))) * prob.N;
      if (~(norm (each - once, Inf) <= 1e-13 * scale && isequal (each == 0, once == 0)))
        failures{end + 1} = sprintf ('%s, %d intervals: the residual in one call differs by %.3g', ...
                                     name, numel (intervals{1}), norm (each - once, Inf));
      end
    end
    count = count + 1;
    record = colljac_phase (prob, u);
    if (~isequal (colljac_cycle_jacobian (prob, u, record), colljac_cycle_jacobian (probv, u, record)))
      failures{end + 1} = sprintf ('%s: the batched cyclemat matrix is not the per-point one', name);
    end
    count = count + 1;
    a = colljac_multipliers (prob, u);
    b = colljac_multipliers (probv, u);
    if (~(max (abs (a.all - b.all)) <= 1e-12))
      failures{end + 1} = sprintf ('%s: batched multipliers differ by %.3g', name, max (abs (a.all - b.all)));
    end
  end

  % The Bautin family towards its fold at b1 = -1/4: the same fold, and
  % the handles called per batch.
  system = bautin ();
  prob = colljac_problem (system, [0; 1], 1, 2, 12, 4);
  vectorized = system;
  vectorized.vectorized = true;
  probv = colljac_problem (vectorized, [0; 1], 1, 2, 12, 4);
  t = 2 * pi * prob.mesh.t';
  X = [cos(t); sin(t)];
  u = [X(:); 2 * pi; 0];
  opts = colljac_options ('Direction', -1, 'MaxStep', 0.06, 'Detect', {'fold'}, 'Events', 1, 'Beyond', 0);
  calls = zeros (1, 2);
  folds = zeros (1, 2);
  problems = {prob, probv};
  for k = 1:2
    timed = colljac_timing ('on', problems{k});
    result = colljac_continue (timed, u, opts);
    parts = colljac_timing ('off');
    calls(k) = parts.host_calls;
    folds(k) = NaN;
    if (numel (result.events) == 1)
      folds(k) = result.events(1).p;
    end
    count = count + 1;
    if (~(parts.host >= 0 && parts.assembly >= 0 && parts.solve > 0 ...
          && parts.host + parts.assembly + parts.solve <= parts.total))
      failures{end + 1} = sprintf ('timing: parts %.3g + %.3g + %.3g of %.3g s', parts.host, ...
                                   parts.assembly, parts.solve, parts.total);
    end
  end
  count = count + 1;
  if (~(abs (folds(1) + 0.25) < 1e-9 && abs (folds(2) + 0.25) < 1e-9))
    failures{end + 1} = sprintf ('the fold at b1 = %.12g per point, %.12g batched; -1/4 expected', folds);
  end
  count = count + 1;
  if (~(calls(2) * 20 < calls(1)))
    failures{end + 1} = sprintf ('host calls: %d batched against %d per point', calls(2), calls(1));
  end

  % The corrector with its kept LU, from a prediction off the family.
  count = count + 1;
  direction = [zeros(probv.G + 1, 1); 1];
  v = colljac_cycle_from_orbit (probv, [1.1; 0], 40);
  [w, ok, iterations] = colljac_correct (probv, v + 1e-3 * sin ((1:numel (v))'), direction, v);
  record = colljac_phase (probv, v);
  F = colljac_residual (probv.f, w(1:probv.G), [w(end); 1], w(probv.G + 1), record, 0:probv.N - 1, true);
  if (~(ok && norm (F(1:end - 1), Inf) < 1e-9 && iterations < 12))
    failures{end + 1} = sprintf ('the corrector: ok %d after %d steps, residual %.3g', ok, iterations, ...
                                 norm (F(1:end - 1), Inf));
  end
  colljac_test_report (failures, count);
end

function system = vdp ()
  system.f = @(t, X, mu) [X(2, :); mu * (1 - X(1, :) .* X(1, :)) .* X(2, :) - X(1, :)];
  system.jac = @(t, X, mu) reshape ([zeros(1, size (X, 2)); -2 * mu * X(1, :) .* X(2, :) - 1; ...
                                     ones(1, size (X, 2)); mu * (1 - X(1, :) .* X(1, :))], 2, 2, []);
end

% The Bautin normal form in polar radius s = r^2: r' = r (b1 + b2 s - s^2).
function system = bautin ()
  system.f = @(t, X, b1, b2) bautin_field (X, b1, b2);
end

function V = bautin_field (X, b1, b2)
  s = X(1, :) .* X(1, :) + X(2, :) .* X(2, :);
  g = b1 + b2 * s - s .* s;
  V = [g .* X(1, :) - X(2, :); X(1, :) + g .* X(2, :)];
end
