function Jb = cjacbr (system_ref, param_jacobian_ref, x, param_list, active, branch)
% Jb = cjacbr (system_ref, param_jacobian_ref, x, param_list, active, branch)
%
% Plug-in level: a host function that the plug-ins call by name (see
% octave/README.md); the way in is colljac_problem, colljac_options
% and colljac_continue.
%
% Jacobian of the vector field with respect to the branch parameters, for
% branchmat_full, at one state or at a batch of states.
%
% The arguments are those of cjacp, and branch, the numbers (1-based) of
% the branch parameters; the result is n-by-b, column p belonging to
% parameter branch(p), and n-by-b-by-M for an n-by-M x (M states). active
% is not used. With an empty param_jacobian_ref the columns are central
% finite differences of system_ref in the branch parameters.
%
% See also: cjacp, cjac, colljac_pointwise

  if (nargin < 6)
    colljac_require ('cjacbr', 'nargin', nargin, '', 'range', [6, 6]);
  end
  Jb = colljac_picked_columns ('cjacbr', system_ref, param_jacobian_ref, x, param_list, branch);
end
