function batched = colljac_pointwise (handle)
% batched = colljac_pointwise (handle)
%
% Plug-in level: a host function that the plug-ins call by name (see
% octave/README.md); the way in is colljac_problem, colljac_options
% and colljac_continue.
%
% A vectorised form of a handle that takes one state at a time, for the
% batched calls of the colljac plug-ins.
%
% handle is called as handle (t, x, p1, ..., pK) with an n-by-1 state x and
% returns an r-by-c array (the n-by-1 vector field, the n-by-n Jacobian,
% the n-by-K parameter Jacobian). batched (t, X, p1, ..., pK) takes the
% n-by-M states in the columns of X, calls handle once per column, and
% returns the results stacked along the third dimension, r-by-c-by-M; a
% column result (c = 1) comes as r-by-M. Pass it as system_ref,
% jacobian_ref or param_jacobian_ref when the handle indexes single
% entries of x (x(1), x(2)) or otherwise cannot take an n-by-M array: it
% costs one call per state, as the plug-ins' per-point calls do, and no
% detection call.
%
% See also: cjac, cjacp, cjacbr

  if (nargin < 1)
    colljac_require ('colljac_pointwise', 'nargin', nargin, '', 'range', [1, 1]);
  end
  colljac_require ('colljac_pointwise', 'handle', handle, 'handle');
  batched = @(t, X, varargin) each_state (handle, t, X, varargin);
end

function R = each_state (handle, t, X, args)
  M = size (X, 2);
  if (M == 0)
    R = zeros (size (X, 1), 0);
    return;
  end
  for j = 1:M
    Rj = feval (handle, t, X(:, j), args{:});
    if (j == 1)
      R = zeros (size (Rj, 1), size (Rj, 2), M);
    end
    R(:, :, j) = Rj;
  end
  if (size (R, 2) == 1)
    R = reshape (R, size (R, 1), M);
  end
end
