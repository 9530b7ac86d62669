function borders = colljac_border_update (kind, prob, u, borders, kappa, M)
% borders = colljac_border_update (kind, prob, u, borders)
% borders = colljac_border_update (kind, prob, u, [])
% borders = colljac_border_update ('torus', prob, u, borders, kappa)
% borders = colljac_border_update (..., kappa, M)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
%
% New bordering vectors for the bordered matrix of kind (colljac_bordered)
% at the point u of the family prob, from the matrix with the present
% ones (M, when it is at hand, saves building it again; M may also be its
% LU factors, the third output of colljac_test_function, which saves
% factorising it again). With
% M = [A B; C' 0], k rows in C' and l columns in B,
%
%     M [V; H] = [0; I_k]   gives the new rows    C := orth (V),
%     M' [W; K] = [0; I_l]  gives the new columns B := orth (W).
%
% V solves A V = -B H: it is A^-1 B up to the factor H, so the update is a
% step of inverse iteration, and the new C and B approach the right and
% left singular vectors of the smallest singular values of A, the null
% vectors at the bifurcation, where they make M best conditioned and the
% test function g (colljac_test_function) proportional to the distance
% from the point. Vectors made far away from the point miss the null
% vectors, and then c' A^-1 b can pass through zero along the branch: g
% changes sign through a pole there, not through a zero. So the vectors
% are made anew at every step, from the last point's matrix, and are kept
% fixed while a zero is refined between two points.
%
% The new vectors have unit length and keep the orientation of the old
% ones (positive inner product), so that g keeps its sign from one set to
% the next except where A is singular.
%
% borders holds record (prob.record with the vectors in the fields of
% kind); for 'branch' also outer (the column and row that border
% branchmat's matrix once more, updated the same way); for 'torus'
% reference, the 2-by-2 block Gm with the new vectors at u. Empty borders
% start from fixed generic vectors and take four steps.
%
% See also: colljac_test_function, colljac_borders, colljac_continue

  if (nargin < 4)
    colljac_require ('colljac_border_update', 'nargin', nargin, '', 'range', [4, 6]);
  end
  colljac_require ('colljac_border_update', 'kind', kind, 'text', 'oneof', ...
                   {'fold', 'flip', 'torus', 'branch', 'branch_full'});
  colljac_require ('colljac_border_update', 'prob', prob, 'problem');
  colljac_require ('colljac_border_update', 'u', u, 'real vector finite', 'numel', prob.G + 2);
  if (~isempty (borders))
    colljac_require ('colljac_border_update', 'borders', borders, 'struct', 'holds', ...
                     {@(b) isfield (b, 'record') && isstruct (b.record) ...
                           && (~strcmp (kind, 'branch') || isfield (b, 'outer')), ...
                      'with the field record (and outer for ''branch''), from colljac_border_update'});
  end
  if (nargin >= 5)
    colljac_require ('colljac_border_update', 'kappa', kappa, 'real scalar finite empty');
  end
  if (nargin >= 6)
    if (~(isstruct (M) && isfield (M, 'A')))
      colljac_require ('colljac_border_update', 'M', M, 'real empty', 'holds', ...
                       {@(A) size (A, 1) == size (A, 2), 'square (the bordered matrix at u)'});
    end
  end
  if (nargin < 5)
    kappa = [];
  end
  if (nargin < 6)
    M = [];
  end
  if (strcmp (kind, 'torus') && isempty (kappa))
    s = colljac_multipliers (prob, u);
    kappa = s.kappa;
  end
  d = colljac_record (prob.record);
  [positions, lengths] = colljac_border_fields (kind, d);
  l = 1 + strcmp (kind, 'torus');                    % bordering columns
  k = numel (positions) - l;                         % bordering rows
  steps = 1;
  if (isempty (borders))
    borders = struct ('record', prob.record);
    borders.record = colljac_borders_put (kind, borders.record, ...
                                      generic (lengths(1:l)), generic (lengths(l + 1:end)));
    if (strcmp (kind, 'branch'))
      borders.outer = struct ('column', generic (prob.G + 1), 'row', generic (prob.G + 1));
    end
    M = [];
    steps = 4;
  end

  for step = 1:steps
    if (isempty (M))
      M = colljac_bordered_matrix (kind, prob, u, borders.record, kappa);
    end
    if (isstruct (M))
      order = size (M.A, 1);
    else
      order = size (M, 1);
    end
    % One factorisation for both: M and M'.
    [V, factors] = colljac_solve (M, [zeros(order - k, k); eye(k)]);
    W = colljac_solve (factors, [zeros(order - l, l); eye(l)], 'transpose');
    values = struct2cell (borders.record(1));
    old_columns = zeros (lengths(1), l);
    for q = 1:l
      old_columns(:, q) = values{positions(q) + 1}(1:lengths(q));
    end
    old_rows = zeros (lengths(l + 1), k);
    for q = 1:k
      old_rows(:, q) = values{positions(l + q) + 1}(1:lengths(l + q));
    end
    new_columns = oriented (W(1:lengths(1), :), old_columns);
    new_rows = oriented (V(1:lengths(l + 1), :), old_rows);
    borders.record = colljac_borders_put (kind, borders.record, new_columns, new_rows);
    M = [];
    if (strcmp (kind, 'branch'))
      Mb = colljac_outer_bordered (colljac_bordered_matrix (kind, prob, u, borders.record, []), ...
                                   borders.outer);
      e = [zeros(prob.G + 1, 1); 1];
      [v, factors] = colljac_solve (Mb, e);
      w = colljac_solve (factors, e, 'transpose');
      borders.outer.row = oriented (v(1:prob.G + 1), borders.outer.row);
      borders.outer.column = oriented (w(1:prob.G + 1), borders.outer.column);
    end
  end

  if (strcmp (kind, 'torus'))
    M = colljac_bordered_matrix (kind, prob, u, borders.record, kappa);
    order = size (M, 1);
    Z = colljac_solve (M, [zeros(order - 2, 2); eye(2)]);
    borders.reference = Z(order - 1:order, :);
  end
end

% An orthonormal basis of the columns of V, each column turned to point
% the way of the same column of `old`.
function Q = oriented (V, old)
  if (~all (isfinite (V(:))))
    error ('colljac:zeroBorder', ...
           'colljac_border_update: the bordered matrix is singular here; no new border');
  end
  [Q, ignored] = qr (V, 0);
  for q = 1:size (Q, 2)
    if (Q(:, q)' * old(:, q) < 0)
      Q(:, q) = -Q(:, q);
    end
  end
end

% Fixed vectors with no special direction, one column per length given
% (all lengths equal), orthonormal.
function V = generic (lengths)
  L = lengths(1);
  V = zeros (L, numel (lengths));
  for q = 1:numel (lengths)
    V(:, q) = 1 + 0.5 * sin (0.7 * (1:L)' + 1.3 * q);
  end
  [V, ignored] = qr (V, 0);
end
