function M = colljac_bordered (kind, prob, u, record, kappa)
% M = colljac_bordered (kind, prob, u, record)
% M = colljac_bordered ('torus', prob, u, record, kappa)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
%
% The bordered matrix of kind at the point u = [x; T; p] of the family prob
% (colljac_problem), from its plug-in, with the bordering vectors of record
% (colljac_borders). Writing A for the matrix without its borders:
%
%   kind          plug-in          A
%   'fold'        foldmat          d(cycle system)/d(x, T), (G+1)-square
%   'flip'        flipmat          the variational equation v' = T J v with
%                                  v(0) + v(1) = 0, G-square
%   'torus'       torusmat         the variational equation over two periods
%                                  with v(0) - 2 kappa v(1) + v(2) = 0
%   'branch'      branchmat        the variational equation with
%                                  v(0) - v(1) = 0, G-square
%   'branch_full' branchmat_full   d(cycle system)/d(x, T, p), (G+1)-by-(G+2)
%
% The branch parameter of 'branch_full' is the record's branch_params
% (colljac_problem sets it to the free parameter); its phase row is that
% of colljac_phase relative to u itself.
%
% A record whose bordering vectors for kind are zero (as colljac_mesh
% leaves them) raises colljac:zeroBorder: the matrix would be singular
% whatever the point.
%
% See also: colljac_test_function, colljac_borders, colljac_border_update

  if (nargin < 4)
    colljac_require ('colljac_bordered', 'nargin', nargin, '', 'range', [4, 5]);
  end
  colljac_require ('colljac_bordered', 'kind', kind, 'text', 'oneof', ...
                   {'fold', 'flip', 'torus', 'branch', 'branch_full'});
  colljac_require ('colljac_bordered', 'prob', prob, 'problem');
  colljac_require ('colljac_bordered', 'u', u, 'real vector finite', 'numel', prob.G + 2);
  colljac_require ('colljac_bordered', 'record', record, 'struct');
  if (nargin < 5)
    kappa = [];
  end
  M = colljac_bordered_matrix (kind, prob, u, record, kappa);
end
