function M = colljac_bordered_matrix (kind, prob, u, record, kappa)
% M = colljac_bordered_matrix (kind, prob, u, record, kappa)
%
% colljac_bordered without the checks of kind, prob, u and record, for
% the toolbox's own calls (several per continuation step); kappa ([] for
% the kinds other than 'torus') is checked, it comes from the multipliers.

  if (strcmp (kind, 'torus'))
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
  [x, T, params, plist] = colljac_point_parts (prob, u);
  mark = colljac_timing ('mark');
  batch = colljac_batch (prob);
  switch kind
    case 'torus'
      M = torusmat (prob.f, x, params, T, kappa, [], [], record, plist, prob.jac, batch{:});
    case 'branch_full'
      % The phase row of dF/du, relative to the cycle itself.
      phase = colljac_phase (prob, u);
      record.(names{26}) = phase.(names{26});
      M = branchmat_full (prob.f, x, params, T, [], [], record, plist, prob.jac, [], prob.pjac, ...
                          batch{:});
    otherwise
      M = feval (plugin, prob.f, x, params, T, [], [], record, plist, prob.jac, batch{:});
  end
  colljac_timing ('assembly', mark);
end
