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
    error ('colljac_cycle_from_orbit: the orbit does not return to its start');
  end
  T = away + event_times(1);
  [ignored, Y] = ode45 (field, T * prob.mesh.t, start, options);
  X = Y';
  u = [X(:); T; prob.params(prob.free)];
end

function [value, terminal, direction] = first_return (t, x, start, way)
  value = (x(1) - start(1)) * way;
  terminal = 1;
  direction = 1;
end
