function F = colljac_residual (system_ref, state_values, param_values, period, ...
                               record, intervals)
% F = colljac_residual (system_ref, state_values, param_values, period, record)
% F = colljac_residual (..., intervals)
%
% Residual of the collocation system of a cycle, whose Jacobian cyclemat
% returns.
%
% F has G+1 values, in the rows of the plug-in's matrix:
%   - rows 1 to R = N*m*n, the collocation equations: at Gauss point c of
%     interval i, coordinate l, the derivative of the interpolant on the
%     interval (basis_derivatives divided by the interval width) minus
%     period times f_l at the interpolated state;
%   - rows R+1 to G, the periodicity: the first mesh point minus the last;
%   - row G+1, the phase integral: the sum over the intervals of the width
%     times ref_derivative times phase_weights times the state. A phase
%     condition relative to a reference cycle x0 subtracts the same sum at
%     x0.
%
% The vector field is evaluated only through
% feval (system_ref, 0, x, p1, ..., pK), with the values of param_values as
% separate scalars, exactly as the plug-ins call it. With intervals (0-based
% interval numbers) only the collocation rows of those intervals are
% computed; the other collocation rows are 0.
%
% See also: colljac_mesh, colljac_check, cyclemat

  d = colljac_record (record);
  x = state_values(1:d.G);
  x = x(:);
  p = num2cell (param_values(:).');
  if (nargin < 6)
    intervals = 0:d.N - 1;
  end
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
