function F = colljac_residual_values (system_ref, state_values, param_values, period, d, ...
                                      intervals, batch)
% F = colljac_residual_values (system_ref, state_values, param_values, period, d, intervals)
% F = colljac_residual_values (..., batch)
%
% colljac_residual from the record's data d (colljac_record), without the
% checks of its arguments: colljac_check calls it twice per unknown. With
% batch non-empty (colljac_batch of a vectorised problem) f is called once
% for the states at all the intervals' collocation points, else once per
% point.

  x = state_values(1:d.G);
  x = x(:);
  p = num2cell (param_values(:).');
  mn = d.m * d.n;
  F = zeros (d.G + 1, 1);
  mark = colljac_timing ('mark');
  if (nargin >= 7 && ~isempty (batch))
    F = in_one_call (system_ref, x, p, period, d, intervals(:).', F);
    colljac_timing ('assembly', mark);
    return;
  end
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
  colljac_timing ('assembly', mark);
end

% The same rows from one call of f at the n-by-(m*k) states of the k
% intervals' collocation points, column (i-1)*m + c the state at point c
% of the i-th interval listed.
function F = in_one_call (system_ref, x, p, period, d, intervals, F)
  n = d.n;
  m = d.m;
  mn = m * n;
  k = numel (intervals);
  if (k > 0)
    % Column i: the (m+1)*n values of the i-th interval's mesh points.
    blocks = x((1:mn + n).' + intervals * mn);
    widths = d.widths(intervals + 1);
    derivatives = (d.basis_derivatives * blocks) ./ widths(:).';
    points = reshape (permute (reshape (blocks, n, m + 1, k), [1, 3, 2]), n * k, m + 1);
    states = reshape (permute (reshape (points * d.basis_values, n, k, m), [1, 3, 2]), n, m * k);
    values = feval (system_ref, 0, states, p{:});
    at = (1:mn).' + intervals * mn;
    F(at) = derivatives - period * reshape (values(1:n, :), mn, k);
  end
  F(d.R + (1:d.n)) = x(1:d.n) - x(d.R + (1:d.n));
  F(d.G + 1) = d.phase_row * x;
end
