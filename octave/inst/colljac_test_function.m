function [g, M, factors] = colljac_test_function (kind, prob, u, borders, kappa)
% [g, M, factors] = colljac_test_function (kind, prob, u, borders)
% [g, M, factors] = colljac_test_function ('torus', prob, u, borders, kappa)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
%
% The test function of a bifurcation of cycles of kind at the point u of
% the family prob, from the bordered matrix (colljac_bordered) with the
% bordering vectors in borders (colljac_border_update). M is the plug-in's
% matrix; factors its LU (as colljac_border_update takes it in place of M)
% where g came from M itself, [] for 'branch' (g from M bordered again).
%
% With M = [A b; c' 0], the test function is g in
%
%     [A b; c' 0] [v; g] = [0; 1],
%
% that is g = -1 / (c' A^-1 b): it vanishes where A is singular, and, when
% b and c are near the left and right null vectors of A there, it changes
% sign with the smallest singular value of A. Where c' A^-1 b = 0 instead
% M is singular and g changes sign through a pole: borders computed far
% from the point give such false sign changes (colljac_continue accepts a
% sign change of g only where the multipliers' test function changes sign
% too).
%
%   'fold'   foldmat: A is singular at a fold of cycles. g alone does not
%            tell a fold from a branch point; the tangent's parameter
%            component changes sign at a fold only.
%   'flip'   flipmat: A is singular where -1 is a multiplier.
%   'torus'  torusmat with kappa (default: cos arg of the complex pair
%            nearest the unit circle, colljac_multipliers): A is singular
%            where e^(+-i acos kappa) are multipliers. The null space is
%            two-dimensional, so A has two borders and g is the 2-by-2
%            block of [A B; C' 0] [V; Gm] = [0; I]; near the torus point
%            Gm is about epsilon * S, epsilon = |mu| - 1. The scalar
%            returned is Gm's component along borders.reference (the
%            block where the borders were made), <Gm, S0> / |S0|, which
%            changes sign with epsilon; it is |Gm| when there is no
%            reference.
%   'branch' branchmat: A (periodic boundary rows, no phase row) always
%            has the null vector x', the cycle's derivative, so with c
%            the row and b the column g of the system above is zero on
%            the whole family. The border's work here is to remove that
%            null vector: M is regular on the family when c' x' ~= 0 and
%            b is outside the range of A (a row orthogonal to x' makes M
%            singular everywhere: [x'; 0] is its null vector), and it is
%            singular where a second multiplier reaches 1. The test
%            function is g of M bordered once more, with borders.outer
%            (column and row, G+1 values each).
%   'branch_full'  branchmat_full: A = dF/d(x, T, p) has the tangent t
%            as null vector along the family and a second one at a branch
%            point; its rows c1 ~ t and c2 ~ the second null vector, its
%            column b ~ the left null vector of dF/du. g is the last
%            value of M [v; g] = [0; 0; 1] (the row of c2), which is
%            -1 / (c2' A+ b) with A+ the inverse on the complement of t:
%            it changes sign at a simple branch point.
%
% See also: colljac_border_update, colljac_bordered, colljac_continue

  if (nargin < 4)
    colljac_require ('colljac_test_function', 'nargin', nargin, '', 'range', [4, 5]);
  end
  colljac_require ('colljac_test_function', 'kind', kind, 'text', 'oneof', ...
                   {'fold', 'flip', 'torus', 'branch', 'branch_full'});
  colljac_require ('colljac_test_function', 'prob', prob, 'problem');
  colljac_require ('colljac_test_function', 'u', u, 'real vector finite', 'numel', prob.G + 2);
  colljac_require ('colljac_test_function', 'borders', borders, 'struct', 'holds', ...
                   {@(b) isfield (b, 'record') && isstruct (b.record) ...
                         && (~strcmp (kind, 'branch') || isfield (b, 'outer')), ...
                    'with the field record (and outer for ''branch''), from colljac_border_update'});
  if (nargin >= 5)
    colljac_require ('colljac_test_function', 'kappa', kappa, 'real scalar finite empty');
  end
  record = borders.record;
  factors = [];
  switch kind
    case 'torus'
      if (nargin < 5 || isempty (kappa))
        s = colljac_multipliers (prob, u);
        kappa = s.kappa;
      end
      M = colljac_bordered_matrix (kind, prob, u, record, kappa);
      order = size (M, 1);
      [Z, factors] = colljac_solve (M, [zeros(order - 2, 2); eye(2)]);
      Gm = Z(order - 1:order, :);
      if (isfield (borders, 'reference') && ~isempty (borders.reference))
        S0 = borders.reference;
        g = sum (Gm(:) .* S0(:)) / norm (S0(:));
      else
        g = norm (Gm(:));
      end
    case 'branch'
      M = colljac_bordered_matrix (kind, prob, u, record, []);
      Mb = colljac_outer_bordered (M, borders.outer);
      z = colljac_solve (Mb, [zeros(size (Mb, 1) - 1, 1); 1]);
      g = z(end);
    otherwise
      M = colljac_bordered_matrix (kind, prob, u, record, []);
      [z, factors] = colljac_solve (M, [zeros(size (M, 1) - 1, 1); 1]);
      g = z(end);
  end
end
