## Columns of the parameter Jacobian for the parameters numbered in `which`
## (1-based): from the user's handle, which returns all K columns, or by
## central finite differences of the vector field.

function Jp = __colljac_param_columns__ (caller, system_ref, param_jacobian_ref,
                                         x, param_list, which)
  if (! iscell (param_list))
    param_list = num2cell (param_list);
  endif
  n = numel (x);
  count = numel (which);
  if (count == 0)
    Jp = zeros (n, 0);
    return;
  endif
  K = numel (param_list);
  if (any (which < 1 | which > K | which != fix (which)))
    error (["colljac:" caller],
           "%s: parameter numbers must be whole numbers in 1..%d (the parameters in param_list)",
           caller, K);
  endif
  if (isempty (param_jacobian_ref))
    Jp = __colljac_fd__ (system_ref, x, param_list, which);
    return;
  endif
  all_columns = feval (param_jacobian_ref, 0, x, param_list{:});
  if (rows (all_columns) != n || columns (all_columns) != K || ndims (all_columns) != 2)
    error (["colljac:" caller],
           "%s: the parameter Jacobian handle returned a %s array; it must be %dx%d (one column per parameter)",
           caller, strjoin (arrayfun (@num2str, size (all_columns), "uniformoutput", false), "x"),
           n, K);
  endif
  Jp = all_columns(:, which);
  if (issparse (Jp) || ! isa (Jp, "double"))
    Jp = full (double (Jp));
  endif
endfunction
