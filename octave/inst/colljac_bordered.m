function M = colljac_bordered (kind, prob, u, record, kappa)
% M = colljac_bordered (kind, prob, u, record)
% M = colljac_bordered ('torus', prob, u, record, kappa)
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

  colljac_require ('colljac_bordered', 'nargin', nargin, '', 'range', [4, 5]);
  colljac_require ('colljac_bordered', 'kind', kind, 'text', 'oneof', ...
                   {'fold', 'flip', 'torus', 'branch', 'branch_full'});
  colljac_require ('colljac_bordered', 'prob', prob, 'problem');
  colljac_require ('colljac_bordered', 'u', u, 'real vector finite', 'numel', prob.G + 2);
  colljac_require ('colljac_bordered', 'record', record, 'struct');
  if (strcmp (kind, 'torus'))
    if (nargin < 5)
      kappa = [];
    end
    % NaN where the cycle has no complex pair of multipliers.
    colljac_require ('colljac_bordered', 'kappa', kappa, 'real scalar finite');
  end
  d = colljac_record (record);
  [positions, lengths, plugin] = colljac_border_fields (kind, d);
  values = struct2cell (record(1));
  names = fieldnames (record);
  for k = 1:numel (positions)
    v = values{positions(k) + 1};
    if (numel (v) < lengths(k) || ~any (v(1:lengths(k))))
      error ('colljac:zeroBorder', ...
             ['%s: %s is zero (or too short): set the bordering vectors with ' ...
              'colljac_borders or colljac_border_update'], plugin, names{positions(k) + 1});
    end
  end
  [x, T, params, plist] = colljac_point (prob, u);
  switch kind
    case 'torus'
      M = torusmat (prob.f, x, params, T, kappa, [], [], record, plist, prob.jac);
    case 'branch_full'
      % The phase row of dF/du, relative to the cycle itself.
      phase = colljac_phase (prob, u);
      record.(names{26}) = phase.(names{26});
      M = branchmat_full (prob.f, x, params, T, [], [], record, plist, prob.jac, [], prob.pjac);
    otherwise
      M = feval (plugin, prob.f, x, params, T, [], [], record, plist, prob.jac);
  end
end
