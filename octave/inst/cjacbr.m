## -*- texinfo -*-
## @deftypefn {} {@var{Jb} =} cjacbr (@var{system_ref}, @var{param_jacobian_ref}, @var{x}, @var{param_list}, @var{active}, @var{branch})
## Jacobian of the vector field with respect to the branch parameters, for
## @code{branchmat_full}.
##
## The arguments are those of @code{cjacp}, and @var{branch}, the numbers
## (1-based) of the branch parameters; the result is n-by-b, column p
## belonging to parameter @code{branch(p)}. @var{active} is not used. With
## an empty @var{param_jacobian_ref} the columns are central finite
## differences of @var{system_ref} in the branch parameters.
## @seealso{cjacp, cjac}
## @end deftypefn

function Jb = cjacbr (system_ref, param_jacobian_ref, x, param_list, active, branch)
  Jb = __colljac_param_columns__ ("cjacbr", system_ref, param_jacobian_ref,
                                  x, param_list, branch);
endfunction
