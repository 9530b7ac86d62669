function Jb = cjacbr (system_ref, param_jacobian_ref, x, param_list, active, branch)
% Jb = cjacbr (system_ref, param_jacobian_ref, x, param_list, active, branch)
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

  % Differences, or no column asked for (the handle is not called then).
  if (isempty (param_jacobian_ref) || isempty (branch))
    Jb = colljac_param_columns ('cjacbr', system_ref, param_jacobian_ref, x, param_list, branch);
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
    Jb = colljac_param_columns ('cjacbr', system_ref, param_jacobian_ref, x, param_list, branch);
    return;
  end
  K = numel (param_list);
  [r, c] = size (all_columns);
  if (r ~= n || c ~= K * M)
    all_columns = colljac_points ('cjacbr', 'parameter Jacobian', all_columns, n, K, M, ...
                                  param_jacobian_ref, x, param_list);
  end
  % Only a number outside 1..K, or not a whole number, fails here.
  try
    if (M == 1)
      Jb = all_columns(:, branch);
    elseif (~issparse (all_columns))
      Jb = reshape (all_columns, n, K, M);
      Jb = Jb(:, branch, :);
    else
      % Sparse: the same columns of each state's n-by-K block, n-by-(b*M).
      picked = bsxfun (@plus, branch(:), K * (0:M - 1));
      Jb = all_columns(:, picked(:));
    end
  catch
    colljac_bad_numbers ('cjacbr', K);
  end
end
