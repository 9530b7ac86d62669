function [u, ok, iterations] = colljac_correct (prob, u, tangent, reference, tolerance, most)
% [u, ok, iterations] = colljac_correct (prob, u, tangent, reference)
% [u, ok, iterations] = colljac_correct (..., tolerance)
% [u, ok, iterations] = colljac_correct (..., tolerance, most)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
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
% Jacobian by sparse LU with partial pivoting, and warns
% (colljac:backwardError) if the solve's backward error exceeds 1e-10.
%
% With a vectorised problem (system.vectorized) one LU serves the steps
% while they contract: each step takes the residual at its own point, and
% the Jacobian is taken and factorised again only after a step that fell
% short of a contraction of 1/4 against the one before (the chord method
% where it converges fast, Newton's where it does not). Every solve with
% the kept LU has its backward error checked against the matrix it
% factorised.
%
% ok is true when the last step is below tolerance (default 1e-11)
% relative to the size of u and the residual below 1e-8; iterations is the
% number of steps taken (at most most, default 12); without a vectorised
% problem each step takes its own Jacobian.
%
% A constant state with period 0 solves the cycle system too, and so does
% an equilibrium at any period; neither is a cycle. A correction that
% ends at one (converged or not) is the error colljac:zeroPeriod (|T| times the
% Lipschitz constant of f far below the 2 pi every cycle has) or
% colljac:equilibrium (the states do not move, to rounding).
%
% See also: colljac_tangent, colljac_phase, cyclemat

  if (nargin < 4)
    colljac_require ('colljac_correct', 'nargin', nargin, '', 'range', [4, 6]);
  end
  colljac_require ('colljac_correct', 'prob', prob, 'problem');
  colljac_require ('colljac_correct', 'u', u, 'real vector finite', 'numel', prob.G + 2);
  colljac_require ('colljac_correct', 'tangent', tangent, 'real vector finite', 'numel', prob.G + 2, ...
                   'holds', {@(v) any (v), 'not all zero'});
  colljac_require ('colljac_correct', 'reference', reference, 'real vector finite', 'numel', prob.G + 2);
  if (nargin < 5)
    tolerance = 1e-11;
  end
  colljac_require ('colljac_correct', 'tolerance', tolerance, 'real scalar finite positive');
  if (nargin < 6)
    most = 12;
  end
  colljac_require ('colljac_correct', 'most', most, 'real scalar finite integer positive');
  [record, offset] = colljac_phase (prob, reference);
  d = colljac_record (record);              % once, for every residual below
  predicted = u;
  row = (prob.weights .* tangent)';
  ok = false;
  reuse = isfield (prob, 'vectorized') && prob.vectorized;
  factors = [];
  last = Inf;
  for iterations = 1:most
    F = cycle_residual (prob, u, d, offset);
    if (isempty (factors))
      J = colljac_cycle_jacobian (prob, u, record);
      [du, factors] = colljac_solve ([J; row], [F; row * (u - predicted)]);
    else
      du = colljac_solve (factors, [F; row * (u - predicted)]);
    end
    du = -du;
    size_du = norm (du, Inf);
    if (~reuse || size_du > last / 4)
      factors = [];
    end
    last = size_du;
    u = u + du;
    if (~all (isfinite (u)))
      return;
    end
    if (norm (du, Inf) < tolerance * max (1, norm (u, Inf)))
      ok = norm (cycle_residual (prob, u, d, offset), Inf) < 1e-8;
      break;
    end
  end
  % Also when Newton has not converged: where the period has gone to 0
  % the Jacobian is singular (the constant states orthogonal to f are its
  % null space), and the steps wander along those solutions instead.
  refuse_non_cycle (prob, u);
end

% The two solutions of the cycle system that are no cycles.
function refuse_non_cycle (prob, u)
  [collapsed, why] = colljac_is_zero_period (prob, u);
  if (collapsed)
    error ('colljac:zeroPeriod', 'colljac_correct: no cycle: the period went to 0: %s', why);
  end
  [still, why] = colljac_is_equilibrium (prob, u);
  if (still)
    error ('colljac:equilibrium', 'colljac_correct: no cycle: the state is an equilibrium: %s', why);
  end
end

function F = cycle_residual (prob, u, d, offset)
  [x, T, params] = colljac_point_parts (prob, u);
  F = colljac_residual_values (prob.f, x, params, T, d, 0:d.N - 1, colljac_batch (prob));
  F(end) = F(end) - offset;
end
