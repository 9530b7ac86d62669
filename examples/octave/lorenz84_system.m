function sys = lorenz84_system ()
% sys = lorenz84_system ()
%
% Lorenz's 1984 model of the general circulation, with p1 = F and p2 = G
% (a = 1/4, b = 4 fixed):
%
%     x' = -y^2 - z^2 - a x + a F,
%     y' = x y - b x z - y + G,
%     z' = b x y + x z - z.
%
% x is the strength of the westerly wind, y and z the cosine and sine
% parts of a chain of travelling eddies; F and G are the thermal forcings.
% Returns the vector field and its derivatives as the colljac host
% functions take them: f (t, x, F, G), vectorised over the columns of x;
% jac (3-by-3) and pjac (3-by-2) at one state; hess (t, x, F, G, v), the
% 3-by-3-by-M derivatives d/dx (J(x) v) for the columns of x and v.

  sys.f = @field;
  sys.jac = @jacobian;
  sys.pjac = @parameter_jacobian;
  sys.hess = @second_derivative;
end

function v = field (t, x, F, G)
  a = 0.25;
  b = 4;
  v = [-x(2, :) .^ 2 - x(3, :) .^ 2 - a * x(1, :) + a * F; ...
       x(1, :) .* x(2, :) - b * x(1, :) .* x(3, :) - x(2, :) + G; ...
       b * x(1, :) .* x(2, :) + x(1, :) .* x(3, :) - x(3, :)];
end

function J = jacobian (t, x, F, G)
  a = 0.25;
  b = 4;
  J = [-a, -2 * x(2), -2 * x(3); ...
       x(2) - b * x(3), x(1) - 1, -b * x(1); ...
       b * x(2) + x(3), b * x(1), x(1) - 1];
end

function Jp = parameter_jacobian (t, x, F, G)
  Jp = [0.25, 0; 0, 1; 0, 0];
end

% J(x) v is linear in x apart from constants, so its derivative in x is
% constant in x: row i of d/dx (J v) is the gradient of (J v)_i.
function H = second_derivative (t, x, F, G, v)
  b = 4;
  M = size (x, 2);
  H = zeros (3, 3, M);
  H(1, 2, :) = reshape (-2 * v(2, :), 1, 1, M);
  H(1, 3, :) = reshape (-2 * v(3, :), 1, 1, M);
  H(2, 1, :) = reshape (v(2, :) - b * v(3, :), 1, 1, M);
  H(2, 2, :) = reshape (v(1, :), 1, 1, M);
  H(2, 3, :) = reshape (-b * v(1, :), 1, 1, M);
  H(3, 1, :) = reshape (b * v(2, :) + v(3, :), 1, 1, M);
  H(3, 2, :) = reshape (b * v(1, :), 1, 1, M);
  H(3, 3, :) = reshape (v(1, :), 1, 1, M);
end
