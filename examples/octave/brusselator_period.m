function [T, intervals] = brusselator_period (system, params, x0, periods, T_guess)
% [T, intervals] = brusselator_period (system, params, x0, periods, T_guess)
%
% The period of the cycle through (near) x0 by direct time integration:
% ode15s with the sparse Jacobian of system (brusselator_system) at
% RelTol 1e-9, AbsTol 1e-11 and a first step of 1e-3 (the one Octave's
% ode15s chooses from a long span fails IDA's first error test here), over
% periods times T_guess, and the times at which u at the middle grid point
% passes its steady value a upward, a Poincare section the cycle crosses
% once a period, transversally. The crossings are found on the cubic
% Hermite interpolant of the solution between two steps (values and the
% vector field at both), not ode15s' own events: those are interpolated
% linearly between steps, which puts them 1e-5 of a period off here.
% intervals are the times between successive crossings; T is the last of
% them, when the transient from x0 has died out.

  a = params(1);
  b = params(2);
  middle = ceil (system.K / 2);
  rhs = @(t, x) system.f (t, x, a, b);
  options = odeset ('RelTol', 1e-9, 'AbsTol', 1e-11, 'InitialStep', 1e-3, ...
                    'Jacobian', @(t, x) system.jac (t, x, a, b));
  [t, X] = ode15s (rhs, [0, periods * T_guess], x0, options);
  g = X(:, middle) - a;
  upward = find (g(1:end - 1) < 0 & g(2:end) >= 0);
  crossings = zeros (numel (upward), 1);
  for c = 1:numel (upward)
    k = upward(c);
    h = t(k + 1) - t(k);
    slope = [rhs(t(k), X(k, :).'), rhs(t(k + 1), X(k + 1, :).')];
    g0 = g(k);
    g1 = g(k + 1);
    s0 = h * slope(middle, 1);
    s1 = h * slope(middle, 2);
    hermite = @(s) (2 * s ^ 3 - 3 * s ^ 2 + 1) * g0 + (s ^ 3 - 2 * s ^ 2 + s) * s0 ...
                   + (-2 * s ^ 3 + 3 * s ^ 2) * g1 + (s ^ 3 - s ^ 2) * s1;
    crossings(c) = t(k) + h * fzero (hermite, [0, 1]);
  end
  intervals = diff (crossings);
  if (numel (intervals) < 1)
    error ('brusselator:period', 'the orbit crossed the section %d times', numel (crossings));
  end
  T = intervals(end);
end
