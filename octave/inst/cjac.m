## -*- texinfo -*-
## @deftypefn {} {@var{J} =} cjac (@var{system_ref}, @var{jacobian_ref}, @var{x}, @var{param_list}, @var{active})
## State Jacobian of the vector field for the colljac plug-ins.
##
## The plug-ins call @code{cjac} by name at every collocation point, with
## the arguments they were given:
##
## @table @var
## @item system_ref
## the vector field, a function handle (or function name) called as
## @code{f (t, x, p1, @dots{}, pK)}, returning the n-by-1 value at the state
## @var{x} (n-by-1) and the K parameter values @var{p1} @dots{} @var{pK}.
## @item jacobian_ref
## a handle (or name) called as @code{J = jacobian_ref (t, x, p1, @dots{}, pK)},
## returning the n-by-n matrix @code{J(l,k) = df_l/dx_k}; or empty, in
## which case @var{J} is taken by central finite differences of @var{system_ref}.
## @item x
## the state, n-by-1, interpolated at the collocation point.
## @item param_list
## a cell array of the K parameter values (a numeric vector is accepted).
## @item active
## the numbers of the active parameters; not used here.
## @end table
##
## The system is autonomous as the plug-ins see it: @var{t} is always 0.
## @seealso{cjacp, cjacbr, colljac_check}
## @end deftypefn

function J = cjac (system_ref, jacobian_ref, x, param_list, active)
  if (! iscell (param_list))
    param_list = num2cell (param_list);
  endif
  if (isempty (jacobian_ref))
    J = __colljac_fd__ (system_ref, x, param_list, []);
    return;
  endif
  J = feval (jacobian_ref, 0, x, param_list{:});
  n = numel (x);
  if (rows (J) != n || columns (J) != n || ndims (J) != 2)
    error ("colljac:cjac",
           "cjac: the Jacobian handle returned a %s array for a state of %d values; it must be %dx%d",
           strjoin (arrayfun (@num2str, size (J), "uniformoutput", false), "x"), n, n, n);
  endif
  if (issparse (J) || ! isa (J, "double"))
    J = full (double (J));
  endif
endfunction
