function F = colljac_residual (system_ref, state_values, param_values, period, ...
                               record, intervals, vectorized)
% F = colljac_residual (system_ref, state_values, param_values, period, record)
% F = colljac_residual (..., intervals)
% F = colljac_residual (..., intervals, vectorized)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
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
% computed; the other collocation rows are 0. With vectorized true, f
% takes the n-by-M states of a batch (as with the plug-ins' batch option)
% and is called once, for all the intervals' collocation points.
%
% See also: colljac_mesh, colljac_check, cyclemat

  if (nargin < 5)
    colljac_require ('colljac_residual', 'nargin', nargin, '', 'range', [5, 7]);
  end
  colljac_require ('colljac_residual', 'system_ref', system_ref, 'handle');
  colljac_require ('colljac_residual', 'record', record, 'struct');
  d = colljac_record (record);
  colljac_require ('colljac_residual', 'state_values', state_values, 'real', 'holds', ...
                   {@(v) numel (v) >= d.G, sprintf('of at least G = %d values', d.G)});
  colljac_require ('colljac_residual', 'param_values', param_values, 'real');
  colljac_require ('colljac_residual', 'period', period, 'real scalar');
  if (nargin >= 6)
    colljac_require ('colljac_residual', 'intervals', intervals, 'real finite integer empty', 'range', [0, d.N - 1]);
  end
  if (nargin < 6)
    intervals = 0:d.N - 1;
  end
  batch = {};
  if (nargin >= 7)
    colljac_require ('colljac_residual', 'vectorized', vectorized, 'logical scalar');
    if (vectorized)
      batch = {struct('batch', true)};
    end
  end
  F = colljac_residual_values (system_ref, state_values, param_values, period, d, intervals, ...
                               batch);
end
