function [positions, lengths, plugin] = colljac_border_fields (kind, d)
% [positions, lengths, plugin] = colljac_border_fields (kind, d)
%
% The record fields (0-based positions) that hold the bordering vectors of
% one kind of bordered matrix, the number of values each must have, and
% the plug-in that reads them. Columns come first, then rows; d is the
% record data of colljac_record.

  G = d.G;
  R = d.R;
  switch kind
    case 'fold'
      positions = [61, 60];             % fold_border_column, fold_border_row
      lengths = [G + 1, G + 1];
      plugin = 'foldmat';
    case 'flip'
      positions = [42, 43];             % flip_border_column, flip_border_ref
      lengths = [G, G];
      plugin = 'flipmat';
    case 'torus'
      positions = [65, 66, 67, 68];     % torus_border_column, torus_border_column2, torus_border_row, torus_border_row2
      lengths = [G + R, G + R, G + R, G + R];
      plugin = 'torusmat';
    case 'branch'
      positions = [57, 58];             % branch_border_column, branch_border_row
      lengths = [G, G];
      plugin = 'branchmat';
    case 'branch_full'
      positions = [57, 58, 59];         % branch_border_column, branch_border_row, branch_border_row2
      lengths = [G + 1, G + 2, G + 2];
      plugin = 'branchmat_full';
    otherwise
      error ('colljac:border', ...
             'unknown kind ''%s'': fold, flip, torus, branch or branch_full', kind);
  end
end
