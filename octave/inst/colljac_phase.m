function [record, offset] = colljac_phase (prob, reference)
% [record, offset] = colljac_phase (prob, reference)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
%
% The integral phase condition of a cycle relative to a reference cycle:
%
%     integral over [0, 1] of <x(t) - x0(t), x0'(t)> dt = 0,
%
% with x0 the cycle of the point reference = [x0; T0; p0] of the family
% prob (colljac_problem) and x0' = T0 f(x0) its derivative in normalised
% time. Among the time shifts of a cycle near x0 it picks the one closest
% to x0 in the L2 norm, which is what makes the Jacobian of the cycle
% system regular: without it every shift of a solution is a solution.
%
% record is prob.record with ref_derivative set to x0' at the mesh points;
% cyclemat then puts the weights of the integral of <., x0'> in its phase
% row. The row is linear in x, so the condition is
%
%     phase_row * x - offset = 0,    offset = phase_row * x0,
%
% that is, the last value of colljac_residual (..., record) minus offset.
% colljac_correct does this; its tangent and Newton steps take the record.
%
% See also: colljac_correct, colljac_residual, cyclemat

  if (nargin < 2)
    colljac_require ('colljac_phase', 'nargin', nargin, '', 'range', [2, 2]);
  end
  colljac_require ('colljac_phase', 'prob', prob, 'problem');
  colljac_require ('colljac_phase', 'reference', reference, 'real vector finite', 'numel', prob.G + 2);
  [x0, T0, params, plist, X0] = colljac_point_parts (prob, reference);
  derivative = T0 * colljac_field_at (prob.f, X0, plist);
  record = prob.record;
  record.ref_derivative = derivative(:);
  d = colljac_record (record);
  offset = d.phase_row * x0;
end
