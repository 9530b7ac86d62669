function [D, Dp] = colljac_curve_along (L, V, vp)
% [D, Dp] = colljac_curve_along (L, V, vp)
%
% Second derivatives of the vector field along directions, at the
% collocation states of L (colljac_curve_local): for each direction k,
% given at the Z collocation points by V(:, :, k) (n-by-Z) in the state
% and by vp (2 values, the same for all k) in the free parameters,
%
%   D(:, :, z, k)  = d/ds J (Xc(:, z) + s V(:, z, k), p + s vp)   n-by-n
%   Dp(:, :, z, k) = d/ds Jp (Xc(:, z) + s V(:, z, k), p + s vp)  n-by-2
%
% at s = 0. The state part of D is the user's second-derivative handle
% (hess) when there is one; everything else is a central difference of
% the batched Jacobian calls, one pair of calls for all points and all
% directions together.

  n = L.n;
  Z = size (L.Xc, 2);
  K = size (V, 3);
  V = reshape (V, n, Z * K);
  Xc = repmat (L.Xc, 1, K);
  vp = vp(:);
  free = L.free;
  % The step makes the largest change of a state or parameter
  % eps^(1/3) of its size.
  size_of = max ([1, max(abs (Xc(:))), max(abs (L.params(free)))]);
  along = max ([max(abs (V(:))), max(abs (vp)), realmin]);
  h = eps ^ (1 / 3) * size_of / along;
  plus = L.params;
  plus(free) = plus(free) + h * vp;
  minus = L.params;
  minus(free) = minus(free) - h * vp;
  plus = num2cell (plus.');
  minus = num2cell (minus.');
  Dp = (pages (cjacp (L.f, L.pjac, Xc + h * V, plus, free), n, 2) ...
        - pages (cjacp (L.f, L.pjac, Xc - h * V, minus, free), n, 2)) / (2 * h);
  if (isempty (L.hess))
    D = (pages (cjac (L.f, L.jac, Xc + h * V, plus, free), n, n) ...
         - pages (cjac (L.f, L.jac, Xc - h * V, minus, free), n, n)) / (2 * h);
  else
    D = hessian_along (L, Xc, V);
    if (any (vp))
      D = D + (pages (cjac (L.f, L.jac, Xc, plus, free), n, n) ...
               - pages (cjac (L.f, L.jac, Xc, minus, free), n, n)) / (2 * h);
    end
  end
  D = reshape (D, n, n, Z, K);
  Dp = reshape (Dp, n, 2, Z, K);
end

% hess (t, x, p1, ..., pK, v) for every column: once for the batch when
% it answers n-by-n-by-M, else once per column.
function D = hessian_along (L, X, V)
  n = L.n;
  M = size (X, 2);
  D = L.hess (0, X, L.plist{:}, V);
  if (numel (D) == n * n * M)
    D = reshape (full (D), n, n, M);
    return;
  end
  if (M == 1 || ~isequal (size (D), [n, n]))
    error ('colljac:hess', ...
           'the hess handle returned a %s array for %d states of %d values; it must be %dx%dx%d or %dx%d', ...
           mat2str (size (D)), M, n, n, n, M, n, n);
  end
  D = zeros (n, n, M);
  for j = 1:M
    D(:, :, j) = full (L.hess (0, X(:, j), L.plist{:}, V(:, j)));
  end
end

function A = pages (A, n, width)
  A = reshape (full (A), n, width, []);
end
