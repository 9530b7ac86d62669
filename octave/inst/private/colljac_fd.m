## Central finite differences of the vector field f (t, x, p1, ..., pK) at
## t = 0: in the state when `which` is empty, otherwise in the parameters
## numbered in `which`. The step of a value v is eps^(1/3) * max (1, |v|),
## taken as the difference of the two perturbed values actually used, so
## that the rounding of v + h does not enter the quotient.

function D = __colljac_fd__ (system_ref, x, param_list, which)
  n = numel (x);
  x = x(:);
  scale = eps ^ (1 / 3);
  if (isempty (which))
    D = zeros (n, n);
    for k = 1:n
      h = scale * max (1, abs (x(k)));
      xp = x;  xp(k) = x(k) + h;
      xm = x;  xm(k) = x(k) - h;
      fp = feval (system_ref, 0, xp, param_list{:});
      fm = feval (system_ref, 0, xm, param_list{:});
      D(:, k) = (fp(:) - fm(:)) / (xp(k) - xm(k));
    endfor
  else
    D = zeros (n, numel (which));
    for q = 1:numel (which)
      j = which(q);
      p = param_list{j};
      h = scale * max (1, abs (p));
      pp = param_list;  pp{j} = p + h;
      pm = param_list;  pm{j} = p - h;
      fp = feval (system_ref, 0, x, pp{:});
      fm = feval (system_ref, 0, x, pm{:});
      D(:, q) = (fp(:) - fm(:)) / (pp{j} - pm{j});
    endfor
  endif
endfunction
