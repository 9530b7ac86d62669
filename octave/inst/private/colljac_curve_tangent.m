function t = colljac_curve_tangent (prob, y, K, previous)
% t = colljac_curve_tangent (prob, y, K, previous)
%
% The unit tangent of a curve at its point y: the null vector of the
% augmented system's Jacobian K (colljac_curve_system), from
% [K; previous' W] t = [0; 1], so that it points the way of previous, and
% normalised to t' W t = 1 (colljac_curve_weights).

  w = colljac_curve_weights (prob, y);
  z = colljac_solve ([K; sparse((w .* previous)')], [zeros(size (K, 1), 1); 1]);
  t = z / sqrt (sum (w .* z .^ 2));
end
