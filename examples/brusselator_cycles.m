% Periodic orbits of the Brusselator with diffusion on a grid of 200
% points (400 state variables), continued with sparse Jacobians.
%
%   octave-cli examples/brusselator_cycles.m
%
%     u_t = a - (b + 1) u + u^2 v + d1 u_xx,
%     v_t = b u - u^2 v + d2 v_xx      on [0, 1], u = a, v = b/a at both ends
%
% (brusselator_system: second differences on K = 200 interior points, a =
% 1, d1 = 0.01, d2 = 0.02). The homogeneous steady state loses stability
% in a Hopf bifurcation of the first sine mode at b near 1 + a^2 +
% (d1 + d2) pi^2; with d2 / d1 = 2 Turing's threshold, about
% (1 + a sqrt (d1/d2))^2 = 2.9, lies above it, so the Hopf comes first.
% The script
%   1. finds the Hopf point and its period 2 pi / omega from the
%      eigenvalues of the steady state's sparse Jacobian (eigs);
%   2. starts the family of cycles there, along the critical eigenvector,
%      and follows it in b by pseudo-arclength steps: Newton with
%      cyclemat's matrix (host calls batched, a sparse n-by-(n*M) state
%      Jacobian for all points at once, the record's basis_derivatives
%      sparse) and sparse backslash, printing the time of the Jacobian and
%      of the solve at every step;
%   3. checks the Jacobian: colljac_check's central differences of the
%      residual on a grid of 6 points, and at full size the matrix times a
%      direction against the difference of the residual along it;
%   4. checks the last cycle's period against a time integration of the
%      400 equations (ode15s with the sparse Jacobian), from the cycle's
%      first point with a perturbation, as the time between the last two
%      passages through a Poincare section.
% It stops with an error when a check fails, and prints 'all checks
% passed' at the end; it runs in about 25 s. The plug-ins are found as
% for bautin_continuation.m.
%
% Sizes: N = 12 intervals of m = 4 points, 19602 unknowns, 440,000
% entries in each matrix. Taking cyclemat's matrix costs about 15 ms, the
% sparse LU of backslash about 1 s; at K = 500, N = 20 (81002
% unknowns) 0.1 s against 15 s: there the LU, not the matrix, is the cost.

if (exist ('OCTAVE_VERSION', 'builtin'))
  history_save (false);
end
here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, 'octave'));
fprintf ('colljac plug-ins from %s\n', colljac_example_paths ());
started = tic ();

K = 200;
a = 1;
d1 = 0.01;
d2 = 0.02;
N = 12;
m = 4;
system = brusselator_system (K, d1, d2, 1);
n = system.n;

% 1. The Hopf point.
hopf = brusselator_hopf (system, a);
fprintf ('Hopf of the steady state (n = %d): b = %.10f, omega = %.10f, period %.8f\n', ...
         n, hopf.b, hopf.omega, hopf.period);
fprintf ('  critical pair real part %.1e; next eigenvalue real part %.4f\n', ...
         hopf.real_part, hopf.next);
if (~(abs (hopf.real_part) < 1e-10 && hopf.next < -0.1))
  error ('brusselator:hopf', 'the first instability is not a simple Hopf');
end

% 2. The family of cycles from the Hopf point.
prob = colljac_problem (system, [a; hopf.b], 2, n, N, m);
if (~issparse (prob.record.basis_derivatives))
  error ('brusselator:record', 'colljac_mesh kept basis_derivatives full at n = %d', n);
end
fprintf ('cycles: N = %d intervals, m = %d, %d unknowns; basis_derivatives %dx%d sparse, %d non-zeros\n', ...
         N, m, prob.G + 2, size (prob.record.basis_derivatives, 1), ...
         size (prob.record.basis_derivatives, 2), nnz (prob.record.basis_derivatives));
