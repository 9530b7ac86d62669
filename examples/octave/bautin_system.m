function sys = bautin_system ()
% The Bautin (generalised Hopf) normal form in Cartesian coordinates,
%   r' = r (b1 + b2 r^2 - r^4),  theta' = 1,
% that is, with s = x1^2 + x2^2 and g = b1 + b2 s - s^2,
%   x1' = x1 g - x2,   x2' = x2 g + x1.
% The parameters are p1 = b1, p2 = b2. Returns the vector field and its
% Jacobians as the colljac host functions take them: f (t, x, b1, b2) n-by-1,
% jac n-by-n, pjac n-by-2. f also takes a 2-by-M array of states.
%
% For b2 > 0 the cycles r^2 = (b2 +- sqrt (b2^2 + 4 b1)) / 2 meet in a fold
% at b1 = -b2^2/4, r = sqrt (b2/2); every cycle has period 2 pi.

  sys.f = @field;
  sys.jac = @jacobian;
  sys.pjac = @parameter_jacobian;
end

function v = field (t, x, b1, b2)
  s = x(1, :) .^ 2 + x(2, :) .^ 2;
  g = b1 + b2 * s - s .^ 2;
  v = [x(1, :) .* g - x(2, :); x(2, :) .* g + x(1, :)];
end

function J = jacobian (t, x, b1, b2)
  s = x(1) ^ 2 + x(2) ^ 2;
  g = b1 + b2 * s - s ^ 2;
  dg = (b2 - 2 * s) * 2 * [x(1), x(2)];     % dg/dx
  J = [g + x(1) * dg(1), x(1) * dg(2) - 1;
       x(2) * dg(1) + 1, g + x(2) * dg(2)];
end

function Jp = parameter_jacobian (t, x, b1, b2)
  s = x(1) ^ 2 + x(2) ^ 2;
  Jp = [x(1), x(1) * s; x(2), x(2) * s];
end
