function record = colljac_borders_put (kind, record, columns_in, rows_in)
% record = colljac_borders_put (kind, record, columns_in, rows_in)
%
% colljac_borders without the checks of its arguments' kinds, for the
% toolbox's own calls; the lengths and zero borders are checked here.

  d = colljac_record (record);
  [positions, lengths] = colljac_border_fields (kind, d);
  % One vector may come as a row.
  if (size (columns_in, 1) == 1)
    columns_in = columns_in.';
  end
  if (size (rows_in, 1) == 1)
    rows_in = rows_in.';
  end
  vectors = [num2cell(columns_in, 1), num2cell(rows_in, 1)];
  if (numel (vectors) ~= numel (positions))
    error ('colljac:border', 'colljac_borders: %s takes %d bordering vectors, %d given', ...
           kind, numel (positions), numel (vectors));
  end
  if (any (strcmp (kind, {'flip', 'branch'})))
    values = struct2cell (record(1));
    if (fix (values{35}(1)) ~= d.m * d.n)
      error ('colljac:border', 'colljac_borders: border_stride must be m*n = %d for %s', ...
             d.m * d.n, kind);
    end
  end
  names = fieldnames (record);
  for k = 1:numel (positions)
    v = vectors{k};
    if (numel (v) ~= lengths(k))
      error ('colljac:border', 'colljac_borders: %s has %d values, %d expected', ...
             names{positions(k) + 1}, numel (v), lengths(k));
    end
    if (~all (isfinite (v)) || ~any (v))
      error ('colljac:zeroBorder', ...
             ['colljac_borders: %s is zero (or not finite): the %s matrix would be ' ...
              'singular everywhere'], names{positions(k) + 1}, kind);
    end
    record.(names{positions(k) + 1}) = v(:);
  end
end
