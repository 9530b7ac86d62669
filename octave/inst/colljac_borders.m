function record = colljac_borders (kind, record, columns_in, rows_in)
% record = colljac_borders (kind, record, column, row)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
%
% Puts bordering vectors into a problem record, in the fields and layout
% the bordered plug-in of kind reads, and refuses a zero border.
%
%   kind      column (values)             row (values)
%   'fold'    fold_border_column (G+1)    fold_border_row (G+1: state, period)
%   'flip'    flip_border_column (G)      flip_border_ref (G)
%   'torus'   torus_border_column and     torus_border_row and
%             torus_border_column2        torus_border_row2
%             (G+R-by-2)                  (G+R-by-2)
%   'branch'  branch_border_column (G)    branch_border_row (G)
%   'branch_full'  branch_border_column   branch_border_row and
%             (G+1)                       branch_border_row2 (G+2-by-2)
%
% The column lies in the rows of the matrix, the row in its columns:
% foldmat, torusmat and the branch plug-ins take the row as it is;
% flipmat's row is the integral of <r(t), v(t)> over the cycle, and r is
% given at the mesh points (as ref_derivative is for the phase row). The
% flip and branchmat columns are G values in row order (the record's
% border_stride must be m*n, as colljac_mesh makes it).
%
% A bordered matrix whose column or row is zero is singular at every
% point, so its test function says nothing: a zero (or non-finite) vector
% raises colljac:zeroBorder. colljac_border_update computes vectors that
% fit the matrix.
%
% See also: colljac_border_update, colljac_test_function, colljac_mesh

  if (nargin < 4)
    colljac_require ('colljac_borders', 'nargin', nargin, '', 'range', [4, 4]);
  end
  colljac_require ('colljac_borders', 'kind', kind, 'text', 'oneof', ...
                   {'fold', 'flip', 'torus', 'branch', 'branch_full'});
  colljac_require ('colljac_borders', 'record', record, 'struct');
  colljac_require ('colljac_borders', 'column', columns_in, 'real');
  colljac_require ('colljac_borders', 'row', rows_in, 'real');
  record = colljac_borders_put (kind, record, columns_in, rows_in);
end
