% Floquet multipliers of a Rössler cycle from cyclemult, checked against
% the variational equation integrated by ode45, and the first period
% doubling located from them.
%
%   octave-cli examples/rossler_multipliers.m
%
% The Rössler system x' = -y - z, y' = x + a y, z' = b + z (x - c) with
% a = b = 0.2 has a stable cycle at c = 2.83. The script finds it (ode45
% onto the attractor, then Newton with cyclemat on N = 120 intervals of
% m = 4 Gauss points), computes its multipliers with cyclemult, and
% compares them with the eigenvalues of the monodromy matrix that ode45
% gives for the variational equation Phi' = J(x) Phi over one period
% (RelTol 1e-12, AbsTol 1e-14). The negative multiplier passes -1 at the
% first period doubling, which rigorous computations bracket in
% c in [2.83244, 2.832446]; the secant method on mu + 1, with a Newton
% solve of the cycle at every c, locates it. The script stops with an
% error when the multipliers differ by more than 1e-8 or the period
% doubling falls outside the bracket.
%
% The plug-ins and host functions are found as for bautin_continuation.m
% (COLLJAC_OCTAVE_MEX and COLLJAC_OCTAVE_INST, this source tree's newest
% build, or the installed package).

here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, 'octave'));
where = colljac_example_paths ();
fprintf ('colljac plug-ins from %s\n', where);

a = 0.2;
b = 0.2;
c = 2.83;
system.f = @(t, x, a, b, c) [-x(2) - x(3); x(1) + a * x(2); b + x(3) * (x(1) - c)];
system.jac = @(t, x, a, b, c) [0, -1, -1; 1, a, 0; x(3), 0, x(1) - c];
system.pjac = @(t, x, a, b, c) [0, 0, 0; x(2), 0, 0; 0, 1, -x(3)];

n = 3;
N = 120;
m = 4;
[record, mesh] = colljac_mesh (n, N, m, 'active_params', 3);

% Onto the attractor, then one period between two upward crossings of y = 0.
rhs = @(t, x) system.f (t, x, a, b, c);
tight = odeset ('RelTol', 1e-10, 'AbsTol', 1e-12);
[t, Y] = ode45 (rhs, [0, 400], [1; 1; 0], tight);
crossing = odeset (tight, 'Events', @(t, x) deal (x(2), 0, 1));
[t, Y, te, ye] = ode45 (rhs, [0, 20], Y(end, :).', crossing);
T = te(2) - te(1);
[t, Y] = ode45 (rhs, mesh.t * T, ye(1, :).', tight);
X = Y.';

[X, T, steps] = rossler_cycle (system, [a, b, c], X, T, record);
fprintf ('cycle at c = %.2f: period %.12f (%d Newton steps, %d unknowns)\n', c, T, steps, mesh.G + 1);

[mu, M] = cyclemult (system.f, X(:), [a, b, c], T, [], [], record, {a, b, c}, system.jac);

% The variational equation along the cycle from its first mesh point.
variational = @(t, y) [system.f(t, y(1:3), a, b, c); ...
                       reshape(system.jac(t, y(1:3), a, b, c) * reshape(y(4:12), 3, 3), 9, 1)];
exact = odeset ('RelTol', 1e-12, 'AbsTol', 1e-14);
[t, Y] = ode45 (variational, [0, T], [X(:, 1); reshape(eye (3), 9, 1)], exact);
Phi = reshape (Y(end, 4:12), 3, 3);
mu_ode = eig (Phi);
[ignored, order] = sort (abs (mu_ode), 'descend');
mu_ode = mu_ode(order);

fprintf ('  %-26s %-26s %s\n', 'cyclemult', 'ode45 (variational)', 'difference');
for k = 1:n
  fprintf ('  %+.15f%+.1ei  %+.15f%+.1ei  %.2e\n', real (mu(k)), imag (mu(k)), ...
           real (mu_ode(k)), imag (mu_ode(k)), abs (mu(k) - mu_ode(k)));
end
fprintf ('  monodromy matrix against ode45''s: largest difference %.2e\n', max (abs (M(:) - Phi(:))));
if (max (abs (mu - mu_ode)) > 1e-8)
  error ('rossler:multipliers', 'cyclemult and ode45 differ by %.2e', max (abs (mu - mu_ode)));
end

% The first period doubling: the most negative real multiplier through -1
% (the smallest multiplier is negative too, near -6e-7).
flip = @(mu) min (real (mu(imag (mu) == 0)));
cs = [c, 2.834];
gs = [flip(mu) + 1, 0];
[X1, T1] = rossler_cycle (system, [a, b, cs(2)], X, T, record);
gs(2) = flip (cyclemult (system.f, X1(:), [a, b, cs(2)], T1, [], [], record, {a, b, cs(2)}, system.jac)) + 1;
for k = 1:20
  c_next = cs(2) - gs(2) * (cs(2) - cs(1)) / (gs(2) - gs(1));
  [X1, T1] = rossler_cycle (system, [a, b, c_next], X1, T1, record);
  g = flip (cyclemult (system.f, X1(:), [a, b, c_next], T1, [], [], record, {a, b, c_next}, system.jac)) + 1;
  cs = [cs(2), c_next];
  gs = [gs(2), g];
  if (abs (cs(2) - cs(1)) < 1e-11)
    break;
  end
end
c_pd = cs(2);
fprintf ('period doubling at c = %.10f (period %.10f, %d secant steps; bracket [2.83244, 2.832446])\n', ...
         c_pd, T1, k);
if (c_pd < 2.83244 || c_pd > 2.832446)
  error ('rossler:flip', 'the period doubling at c = %.10f is outside [2.83244, 2.832446]', c_pd);
end
