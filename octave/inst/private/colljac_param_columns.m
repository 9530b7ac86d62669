function Jp = colljac_param_columns (caller, system_ref, param_jacobian_ref, X, param_list, which)
% Jp = colljac_param_columns (caller, system_ref, param_jacobian_ref, X, param_list, which)
%
% Columns of the parameter Jacobian for the parameters numbered in `which`
% (1-based) at the n-by-M states X, n-by-numel(which)-by-M: from the
% user's handle, which returns all K columns, or by central finite
% differences of the vector field. The general path of cjacp and cjacbr:
% it takes a numeric param_list and checks the numbers before any call.

  if (~iscell (param_list))
    param_list = num2cell (param_list);
  end
  [n, M] = size (X);
  K = numel (param_list);
  if (any (which < 1 | which > K | which ~= fix (which)))
    colljac_bad_numbers (caller, K);
  end
  if (isempty (which))
    Jp = zeros (n, 0, M);
    return;
  end
  if (isempty (param_jacobian_ref))
    Jp = colljac_fd (caller, system_ref, X, param_list, which);
    return;
  end
  all_columns = feval (param_jacobian_ref, 0, X, param_list{:});
  all_columns = colljac_points (caller, 'parameter Jacobian', all_columns, n, K, M, ...
                                param_jacobian_ref, X, param_list);
  Jp = all_columns(:, which, :);
end
