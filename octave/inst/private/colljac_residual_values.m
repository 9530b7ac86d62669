function F = colljac_residual_values (system_ref, state_values, param_values, period, d, intervals)
% F = colljac_residual_values (system_ref, state_values, param_values, period, d, intervals)
%
% colljac_residual from the record's data d (colljac_record), without the
% checks of its arguments: colljac_check calls it twice per unknown.

  x = state_values(1:d.G);
  x = x(:);
  p = num2cell (param_values(:).');
  mn = d.m * d.n;
  F = zeros (d.G + 1, 1);
  for i = intervals(:).'
    block = x(i * mn + (1:mn + d.n));             % the interval's m+1 mesh points
    points = reshape (block, d.n, d.m + 1);
    interval_rows = i * mn + (1:mn);
    derivative = (d.basis_derivatives / d.widths(i + 1)) * block;
    values = zeros (mn, 1);
    for c = 1:d.m
      xc = points * d.basis_values(:, c);
      fc = feval (system_ref, 0, xc, p{:});
      values((c - 1) * d.n + (1:d.n)) = fc(1:d.n);
    end
    F(interval_rows) = derivative - period * values;
  end
  F(d.R + (1:d.n)) = x(1:d.n) - x(d.R + (1:d.n));
  F(d.G + 1) = d.phase_row * x;
end
