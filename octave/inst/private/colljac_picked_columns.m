function J = colljac_picked_columns (name, system_ref, param_jacobian_ref, x, param_list, numbers)
% J = colljac_picked_columns (name, system_ref, param_jacobian_ref, x, param_list, numbers)
%
% The columns numbers (1-based) of the parameter Jacobian, n-by-b, or
% n-by-b-by-M for an n-by-M x: the work of cjacp (the active parameters)
% and cjacbr (the branch parameters), which name tells apart in messages.

  % Differences, or no column asked for (the handle is not called then).
  % The test is the first thing on the per-point path: kept to one.
  if (isempty (param_jacobian_ref) || isempty (numbers))
    try
      J = colljac_param_columns (name, system_ref, param_jacobian_ref, x, param_list, numbers);
    catch err
      colljac_host_arguments (name, err, system_ref, 'param_jacobian_ref', param_jacobian_ref, ...
                              x, param_list);
    end
    return;
  end
  [n, M] = size (x);
  try
    all_columns = feval (param_jacobian_ref, 0, x, param_list{:});
  catch err
    % A numeric param_list: the general path (see cjac). A bad argument
    % is named, any other error is the handle's own.
    if (iscell (param_list))
      colljac_host_arguments (name, err, system_ref, 'param_jacobian_ref', param_jacobian_ref, ...
                              x, param_list);
    end
    try
      J = colljac_param_columns (name, system_ref, param_jacobian_ref, x, param_list, numbers);
    catch err
      colljac_host_arguments (name, err, system_ref, 'param_jacobian_ref', param_jacobian_ref, ...
                              x, param_list);
    end
    return;
  end
  K = numel (param_list);
  [r, c] = size (all_columns);
  if (r ~= n || c ~= K * M)
    all_columns = colljac_points (name, 'parameter Jacobian', all_columns, n, K, M, ...
                                  param_jacobian_ref, x, param_list);
  end
  % Only a number outside 1..K, or not a whole number, fails here.
  try
    if (M == 1)
      J = all_columns(:, numbers);
    elseif (~issparse (all_columns))
      J = reshape (all_columns, n, K, M);
      J = J(:, numbers, :);
    else
      % Sparse: the same columns of each state's n-by-K block, n-by-(b*M).
      picked = bsxfun (@plus, numbers(:), K * (0:M - 1));
      J = all_columns(:, picked(:));
    end
  catch
    colljac_bad_numbers (name, K);
  end
end

