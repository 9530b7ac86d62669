function J = colljac_cycle_jacobian (prob, u, record)
% J = colljac_cycle_jacobian (prob, u, record)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
%
% cyclemat's Jacobian dF/du of the cycle system at the point u = [x; T; p]
% of the family prob: (G+1)-by-(G+2), the state columns, the period and
% the free parameter. record carries the phase reference (colljac_phase).

  if (nargin < 3)
    colljac_require ('colljac_cycle_jacobian', 'nargin', nargin, '', 'range', [3, 3]);
  end
  colljac_require ('colljac_cycle_jacobian', 'prob', prob, 'problem');
  colljac_require ('colljac_cycle_jacobian', 'u', u, 'real vector finite', 'numel', prob.G + 2);
  colljac_require ('colljac_cycle_jacobian', 'record', record, 'struct');
  [x, T, params, plist] = colljac_point_parts (prob, u);
  mark = colljac_timing ('mark');
  batch = colljac_batch (prob);
  J = cyclemat (prob.f, x, params, T, [], [], record, plist, prob.jac, [], prob.pjac, batch{:});
  colljac_timing ('assembly', mark);
end
