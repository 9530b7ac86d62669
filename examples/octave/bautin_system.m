function sys = bautin_system ()
% The Bautin (generalised Hopf) normal form in Cartesian coordinates,
%   r' = r (b1 + b2 r^2 - r^4),  theta' = 1,
% that is, with s = x1^2 + x2^2 and g = b1 + b2 s - s^2,
%   x1' = x1 g - x2,   x2' = x2 g + x1.
% The parameters are p1 = b1, p2 = b2. Returns the vector field and its
% Jacobians as the colljac host functions take them: f (t, x, b1, b2) n-by-1,
% jac n-by-n, pjac n-by-2. All three are vectorised: for a 2-by-M array of
% states they return 2-by-M, 2-by-2-by-M and 2-by-2-by-M, so the plug-ins
% may batch their host calls. Squares are products (x .* x): Octave squares
% a scalar and a vector with .^ 2 differently in the last bit, and the
% per-point and batched matrices are then equal bit for bit.
%
% For b2 > 0 the cycles r^2 = (b2 +- sqrt (b2^2 + 4 b1)) / 2 meet in a fold
% at b1 = -b2^2/4, r = sqrt (b2/2); every cycle has period 2 pi.

  sys.f = @field;
  sys.jac = @jacobian;
  sys.pjac = @parameter_jacobian;
end

function v = field (t, x, b1, b2)
  s = x(1, :) .* x(1, :) + x(2, :) .* x(2, :);
  g = b1 + b2 * s - s .* s;
  v = [x(1, :) .* g - x(2, :); x(2, :) .* g + x(1, :)];
end

% dg/dx = (b2 - 2 s) 2 x; J(:, :, j) column-major at state j.
function J = jacobian (t, x, b1, b2)
  x1 = x(1, :);
  x2 = x(2, :);
  s = x1 .* x1 + x2 .* x2;
  g = b1 + b2 * s - s .* s;
  d = (b2 - 2 * s) * 2;
  J = reshape ([g + x1 .* (d .* x1); x2 .* (d .* x1) + 1; x1 .* (d .* x2) - 1; g + x2 .* (d .* x2)], ...
               2, 2, size (x, 2));
end

function Jp = parameter_jacobian (t, x, b1, b2)
  s = x(1, :) .* x(1, :) + x(2, :) .* x(2, :);
  Jp = reshape ([x(1, :); x(2, :); x(1, :) .* s; x(2, :) .* s], 2, 2, size (x, 2));
end
