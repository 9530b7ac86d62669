function test_zero_period ()
% test_zero_period ()
%
% colljac_correct ends with an error, not a "cycle", where Newton's method
% goes to a constant state of period 0 (colljac:zeroPeriod) or to an
% equilibrium (colljac:equilibrium), and colljac_continue does not follow
% such points; real cycles of every size and time scale still converge,
% among them a tiny one and one of period 2 pi 1e-6, which a threshold on
% T or on the motion alone would take for one of the two.
%
% The fixture is the Hopf normal form sped up by s,
%     x' = s (b x - y - x r^2),  y' = s (x + b y - y r^2),  r^2 = x^2 + y^2,
% whose cycle r = sqrt (b), T = 2 pi / s is known, and the equilibrium
% at the origin; and the Rossler system with its equilibrium off the
% origin.

  addpath (fullfile (getenv ('COLLJAC_SOURCE_DIR'), 'examples', 'octave'));
  failures = {};
  count = 0;

  % Constant guesses: system, speed s, b (or c), the constant, T, the error.
  rossler = [0.2; 0.2; 5.7];
  z = (5.7 - sqrt (5.7 ^ 2 - 4 * 0.2 * 0.2)) / (2 * 0.2);
  equilibrium = [0.2 * z; -z; z];
  cases = {'hopf',    1,   1,    [5; 5],       1,      'colljac:zeroPeriod';
           'hopf',    1e6, 1,    [5; 5],       1e-6,   'colljac:zeroPeriod';
           'hopf',    1,   1,    [1e-3; 1e-3], 2 * pi, 'colljac:zeroPeriod';
           'hopf',    1,   1,    [0; 0],       2 * pi, 'colljac:equilibrium';
           'hopf',    1e6, 1,    [0; 0],       1e-6,   'colljac:equilibrium';
           'rossler', 1,   5.7,  [5; 5; 5],    1,      'colljac:zeroPeriod';
           'rossler', 1,   5.7,  equilibrium,  6,      'colljac:equilibrium'};
  for k = 1:size (cases, 1)
    [kind, s, b, x0, T, want] = cases{k, :};
    prob = fixture (kind, s, b);
    u = [repmat(x0, prob.P, 1); T; prob.params(prob.free(1))];
    name = sprintf ('%s, s = %g, parameter %g, x = [%s], T = %g', kind, s, b, num2str (x0.', '%g '), T);
    count = count + 1;
    [id, message, v] = error_of (@() correct (prob, u));
    if (~strcmp (id, want))
      if (isempty (id))
        message = sprintf ('a point with T = %g', v(prob.G + 1));
      end
      failures{end + 1} = sprintf ('%s: %s expected, got %s (%s)', name, want, message, id);
    elseif (strcmp (want, 'colljac:zeroPeriod') && isempty (strfind (message, 'the period went to 0')) ...
            || strcmp (want, 'colljac:equilibrium') && isempty (strfind (message, 'the state is an equilibrium')))
      failures{end + 1} = sprintf ('%s: the message does not say why: %s', name, message);
    end
  end

  % The driver stops at the first point instead of following it.
  count = count + 1;
  prob = fixture ('hopf', 1, 1);
  u = [repmat([5; 5], prob.P, 1); 1; 1];
  [id, message] = error_of (@() colljac_continue (prob, u, colljac_options ('MaxSteps', 3)));
  if (~strcmp (id, 'colljac:zeroPeriod'))
    failures{end + 1} = sprintf ('colljac_continue from x = 5, T = 1: ''%s'' (%s)', message, id);
  end

  % Real cycles: speed s, b, the guess's factor off the cycle, and the
  % radius's tolerance (at b = 1e-8 nearly a linear centre, whose cubic
  % term fixes the radius only weakly against the mesh's error).
  cycles = {1,    1,     1.05,  1e-6;
            1e6,  1,     1.05,  1e-6;
            1e-6, 1,     1.05,  1e-6;
            1,    1e-8,  1.05,  1e-4;
            1,    1e4,   1.001, 1e-6};
  for k = 1:size (cycles, 1)
    [s, b, off, within] = cycles{k, :};
    prob = fixture ('hopf', s, b);
    t = prob.mesh.t(:)';
    X = off * sqrt (b) * [cos(2 * pi * t); sin(2 * pi * t)];
    u = [X(:); off * 2 * pi / s; b];
    name = sprintf ('the cycle at s = %g, b = %g', s, b);
    count = count + 1;
    [id, message, v] = error_of (@() correct (prob, u));
    if (~isempty (id))
      failures{end + 1} = sprintf ('%s: %s (%s)', name, message, id);
      continue;
    end
    r = sqrt (sum (reshape (v(1:prob.G), 2, []) .^ 2, 1));
    if (~(abs (v(prob.G + 1) * s / (2 * pi) - 1) < 1e-8 && max (abs (r / sqrt (b) - 1)) < within))
      failures{end + 1} = sprintf ('%s: T s / 2 pi = %.12g, radius / sqrt (b) in [%.10g, %.10g]', ...
                                   name, v(prob.G + 1) * s / (2 * pi), min (r) / sqrt (b), ...
                                   max (r) / sqrt (b));
    end
  end

  colljac_test_report (failures, count);
end

function prob = fixture (kind, s, b)
  N = 20;
  if (strcmp (kind, 'rossler'))
    prob = colljac_problem (rossler_system (), [0.2; 0.2; b], 3, 3, N, 4);
    return;
  end
  system.f = @(t, x, b) s * [b * x(1, :) - x(2, :) - x(1, :) .* (x(1, :) .^ 2 + x(2, :) .^ 2);
                             x(1, :) + b * x(2, :) - x(2, :) .* (x(1, :) .^ 2 + x(2, :) .^ 2)];
  system.jac = @(t, x, b) s * [b - 3 * x(1) ^ 2 - x(2) ^ 2, -1 - 2 * x(1) * x(2);
                               1 - 2 * x(1) * x(2), b - x(1) ^ 2 - 3 * x(2) ^ 2];
  prob = colljac_problem (system, b, 1, 2, N, 4);
end

% Corrected at fixed parameter; the point is returned also when it is not
% one (ok false), for the message.
function v = correct (prob, u)
  [v, ok] = colljac_correct (prob, u, [zeros(prob.G + 1, 1); 1], u);
  if (~ok)
    error ('test:notConverged', 'Newton did not converge (T = %g)', v(prob.G + 1));
  end
end

% The error f raises, its id and message ('' when it raises none), and
% f's result otherwise (NaN when it raised).
function [id, message, v] = error_of (f)
  id = '';
  message = '';
  v = NaN;
  try
    v = f ();
  catch err
    id = err.identifier;
    message = err.message;
  end
end
