function sys = torus_system ()
% sys = torus_system ()
%
% A system whose cycle loses stability in a torus (Neimark-Sacker)
% bifurcation at a parameter value known in closed form. Parameters
% p1 = p, p2 = beta.
%
% In cylindrical coordinates (r, theta, z), with x = r cos theta,
% y = r sin theta, the distance u = r - R from the circle of radius
% R = 1 + p/2 and the height w = z obey
%
%     u' = p u - beta w - (u^2 + w^2) u,
%     w' = beta u + p w - (u^2 + w^2) w,
%     theta' = 1.
%
% The circle u = w = 0 is a cycle of period 2 pi for every p. Near it the
% map (x, y, z) -> (u, w, theta) is a change of coordinates, and in those
% coordinates the linearised flow along the cycle is
%
%     (u, w)' = A (u, w),  A = [p, -beta; beta, p],   theta' = 0,
%
% independent of theta: the monodromy matrix is blockdiag (e^(2 pi A), 1).
% Multipliers do not depend on the coordinates, so they are 1 and
%
%     e^(2 pi p) e^(+-2 pi i beta).
%
% The pair crosses the unit circle at p = 0, and there |mu| = 1 and
% kappa = cos (arg mu) = cos (2 pi beta): the torus point of cycles is
% p = 0, T = 2 pi, radius 1, kappa = cos (2 pi beta). The cubic terms make
% the bifurcation supercritical (an attracting torus of radius sqrt (p)
% around the cycle for p > 0).
%
% In Cartesian coordinates, with r = |(x, y)|,
%     x' = u' x / r - y,   y' = u' y / r + x,   z' = w'.
% f is vectorised over the columns of x; the Jacobians are left to finite
% differences (jac and pjac empty).

  sys.f = @field;
  sys.jac = [];
  sys.pjac = [];
end

function v = field (t, x, p, beta)
  r = sqrt (x(1, :) .^ 2 + x(2, :) .^ 2);
  u = r - (1 + p / 2);
  w = x(3, :);
  squared = u .^ 2 + w .^ 2;
  du = p * u - beta * w - squared .* u;
  dw = beta * u + p * w - squared .* w;
  v = [du .* x(1, :) ./ r - x(2, :); du .* x(2, :) ./ r + x(1, :); dw];
end
