function Jp = cjacp (system_ref, param_jacobian_ref, x, param_list, active)
% Jp = cjacp (system_ref, param_jacobian_ref, x, param_list, active)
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

  % Differences, or no column asked for (the handle is not called then).
  if (isempty (param_jacobian_ref) || isempty (active))
    Jp = colljac_param_columns ('cjacp', system_ref, param_jacobian_ref, x, param_list, active);
    return;
  end
  [n, M] = size (x);
  try
    all_columns = feval (param_jacobian_ref, 0, x, param_list{:});
  catch err
    % A numeric param_list: the general path (see cjac).
    if (iscell (param_list))
      rethrow (err);
    end
    Jp = colljac_param_columns ('cjacp', system_ref, param_jacobian_ref, x, param_list, active);
    return;
  end
  K = numel (param_list);
  [r, c] = size (all_columns);
  if (r ~= n || c ~= K * M)
    all_columns = colljac_points ('cjacp', 'parameter Jacobian', all_columns, n, K, M, ...
                                  param_jacobian_ref, x, param_list);
  end
  % Only a number outside 1..K, or not a whole number, fails here.
  try
    if (M == 1)
      Jp = all_columns(:, active);
    elseif (~issparse (all_columns))
      Jp = reshape (all_columns, n, K, M);
      Jp = Jp(:, active, :);
    else
      % Sparse: the same columns of each state's n-by-K block, n-by-(b*M).
      picked = bsxfun (@plus, active(:), K * (0:M - 1));
      Jp = all_columns(:, picked(:));
    end
  catch
    colljac_bad_numbers ('cjacp', K);
  end
end
