function mu = colljac_variational_multipliers (prob, u, tolerance)
% mu = colljac_variational_multipliers (prob, u)
% mu = colljac_variational_multipliers (prob, u, tolerance)
%
% Floquet multipliers of the cycle u = [x; T; p] of the family prob by an
% independent method: the variational equation
%
%     x' = f(x),   Phi' = J(x) Phi,   x(0) = x_0,  Phi(0) = I,
%
% integrated with ode45 over one period T from the cycle's first mesh
% point (RelTol and AbsTol tolerance, default 1e-12), and the eigenvalues
% of Phi(T), by decreasing modulus. Needs prob.jac.

  if (nargin < 3)
    tolerance = 1e-12;
  end
  [x, T, params, plist] = colljac_point (prob, u);
  n = prob.n;
  rhs = @(t, y) [prob.f(0, y(1:n), plist{:}); ...
                 reshape(prob.jac(0, y(1:n), plist{:}) * reshape(y(n + 1:end), n, n), n * n, 1)];
  options = odeset ('RelTol', tolerance, 'AbsTol', tolerance);
  [ignored, Y] = ode45 (rhs, [0, T], [x(1:n); reshape(eye (n), n * n, 1)], options);
  monodromy = reshape (Y(end, n + 1:end), n, n);
  mu = eig (monodromy);
  [ignored, order] = sort (abs (mu), 'descend');
  mu = mu(order);
end
