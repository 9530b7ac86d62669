function Mb = colljac_outer_bordered (M, outer)
% Mb = colljac_outer_bordered (M, outer)
%
% branchmat's matrix M bordered once more, [M b2; c2' 0], with the column
% b2 = outer.column and the row c2 = outer.row (G+1 values each).

  if (~all (isfinite (outer.column)) || ~any (outer.column) ...
      || ~all (isfinite (outer.row)) || ~any (outer.row))
    error ('colljac:zeroBorder', 'branchmat: the outer border is zero (or not finite)');
  end
  Mb = [M, outer.column(:); outer.row(:)', 0];
end
