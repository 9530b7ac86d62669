function [u, ok, iterations] = colljac_correct (prob, u, tangent, reference, tolerance)
% [u, ok, iterations] = colljac_correct (prob, u, tangent, reference)
% [u, ok, iterations] = colljac_correct (..., tolerance)
%
% Newton's method for a point of the family prob (colljac_problem) from
% the prediction u: the cycle system F(u) = 0 (collocation, periodicity,
% the phase relative to the point reference, colljac_phase) closed by the
% pseudo-arclength condition
%
%     tangent' W (u - predicted) = 0,
%
% W the weights prob.weights, which keeps the correction in the hyperplane
% through the prediction normal to the tangent. With tangent the unit
% vector of the free parameter this is a correction at fixed parameter.
% Each step solves [dF/du; tangent' W] du = -[F; 0] with cyclemat's
% Jacobian and sparse backslash.
%
% ok is true when the last step is below tolerance (default 1e-11)
% relative to the size of u and the residual below 1e-8; iterations is the
% number of Jacobians taken (at most 12).
%
% See also: colljac_tangent, colljac_phase, cyclemat

  if (nargin < 5)
    tolerance = 1e-11;
  end
  [record, offset] = colljac_phase (prob, reference);
  predicted = u;
  row = (prob.weights .* tangent)';
  ok = false;
  for iterations = 1:12
    F = cycle_residual (prob, u, record, offset);
    J = colljac_cycle_jacobian (prob, u, record);
    du = -([J; row] \ [F; row * (u - predicted)]);
    u = u + du;
    if (~all (isfinite (u)))
      return;
    end
    if (norm (du, Inf) < tolerance * max (1, norm (u, Inf)))
      ok = norm (cycle_residual (prob, u, record, offset), Inf) < 1e-8;
      return;
    end
  end
end

function F = cycle_residual (prob, u, record, offset)
  [x, T, params] = colljac_point (prob, u);
  F = colljac_residual (prob.f, x, params, T, record);
  F(end) = F(end) - offset;
end
