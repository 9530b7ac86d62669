function [g, gradient, M, Gm] = colljac_curve_test (kind, prob, y, borders, L)
% [g, gradient, M, Gm] = colljac_curve_test (kind, prob, y, borders, L)
%
% The test function of a curve of kind ('fold', 'flip', 'torus', 'branch')
% at its point y, with the bordering vectors of borders held fixed, and
% its gradient in the unknowns y = [x; T; p_a; p_b] (torus: kappa too).
% L is colljac_curve_local (prob, y, kind), or [] for g (and M) alone.
%
% With M = [A B; C' 0] the bordered matrix (foldmat, flipmat, torusmat,
% branchmat_full), M [V; Gm] = [0; I] and M' [W; H] = [0; I] (one LU for
% both), Gm is the test function and, the borders being constant,
%
%     dGm(i, j) / dy = -W(:, i)' (dA/dy) V(:, j),
%
% where (dA/dy) v is the second derivative of the cycle equations along
% the null vector v: at the collocation points the second derivatives of
% f along v (colljac_curve_along), where A is made of f (foldmat's and
% branchmat_full's phase rows) the first ones at the mesh points, and for
% torusmat the derivative of its boundary rows in kappa. The boundary
% rows and the borders do not depend on y.
%
% g is a scalar for fold, flip and branch; for torus g and gradient hold
% the four entries of the 2-by-2 Gm, Gm(:) order, one per row.

  G = prob.G;
  n = prob.n;
  R = prob.R;
  [prob1, u1, kappa] = colljac_curve_slice (prob, y);
  plugin_kind = kind;
  if (strcmp (kind, 'branch'))
    plugin_kind = 'branch_full';
  end
  M = colljac_bordered_matrix (plugin_kind, prob1, u1, borders.record, kappa);
  order = size (M, 1);
  l = 1 + strcmp (kind, 'torus');
  e = [zeros(order - l, l); eye(l)];
  [Z, factors] = colljac_solve (M, e);
  Gm = Z(order - l + 1:order, :);
  if (isempty (L))
    % The value alone.
    g = Gm(:);
    gradient = [];
    return;
  end
  Wt = colljac_solve (factors, e, 'transpose');
  T = L.T;
  zero2 = zeros (2, 1);
  switch kind
    case 'fold'
      v = Z(1:G);
      vT = Z(G + 1);
      w = Wt(1:G + 1);
      row = field_row (L, w(G + 1), v, 1);
      gradient = collocation (L, w(1:R), v, vT, zero2, T) + [row(1:G), 0, row(G + 1:G + 2)];
      g = Gm;
      gradient = -gradient;
    case 'flip'
      v = Z(1:G);
      w = Wt(1:G);
      g = Gm;
      gradient = -collocation (L, w(1:R), v, 0, zero2, T);
    case 'branch'
      v = Z(1:G);
      vT = Z(G + 1);
      vp = [Z(G + 2); 0];
      w = Wt(1:G + 1);
      [row, dT] = field_row (L, w(G + 1), v, T);
      gradient = collocation (L, w(1:R), v, vT, vp, T) + [row(1:G), dT, row(G + 1:G + 2)];
      g = Gm;
      gradient = -gradient;
    case 'torus'
      % Four directions: each column of V on each copy of the mesh.
      V1 = Z(1:G, :);
      V2 = Z(R + 1:R + G, :);
      [D, Dp] = colljac_curve_along (L, cat (3, at_points (L, V1(:, 1)), at_points (L, V2(:, 1)), ...
                                            at_points (L, V1(:, 2)), at_points (L, V2(:, 2))), zero2);
      gradient = zeros (4, G + 4);
      middle = R + (1:n);
      bounds = 2 * R + (1:n);
      for j = 1:2
        for i = 1:2
          first = collocation (L, Wt(1:R, i), V1(:, j), 0, zero2, T, ...
                               D(:, :, :, 2 * j - 1), Dp(:, :, :, 2 * j - 1));
          second = collocation (L, Wt(R + 1:2 * R, i), V2(:, j), 0, zero2, T, ...
                                D(:, :, :, 2 * j), Dp(:, :, :, 2 * j));
          % The boundary rows hold -2 kappa at the middle mesh point.
          dkappa = -2 * Wt(bounds, i)' * Z(middle, j);
          gradient((j - 1) * 2 + i, :) = -[first + second, dkappa];
        end
      end
      g = Gm(:);
  end
end

% The state v (G values, mesh points) at the collocation points, n-by-Z.
function Vc = at_points (L, v)
  Vc = reshape (v, L.n, []) * L.E.';
end

% d/dy of w' (collocation rows of A) v, over y = [x; T; p_a; p_b], for the
% collocation rows' part of A v = D v / h - T J(x_c) v_c - vT f(x_c) - T Jp(x_c) vp:
%   x:  -vT w_z' J_z - T w_z' Dv_z, carried to the mesh points by E;
%   T:  -sum_z w_z' (J_z v_z + Jp_z vp);
%   p:  -vT sum_z w_z' Jp_z - T sum_z w_z' Dpv_z,
% Dv, Dpv the derivatives of J and Jp along (v_z, vp).
function r = collocation (L, w, v, vT, vp, T, D, Dp)
  n = L.n;
  Vc = at_points (L, v);
  Z = size (Vc, 2);
  if (nargin < 7)
    [D, Dp] = colljac_curve_along (L, Vc, vp);
  end
  W3 = reshape (w, n, 1, Z);
  wJ = reshape (sum (W3 .* L.Jc, 1), n, Z);
  wD = reshape (sum (W3 .* D, 1), n, Z);
  rx = (-vT * wJ - T * wD) * L.E;
  Jv = sum (L.Jc .* reshape (Vc, 1, n, Z), 2) + sum (L.Jpc .* reshape (vp, 1, 2, 1), 2);
  rT = -sum (w .* Jv(:));
  wJp = reshape (sum (W3 .* L.Jpc, 1), 2, Z);
  wDp = reshape (sum (W3 .* Dp, 1), 2, Z);
  rp = -vT * sum (wJp, 2) - T * sum (wDp, 2);
  r = [rx(:).', rT, rp.'];
end

% d/dx and d/dp of wG * sum_g c_g s f_g(X) v_g (a phase row made of the
% vector field at the mesh points, times s), and its derivative in s.
function [row, ds] = field_row (L, wG, v, s)
  n = L.n;
  P = size (L.X, 2);
  cv = reshape (L.c .* v, n, 1, P);
  rx = reshape (sum (cv .* L.Jm, 1), n, P);
  rp = reshape (sum (sum (cv .* L.Jpm, 1), 3), 1, 2);
  row = wG * s * [rx(:).', rp];
  ds = wG * sum (cv(:) .* L.fm(:));
end
