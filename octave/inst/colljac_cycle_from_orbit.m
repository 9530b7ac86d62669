function u = colljac_cycle_from_orbit (prob, x0, settle, options)
% u = colljac_cycle_from_orbit (prob, x0, settle)
% u = colljac_cycle_from_orbit (prob, x0, settle, ode_options)
%
% A first point u = [x; T; p] of the family prob (colljac_problem) from a
% simulation: the orbit from x0 is integrated with ode45 for the time
% settle, so that it lies on a stable cycle, then the time T to its next
% upward crossing of the plane through its end point normal to the first
% coordinate axis of f (the first return) is the period, and the states
% at the mesh times T*t_j of that return are the state part of u.
% ode_options (odeset) are ode45's for the return and the mesh states
% (default RelTol 1e-10, AbsTol 1e-12). An orbit that does not come back
% to its plane within 1000 time units (it settles on an equilibrium, or
% the cycle is unstable) is the error
% colljac:colljac_cycle_from_orbit:noReturn.
%
%   prob = colljac_problem (system, params, 3, 3, 40, 4);
%   u = colljac_cycle_from_orbit (prob, [1; 1; 0], 100);
%   result = colljac_continue (prob, u);
%
% See also: colljac_problem, colljac_continue

  me = 'colljac_cycle_from_orbit';
  if (nargin < 3 || nargin > 4)
    colljac_usage (me);
  end
  colljac_require (me, 'prob', prob, 'problem');
  colljac_require (me, 'x0', x0, 'real vector finite', 'numel', prob.n);
  colljac_require (me, 'settle', settle, 'real scalar finite positive');
  if (nargin < 4)
    options = odeset ('RelTol', 1e-10, 'AbsTol', 1e-12);
  end
  plist = num2cell (prob.params.');
  field = @(t, x) prob.f (t, x, plist{:});
  [ignored, Y] = ode45 (field, [0, settle], x0(:), odeset ('RelTol', 1e-8, 'AbsTol', 1e-10));
  start = Y(end, :)';
  % The plane x_1 = start(1), crossed the way the orbit crosses it now.
  way = sign (field (0, start));
  % Off the plane first, so that the start is not taken for a return.
  away = 1e-2;
  [ignored, Y] = ode45 (field, [0, away], start, options);
  found = odeset (options, 'Events', @(t, x) first_return (t, x, start, way(1)));
  % The solver says that the event stopped it; that is the return.
  quiet = warning ('off', 'all');
  [ignored, ignored, event_times] = ode45 (field, [0, 1e3], Y(end, :)', found);
  warning (quiet);
  if (isempty (event_times))
    error ('colljac:colljac_cycle_from_orbit:noReturn', ...
           'colljac_cycle_from_orbit: the orbit does not return to its start');
  end
  % The solvers' event times come from an interpolant of the steps, in
  % Octave linear between them; the zero of the first coordinate's
  % crossing is refined by the secant method on integrations from start.
  T = first_crossing (field, start, away + event_times(1), options);
  [ignored, Y] = ode45 (field, T * prob.mesh.t, start, options);
  X = Y';
  u = [X(:); T; prob.params(prob.free(1))];
end

function T = first_crossing (field, start, T, options)
  offset = @(T) end_state (field, start, T, options) - start(1);
  previous = T * (1 + 1e-6);
  g_previous = offset (previous);
  g = offset (T);
  for k = 1:20
    if (g == g_previous)
      break;
    end
    next = T - g * (T - previous) / (g - g_previous);
    previous = T;
    g_previous = g;
    T = next;
    if (abs (T - previous) <= 4 * eps * T)
      break;
    end
    g = offset (T);
  end
end

function x1 = end_state (field, start, T, options)
  [ignored, Y] = ode45 (field, [0, T / 2, T], start, options);
  x1 = Y(end, 1);
end

function [value, terminal, direction] = first_return (t, x, start, way)
  value = (x(1) - start(1)) * way;
  terminal = 1;
  direction = 1;
end
