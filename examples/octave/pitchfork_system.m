function sys = pitchfork_system ()
% sys = pitchfork_system ()
%
% A Z2-symmetric system (z -> -z) with a pitchfork of cycles, a branch
% point, at a known parameter value. Parameter p1 = p.
%
% With s = x^2 + y^2, g = 1 + p/2 - s + z^2 and omega = 1 + z^2,
%
%     x' = x g - omega y,   y' = y g + omega x,   z' = z (p - z^2),
%
% that is r' = r g, theta' = omega, z' = z (p - z^2) in cylindrical
% coordinates. The symmetric cycles z = 0, r^2 = 1 + p/2, period 2 pi,
% exist for every p > -2. Along them the linearised flow is, in (r, z),
% r' = -2 (1 + p/2) r and z' = p z (theta' is independent of r and z to
% first order), so the multipliers are 1, e^(-4 pi (1 + p/2)) and
% e^(2 pi p). The last passes through +1 at p = 0 with the antisymmetric
% eigenvector (0, 0, 1), and the cycles z = +-sqrt (p), r^2 = 1 + 3p/2,
% period 2 pi / (1 + p) branch off for p > 0: a branch point of cycles at
% p = 0 with T = 2 pi and radius 1.
%
% f is vectorised over the columns of x; jac and pjac take one state.

  sys.f = @field;
  sys.jac = @jacobian;
  sys.pjac = @parameter_jacobian;
end

function v = field (t, x, p)
  g = 1 + p / 2 - x(1, :) .^ 2 - x(2, :) .^ 2 + x(3, :) .^ 2;
  omega = 1 + x(3, :) .^ 2;
  v = [x(1, :) .* g - omega .* x(2, :); x(2, :) .* g + omega .* x(1, :); ...
       x(3, :) .* (p - x(3, :) .^ 2)];
end

function J = jacobian (t, x, p)
  g = 1 + p / 2 - x(1) ^ 2 - x(2) ^ 2 + x(3) ^ 2;
  omega = 1 + x(3) ^ 2;
  J = [g - 2 * x(1) ^ 2, -2 * x(1) * x(2) - omega, 2 * x(1) * x(3) - 2 * x(3) * x(2);
       -2 * x(1) * x(2) + omega, g - 2 * x(2) ^ 2, 2 * x(2) * x(3) + 2 * x(3) * x(1);
       0, 0, p - 3 * x(3) ^ 2];
end

function Jp = parameter_jacobian (t, x, p)
  Jp = [x(1) / 2; x(2) / 2; x(3)];
end
