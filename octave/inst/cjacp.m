## -*- texinfo -*-
## @deftypefn {} {@var{Jp} =} cjacp (@var{system_ref}, @var{param_jacobian_ref}, @var{x}, @var{param_list}, @var{active})
## Jacobian of the vector field with respect to the active parameters, for
## the colljac plug-ins.
##
## @var{system_ref}, @var{x} and @var{param_list} are as for @code{cjac}.
## @var{param_jacobian_ref} is a handle (or name) called as
## @code{Jp = param_jacobian_ref (t, x, p1, @dots{}, pK)}, returning the
## n-by-K matrix @code{Jp(l,j) = df_l/dp_j} over all K parameters; or empty,
## in which case the columns are taken by central finite differences of
## @var{system_ref} in the active parameters.
##
## @var{active} holds the numbers (1-based) of the active parameters; the
## result is n-by-a, column q belonging to parameter @code{active(q)}, and
## n-by-0 when no parameter is active. @var{t} is always 0.
## @seealso{cjac, cjacbr}
## @end deftypefn

function Jp = cjacp (system_ref, param_jacobian_ref, x, param_list, active)
  Jp = __colljac_param_columns__ ("cjacp", system_ref, param_jacobian_ref,
                                  x, param_list, active);
endfunction
