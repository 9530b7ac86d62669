function [y, ok, iterations, test] = colljac_curve_correct (kind, prob, y, tangent, reference, borders, tolerance, most)
% [y, ok, iterations, test] = colljac_curve_correct (kind, prob, y, tangent, reference, borders, tolerance, most)
%
% Newton's method for a point of the curve of kind from the prediction y:
% the minimally augmented system (colljac_curve_system; the phase
% relative to the curve point reference, the borders fixed) closed by the
% pseudo-arclength condition tangent' W (y - predicted) = 0. Each step is
% one sparse LU with partial pivoting and its backward-error check
% (colljac_solve). ok is true when the last step is below tolerance
% relative to the size of y and the residual of F below 1e-8; test is
% colljac_curve_system's at the last point, with its Jacobian K.

  phase = curve_phase (prob, reference);
  predicted = y;
  row = (colljac_curve_weights (prob, y) .* tangent)';
  ok = false;
  test = [];
  for iterations = 1:most
    [K, residual, test] = colljac_curve_system (kind, prob, y, phase, borders);
    dy = -colljac_solve ([K; row], [residual; row * (y - predicted)]);
    y = y + dy;
    if (~all (isfinite (y)))
      return;
    end
    if (norm (dy, Inf) < tolerance * max (1, norm (y, Inf)))
      [K, residual, test] = colljac_curve_system (kind, prob, y, phase, borders);
      test.K = K;
      ok = norm (residual(1:prob.G + 1), Inf) < 1e-8;
      break;
    end
  end
end

function phase = curve_phase (prob, reference)
  [prob1, u1] = colljac_curve_slice (prob, reference);
  [record, offset] = colljac_phase (prob1, u1);
  phase = struct ('record', record, 'offset', offset);
end
