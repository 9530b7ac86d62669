function [x, T, params, plist, X] = colljac_point (prob, u)
% [x, T, params, plist, X] = colljac_point (prob, u)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
%
% The parts of a point u = [x; T; p] of a family (colljac_problem): the
% state x (G values), the period T, the K parameter values with the free
% one from u, the same values as the cell array the host functions take,
% and the states as an n-by-P array, one mesh point per column.

  if (nargin < 2)
    colljac_require ('colljac_point', 'nargin', nargin, '', 'range', [2, 2]);
  end
  colljac_require ('colljac_point', 'prob', prob, 'problem');
  colljac_require ('colljac_point', 'u', u, 'real vector finite', 'numel', prob.G + 2);
  [x, T, params, plist, X] = colljac_point_parts (prob, u);
end
