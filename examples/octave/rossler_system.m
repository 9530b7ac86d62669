function sys = rossler_system ()
% sys = rossler_system ()
%
% The Rossler system with parameters p1 = a, p2 = b, p3 = c:
%
%     x' = -y - z,   y' = x + a y,   z' = b + z (x - c).
%
% Returns the vector field and its Jacobians as the colljac host functions
% take them: f (t, x, a, b, c), vectorised over the columns of x; jac
% (3-by-3) and pjac (3-by-3, one column per parameter) at one state.
%
% For a = b = 0.2 the cycle born at small c doubles its period at
% c = 2.8324..., rigorously bracketed in [2.83244, 2.832446].

  sys.f = @field;
  sys.jac = @jacobian;
  sys.pjac = @parameter_jacobian;
end

function v = field (t, x, a, b, c)
  v = [-x(2, :) - x(3, :); x(1, :) + a * x(2, :); b + x(3, :) .* (x(1, :) - c)];
end

function J = jacobian (t, x, a, b, c)
  J = [0, -1, -1; 1, a, 0; x(3), 0, x(1) - c];
end

function Jp = parameter_jacobian (t, x, a, b, c)
  Jp = [0, 0, 0; x(2), 0, 0; 0, 1, -x(3)];
end
