function [x, factors, backward] = colljac_solve (A, b, transposed)
% [x, factors, backward] = colljac_solve (A, b)
% [x, factors, backward] = colljac_solve (A, b, 'transpose')
% [x, factors, backward] = colljac_solve (factors, b, ...)
%
% The linear solves of the continuation helpers: A x = b, or A' x = b with
% 'transpose', by LU with partial pivoting. factors, from an earlier call,
% solves again with A or A' without factoring A anew.
%
% Collocation matrices are far from diagonally dominant, and the threshold
% pivoting of sparse backslash (spparms' piv_tol, 0.1 by default) lets the
% entries grow: on them it loses digits a pivot of full size keeps. So a
% sparse A is factored P A Q = L U by UMFPACK with both thresholds 1
% (each pivot the largest of its column; Q only orders for sparsity), a
% full one by LAPACK. spparms is not touched.
%
% backward is the normwise backward error of each column of x,
%
%     ||A x - b||_1 / (||A||_1 ||x||_1 + ||b||_1),
%
% (A' and its 1-norm ||A||_inf for a transposed solve): the relative
% change of A and b that x solves exactly. Partial pivoting keeps it near
% eps; above 1e-10 (or not finite: a zero pivot) x cannot be trusted, and
% the warning colljac:backwardError says so with the value.

  if (nargin < 3)
    transposed = '';
  end
  mark = colljac_timing ('mark');
  if (isstruct (A))
    factors = A;
  else
    factors = factor (A);
  end
  A = factors.A;
  if (strcmp (transposed, 'transpose'))
    % A(p, q) = L U, so A(p, q)' = U' L' and A' x = b is U' L' x(p) = b(q).
    x = zeros (size (b));
    x(factors.p, :) = factors.L' \ (factors.U' \ b(factors.q, :));
    r = A' * x - b;
    scale = factors.norm_inf;
  else
    x = zeros (size (b));
    x(factors.q, :) = factors.U \ (factors.L \ b(factors.p, :));
    r = A * x - b;
    scale = factors.norm_1;
  end
  size_x = sum (abs (x), 1);
  size_b = sum (abs (b), 1);
  backward = sum (abs (r), 1) ./ max (scale * size_x + size_b, realmin);
  worst = max ([backward, 0]);
  if (~(worst <= 1e-10))
    caller = dbstack (1);
    where = 'colljac';
    if (~isempty (caller))
      where = caller(1).name;
    end
    warning ('colljac:backwardError', ...
             ['%s: a linear solve has the backward error %.3g (above 1e-10): its ' ...
              'result is not to be trusted'], where, worst);
  end
  colljac_timing ('solve', mark);
end

% The factors of A, A(p, q) = L U, with the two norms the backward error
% takes.
function factors = factor (A)
  n = size (A, 1);
  if (issparse (A))
    [L, U, p, q] = lu (A, [1, 1], 'vector');
  else
    [L, U, p] = lu (A, 'vector');
    q = 1:n;
  end
  factors = struct ('A', A, 'L', L, 'U', U, 'p', p(:), 'q', q(:), ...
                    'norm_1', norm (A, 1), 'norm_inf', norm (A, Inf));
end
