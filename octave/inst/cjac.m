function J = cjac (system_ref, jacobian_ref, x, param_list, active)
% J = cjac (system_ref, jacobian_ref, x, param_list, active)
%
% Plug-in level: a host function that the plug-ins call by name (see
% octave/README.md); the way in is colljac_problem, colljac_options
% and colljac_continue.
%
% State Jacobian of the vector field for the colljac plug-ins, at one state
% or at a batch of states.
%
% The plug-ins call cjac by name with the arguments they were given:
%
%   system_ref    the vector field, a function handle (or function name)
%                 called as f (t, x, p1, ..., pK), returning the n-by-1
%                 value at the n-by-1 state x and the K parameter values.
%   jacobian_ref  a handle (or name) called as
%                 J = jacobian_ref (t, x, p1, ..., pK), returning the n-by-n
%                 matrix J(l,k) = df_l/dx_k; or empty, in which case J is
%                 taken by central finite differences of system_ref.
%   x             the state, n-by-1; or n-by-M, one state per column, when
%                 the plug-in batches its points.
%   param_list    a cell array of the K parameter values (a numeric vector
%                 is accepted).
%   active        the numbers of the active parameters; not used here.
%
% For an n-by-M x the result is n-by-n-by-M, J(:, :, j) at x(:, j). A
% vectorised handle, one that takes the n-by-M states and returns the
% n-by-n-by-M Jacobians, is called once. A handle that answers with a
% single n-by-n matrix is taken as one that is not vectorised and is called
% again, once per state; a handle that cannot take an n-by-M x at all is
% wrapped with colljac_pointwise. Finite differences take each step for all
% M states at once, which needs a vectorised system_ref (f returning n-by-M
% for n-by-M states); otherwise they too go state by state.
%
% A result of the right size is passed on as the handle returns it: the
% plug-ins take real double arrays, full or sparse (a sparse batch as
% n-by-(n*M)). The system is autonomous as the plug-ins see it: t is
% always 0.
%
% See also: cjacp, cjacbr, colljac_pointwise, colljac_check

  if (isempty (jacobian_ref))
    if (nargin < 4)
      colljac_require ('cjac', 'nargin', nargin, '', 'range', [4, 5]);
    end
    if (~iscell (param_list))
      param_list = num2cell (param_list);
    end
    try
      J = colljac_fd ('cjac', system_ref, x, param_list, []);
    catch err
      colljac_host_arguments ('cjac', err, system_ref, 'jacobian_ref', jacobian_ref, x, param_list);
    end
    return;
  end
  [n, M] = size (x);
  try
    J = feval (jacobian_ref, 0, x, param_list{:});
  catch err
    % A numeric param_list fails in param_list{:}, before the handle runs;
    % a bad argument is named; any other error is the handle's own and
    % goes on as it is. The checks cost nothing on calls that work.
    if (nargin < 4)
      colljac_require ('cjac', 'nargin', nargin, '', 'range', [4, 5]);
    end
    if (iscell (param_list))
      colljac_host_arguments ('cjac', err, system_ref, 'jacobian_ref', jacobian_ref, x, param_list);
    end
    param_list = num2cell (param_list);
    try
      J = feval (jacobian_ref, 0, x, param_list{:});
    catch err
      colljac_host_arguments ('cjac', err, system_ref, 'jacobian_ref', jacobian_ref, x, param_list);
    end
  end
  % The common case costs two size queries; the others go the long way.
  [r, c] = size (J);
  if (r ~= n || c ~= n * M)
    J = colljac_points ('cjac', 'Jacobian', J, n, n, M, jacobian_ref, x, param_list);
  elseif (M > 1 && ~issparse (J))
    % A sparse batch stays n-by-(n*M): sparse arrays have two dimensions.
    J = reshape (J, n, n, M);
  end
end
