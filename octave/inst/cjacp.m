function Jp = cjacp (system_ref, param_jacobian_ref, x, param_list, active)
% Jp = cjacp (system_ref, param_jacobian_ref, x, param_list, active)
%
% Plug-in level: a host function that the plug-ins call by name (see
% octave/README.md); the way in is colljac_problem, colljac_options
% and colljac_continue.
%
% Jacobian of the vector field with respect to the active parameters, for
% the colljac plug-ins, at one state or at a batch of states.
%
% system_ref, x and param_list are as for cjac. param_jacobian_ref is a
% handle (or name) called as Jp = param_jacobian_ref (t, x, p1, ..., pK),
% returning the n-by-K matrix Jp(l,j) = df_l/dp_j over all K parameters;
% or empty, in which case the columns are taken by central finite
% differences of system_ref in the active parameters.
%
% active holds the numbers (1-based) of the active parameters; the result
% is n-by-a, column q belonging to parameter active(q), and n-by-0 when no
% parameter is active. For an n-by-M x (M states, one per column) it is
% n-by-a-by-M; a vectorised handle returns n-by-K-by-M and is called once,
% one that returns n-by-K is called once per state (see cjac). t is
% always 0.
%
% See also: cjac, cjacbr, colljac_pointwise

  if (nargin < 5)
    colljac_require ('cjacp', 'nargin', nargin, '', 'range', [5, 5]);
  end
  Jp = colljac_picked_columns ('cjacp', system_ref, param_jacobian_ref, x, param_list, active);
end
