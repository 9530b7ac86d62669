function t = colljac_tangent (prob, u, previous, reference)
% t = colljac_tangent (prob, u, previous, reference)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
%
% The unit tangent of the family prob at its point u, in the arclength
% weights: the null vector of cyclemat's dF/du (phase relative to the
% point reference), from [dF/du; previous' W] t = [0; 1], so that it
% points the way of the previous tangent (or direction) and is normalised
% to t' W t = 1.
%
% See also: colljac_correct, colljac_continue

  if (nargin < 4)
    colljac_require ('colljac_tangent', 'nargin', nargin, '', 'range', [4, 4]);
  end
  colljac_require ('colljac_tangent', 'prob', prob, 'problem');
  colljac_require ('colljac_tangent', 'u', u, 'real vector finite', 'numel', prob.G + 2);
  % A zero previous is let through: its solve warns colljac:backwardError.
  colljac_require ('colljac_tangent', 'previous', previous, 'real vector finite', 'numel', prob.G + 2);
  colljac_require ('colljac_tangent', 'reference', reference, 'real vector finite', 'numel', prob.G + 2);
  record = colljac_phase (prob, reference);
  J = colljac_cycle_jacobian (prob, u, record);
  z = colljac_solve ([J; (prob.weights .* previous)'], [zeros(prob.G + 1, 1); 1]);
  t = z / sqrt (sum (prob.weights .* z .^ 2));
end
