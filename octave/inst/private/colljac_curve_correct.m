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
  test = struct ('singular', false);
  first = [];
  for iterations = 1:most
    % The bordered matrix is solved inside the system and the test; a
    % singular one shows as a solve whose backward error is above its
    % bound, or as values that are not finite or absurdly large.
    lastwarn ('');
    [K, residual, test] = colljac_curve_system (kind, prob, y, phase, borders);
    test.singular = unsound (test.g);
    if (iterations == 1 && isfield (test, 'M'))
      first = test.M;
    end
    dy = -colljac_solve ([K; row], [residual; row * (y - predicted)]);
    y = y + dy;
    if (~all (isfinite (y)) || test.singular)
      test.singular = test.singular || unsound (dy);
      return;
    end
    if (norm (dy, Inf) < tolerance * max (1, norm (y, Inf)))
      test.K = K;
      lastwarn ('');
      [values, ignored, test.M] = colljac_curve_test (kind, prob, y, borders, []);
      test.singular = unsound (values);
      if (test.singular)
        return;
      end
      test.values = values;
      test.g = values(1:numel (test.g));
      if (strcmp (kind, 'torus'))
        test.g = values(borders.pair);
      end
      ok = norm (colljac_curve_residual (prob, y, phase), Inf) < 1e-8;
      break;
    end
  end
  if (~ok && ~test.singular && ~isempty (first))
    % Newton failed: a bordered matrix singular to working precision at
    % the prediction solves with a small backward error, yet leaves g no
    % gradient to follow.
    test.singular = condest (first) > 1e12;
  end
end

% True when the last solve warned of its backward error or v holds
% values a well-posed bordered system cannot give.
function bad = unsound (v)
  [ignored, id] = lastwarn ();
  bad = strcmp (id, 'colljac:backwardError') || ~all (isfinite (v(:))) || ~(max (abs (v(:))) < 1e12);
end

function [record, offset] = reference_phase (prob, reference)
  [prob1, u1] = colljac_curve_slice (prob, reference);
  [record, offset] = colljac_phase (prob1, u1);
end
