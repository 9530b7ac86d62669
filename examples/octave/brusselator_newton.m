function [u, tangent, J, times] = brusselator_newton (prob, u, direction, reference, label)
% [u, tangent, J, times] = brusselator_newton (prob, u, direction, reference, label)
%
% Newton's method for a point of the family of cycles prob (colljac_problem)
% from the prediction u, closed by the pseudo-arclength condition
% direction' W (u - prediction) = 0 (W = prob.weights), with the phase
% relative to the point reference. Each step takes cyclemat's Jacobian
% with its host calls batched (one call of f, of the sparse n-by-(n*M)
% state Jacobian and of the parameter Jacobian for all N*m collocation
% points) and solves the bordered system with sparse backslash; it prints
% the time of both. At the solution it returns the unit tangent (null
% vector of dF/du with the phase relative to u itself, pointing the way of
% direction) and that Jacobian J. times holds one row per Newton step:
% Jacobian and solve in seconds. Stops with an error when Newton fails.

  batch = struct ('batch', true);
  [record, offset] = colljac_phase (prob, reference);
  predicted = u;
  row = (prob.weights .* direction)';
  times = zeros (0, 2);
  for step = 1:10
    [x, T, params, plist] = colljac_point (prob, u);
    F = colljac_residual (prob.f, x, params, T, record);
    F(end) = F(end) - offset;
    started = tic ();
    J = cyclemat (prob.f, x, params, T, [], [], record, plist, prob.jac, [], prob.pjac, batch);
    jacobian_time = toc (started);
    started = tic ();
    du = -([J; row] \ [F; row * (u - predicted)]);
    solve_time = toc (started);
    times(end + 1, :) = [jacobian_time, solve_time];
    fprintf ('  %s Newton step %d: |F| %.2e, Jacobian %.3f s (%d entries), solve %.3f s, |du| %.2e\n', ...
             label, step, norm (F, Inf), jacobian_time, nnz (J), solve_time, norm (du, Inf));
    u = u + du;
    if (~all (isfinite (u)))
      break;
    end
    if (norm (du, Inf) < 1e-10 * max (1, norm (u, Inf)))
      [x, T, params, plist] = colljac_point (prob, u);
      F = colljac_residual (prob.f, x, params, T, record);
      if (abs (F(end) - offset) > 1e-8 || norm (F(1:end - 1), Inf) > 1e-8)
        break;
      end
      record = colljac_phase (prob, u);
      J = cyclemat (prob.f, x, params, T, [], [], record, plist, prob.jac, [], prob.pjac, batch);
      z = [J; row] \ [zeros(prob.G + 1, 1); 1];
      tangent = z / sqrt (sum (prob.weights .* z .^ 2));
      return;
    end
  end
  error ('brusselator:newton', '%s: Newton did not converge (last step %.2e)', label, ...
         norm (du, Inf));
end