% At the Hopf point the cycles start as x(t) = steady + s Re(phi e^(2 pi i t)).
eigencycle = real (hopf.vector * exp (2i * pi * prob.mesh.t'));
u_hopf = [repmat(hopf.steady, prob.P, 1); hopf.period; hopf.b];
direction = [eigencycle(:); 0; 0];
direction = direction / sqrt (sum (prob.weights .* direction .^ 2));
amplitude = 0.05;
u = u_hopf + amplitude * direction;
[u, tangent, J, times] = brusselator_newton (prob, u, direction, u, 'first cycle');
all_times = times;
branch = u([end - 1, end]);
u_entries = [repmat([true(K, 1); false(K, 1)], prob.P, 1); false; false];
spread = @(u) max (abs (u(u_entries) - a));
fprintf ('cycle 1: b = %.10f, period %.10f, max |u - a| %.4f\n', u(end), u(end - 1), spread (u));
step = 1;
for k = 2:5
  predicted = u + step * tangent;
  [u, tangent, J, times] = brusselator_newton (prob, predicted, tangent, u, sprintf ('cycle %d', k));
  all_times = [all_times; times];
  branch(:, end + 1) = u([end - 1, end]);
  fprintf ('cycle %d: b = %.10f, period %.10f, max |u - a| %.4f\n', k, u(end), u(end - 1), spread (u));
end
fprintf ('per Newton step (%d steps): Jacobian %.3f s, solve %.3f s on average\n', ...
         size (all_times, 1), mean (all_times(:, 1)), mean (all_times(:, 2)));
if (~all (diff (branch(2, :)) > 0))
  error ('brusselator:branch', 'b does not grow along the family');
end

% 3. The Jacobian against differences of the residual. On a grid of 6
% points, colljac_check: every column of cyclemat's matrix (with the
% example's handles, per point) against central differences of
% colljac_residual, which calls f alone.
small = brusselator_system (6, d1, d2, 1);
small_prob = colljac_problem (small, [a; hopf.b + 0.05], 2, small.n, 4, 3, 'sparse', true);
Xs = repmat (small.steady (a, hopf.b + 0.05), 1, small_prob.P) ...
     + 0.3 * cos (2 * pi * small_prob.mesh.t' + (1:small.n)' / 3);
small_record = small_prob.record;
small_record.ref_derivative = sin (1:small_prob.G)';
params = [a; hopf.b + 0.05];
report = colljac_check (small.f, Xs(:), params, 6.5, [], [], small_record, num2cell (params'), ...
                        small.jac, [], small.pjac, 'quiet', true);
fprintf ('colljac_check (n = %d): state %.1e, period %.1e, b %.1e\n', small.n, report.state, ...
         report.period, report.params(1));
if (~report.ok)
  error ('brusselator:check', 'colljac_check fails: %s', strjoin (report.failed, ', '));
end
% At full size, J w against the central difference of the residual along
% a smooth direction w (state, period and b), step 1e-5 relative.
[record, offset] = colljac_phase (prob, u);
[x, T, params, plist] = colljac_point (prob, u);
J = cyclemat (prob.f, x, params, T, [], [], record, plist, prob.jac, [], prob.pjac, ...
              struct ('batch', true));
w = [sin(0.01 * (1:prob.G)'); 0.5; 0.3];
h = 1e-5;
residual = @(v) colljac_residual (prob.f, v(1:prob.G), [a; v(end)], v(end - 1), record);
difference = (residual (u + h * w) - residual (u - h * w)) / (2 * h);
along = J * w;
relative = norm (along - difference, Inf) / norm (along, Inf);
fprintf ('full size: |J w - difference| / |J w| = %.1e (n = %d, %d unknowns)\n', relative, n, ...
         prob.G + 2);
if (relative > 1e-7)
  error ('brusselator:check', 'cyclemat''s matrix is not the derivative of the residual (%.1e)', ...
         relative);
end

% 4. The period against a direct time integration of the n equations.
X = reshape (u(1:prob.G), n, prob.P);
T = u(end - 1);
b = u(end);
x0 = X(:, 1) + 1e-6 * sin (pi * (1:n)' / n);
[T_ode, intervals] = brusselator_period (system, [a; b], x0, 4.5, T);
fprintf ('period at b = %.10f: collocation %.12f, ode15s %.12f (crossing intervals %s)\n', ...
         b, T, T_ode, sprintf ('%.10f ', intervals));
fprintf ('  relative difference %.1e\n', abs (T - T_ode) / T);
% ode15s' tolerances (1e-9) bound the integration's error in a period to
% about 1e-8 of it, the Hermite crossings add O(h^4) for steps h of T/250,
% the collocation's own error at N = 12, m = 4 is below that: measured,
% the two periods are 6.5e-9 and 8.7e-9 of T apart, and successive
% crossing intervals differ by up to 1.3e-7 (2e-8 of T; the measured
% periods also vary that much between runs). So 1e-7 of the period, 5 times the
% spread of the intervals.
if (abs (T - T_ode) > 1e-7 * T)
  error ('brusselator:period', 'the periods differ by %.1e', abs (T - T_ode));
end
fprintf ('finished in %.1f s; all checks passed\n', toc (started));
