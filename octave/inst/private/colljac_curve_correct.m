function [y, ok, iterations, test] = colljac_curve_correct (kind, prob, y, tangent, reference, borders, tolerance, most)
% [y, ok, iterations, test] = colljac_curve_correct (kind, prob, y, tangent, reference, borders, tolerance, most)
%
% Newton's method for a point of the curve of kind from the prediction y:
% the minimally augmented system (colljac_curve_system; the phase
% relative to the curve point reference, the borders fixed) closed by the
% pseudo-arclength condition tangent' W (y - predicted) = 0. Each step is
% one sparse LU with partial pivoting and its backward-error check
% (colljac_solve). ok is true when the last step is below tolerance
% relative to the size of y and the residual of F there below 1e-8.
%
% test is colljac_curve_system's, with its Jacobian K, from the last
% Newton step (a step below tolerance away: the tangent and the next
% borders are made from it), and g, values and M, the bordered matrix,
% at the point returned.

  [record, offset] = reference_phase (prob, reference);
  phase = struct ('record', record, 'offset', offset, 'data', colljac_record (record));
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
      test.K = K;
      [values, ignored, test.M] = colljac_curve_test (kind, prob, y, borders, []);
      test.values = values;
      test.g = values(1:numel (test.g));
      if (strcmp (kind, 'torus'))
        test.g = values(borders.pair);
      end
      ok = norm (colljac_curve_residual (prob, y, phase), Inf) < 1e-8;
      break;
    end
  end
end

function [record, offset] = reference_phase (prob, reference)
  [prob1, u1] = colljac_curve_slice (prob, reference);
  [record, offset] = colljac_phase (prob1, u1);
end
