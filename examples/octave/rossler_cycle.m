function [X, T, steps] = rossler_cycle (system, params, X, T, record)
% [X, T, steps] = rossler_cycle (system, params, X, T, record)
%
% Newton's method for a cycle of x' = f(x, p) at the parameter values
% params (a vector), from the n-by-P mesh states X and the period T: the
% collocation residual of colljac_residual with the phase condition taken
% against the starting cycle, and cyclemat's Jacobian in the state and
% the period (its last column, the parameter's, is not used). Stops when
% the Newton step is below 1e-11 of the state's size.

  n = size (X, 1);
  G = numel (X);
  plist = num2cell (params(:).');
  % Phase: the integral of f(x_ref) . x stays that of the reference.
  reference = zeros (size (X));
  for j = 1:size (X, 2)
    reference(:, j) = system.f (0, X(:, j), plist{:});
  end
  record.ref_derivative = reference(:);
  F = colljac_residual (system.f, X(:), params, T, record);
  phase = F(end);
  for steps = 1:25
    F = colljac_residual (system.f, X(:), params, T, record);
    F(end) = F(end) - phase;
    J = cyclemat (system.f, X(:), params, T, [], [], record, plist, system.jac, [], system.pjac);
    d = -(J(:, 1:G + 1) \ F);
    X(:) = X(:) + d(1:G);
    T = T + d(G + 1);
    if (norm (d, Inf) < 1e-11 * max (1, norm (X(:), Inf)))
      return;
    end
  end
  error ('rossler:newton', 'Newton did not converge at c = %.10f (last step %.2e)', ...
         params(end), norm (d, Inf));
end
