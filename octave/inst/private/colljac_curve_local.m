function L = colljac_curve_local (prob, y, kind)
% L = colljac_curve_local (prob, y, kind)
%
% The vector field and its first derivatives at the point y of a curve in
% the free parameters prob.free = [a, b], where the bordered matrices and
% their derivatives need them, each from one batched call over all
% states:
%   at the N*m collocation points (states Xc = X E', E the interpolation
%   from the mesh points, Z-by-P, Z = N*m): Jc (n-by-n-by-Z) and Jpc
%   (n-by-2-by-Z, the columns of p_a and p_b);
%   for 'fold' and 'branch' also at the P mesh points X: fm (n-by-P), Jm
%   and Jpm, and the weights c of the phase row (the quadrature weight of
%   each state unknown, G values), which the phase rows of foldmat and
%   branchmat_full multiply with the vector field.

  d = colljac_record (prob.record);
  n = d.n;
  G = prob.G;
  [prob1, u1] = colljac_curve_slice (prob, y);
  [x, T, params, plist, X] = colljac_point_parts (prob1, u1);
  L.n = n;
  L.N = d.N;
  L.m = d.m;
  L.R = d.R;
  L.T = T;
  L.params = params;
  L.plist = plist;
  L.free = prob.free;
  L.E = interpolation (d);
  L.X = X;
  L.Xc = X * L.E.';
  L.Jc = pages (cjac (prob.f, prob.jac, L.Xc, plist, prob.free), n, n);
  L.Jpc = pages (cjacp (prob.f, prob.pjac, L.Xc, plist, prob.free), n, 2);
  if (any (strcmp (kind, {'fold', 'branch'})))
    L.fm = colljac_field_at (prob.f, X, plist);
    L.Jm = pages (cjac (prob.f, prob.jac, X, plist, prob.free), n, n);
    L.Jpm = pages (cjacp (prob.f, prob.pjac, X, plist, prob.free), n, 2);
    ones_record = prob.record;
    ones_record.ref_derivative = ones (G, 1);
    weights = colljac_record (ones_record);
    L.c = weights.phase_row(:);
  end
  L.hess = [];
  if (isfield (prob, 'hess'))
    L.hess = prob.hess;
  end
  L.f = prob.f;
  L.jac = prob.jac;
  L.pjac = prob.pjac;
end

% E(i*m + c, i*m + j) = basis_values(j, c): the state at collocation point
% c of interval i from the interval's m + 1 mesh points (1-based here).
function E = interpolation (d)
  m = d.m;
  row_at = zeros ((m + 1) * m, d.N);
  cols = row_at;
  vals = row_at;
  [j, c] = ndgrid (0:m, 1:m);
  for i = 0:d.N - 1
    row_at(:, i + 1) = i * m + c(:);
    cols(:, i + 1) = i * m + j(:) + 1;
    vals(:, i + 1) = d.basis_values(:);
  end
  E = sparse (row_at(:), cols(:), vals(:), d.N * m, d.P);
end

% A batch of n-by-width results as a full n-by-width-by-M array (a sparse
% batch comes as n-by-(width*M)).
function A = pages (A, n, width)
  A = reshape (full (A), n, width, []);
end
