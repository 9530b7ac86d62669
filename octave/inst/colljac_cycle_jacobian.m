function J = colljac_cycle_jacobian (prob, u, record)
% J = colljac_cycle_jacobian (prob, u, record)
%
% cyclemat's Jacobian dF/du of the cycle system at the point u = [x; T; p]
% of the family prob: (G+1)-by-(G+2), the state columns, the period and
% the free parameter. record carries the phase reference (colljac_phase).

  [x, T, params, plist] = colljac_point (prob, u);
  J = cyclemat (prob.f, x, params, T, [], [], record, plist, prob.jac, [], prob.pjac);
end
