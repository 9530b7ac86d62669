function event = colljac_codim2_locate (prob, kind, name, pointA, pointB, corrector, opts)
% event = colljac_codim2_locate (prob, kind, name, pointA, pointB, corrector, opts)
%
% The codimension-two point name (colljac_codim2_names) on a curve of
% kind between two of its accepted points, where the test function of
% name (colljac_codim2_tests) changes sign.
%
% pointA and pointB are structures with the fields u (the curve's point
% [x; T; p_a; p_b], a torus curve's with kappa after them), multipliers
% (all n) and kappa; a field tests, in the order of the names, is used
% when there. corrector (u_guess, direction) returns such a structure for
% the point of the curve on the hyperplane through u_guess normal to
% direction. Each trial is the point of the curve on the hyperplane normal
% to the chord pointB.u - pointA.u through pointA.u + s (pointB.u -
% pointA.u), 0 < s < 1; the bracket in s is narrowed by regula falsi in
% its Illinois form (as colljac_bracket_zero does, its ends kept here)
% until it is below 1e-10, the test is exactly 0, or after 40 trials.
%
% event: kind (name), u, p (the two free parameters), T, multipliers,
% kappa (the curve's on a torus curve; for fold_torus and flip_torus on a
% fold or flip curve cos arg of the pair on the unit circle, where a
% torus curve starts; else []), bracket (the distance between the
% corrected points at the bracket's ends in the arclength norm), g (the
% test's value there), evaluations (trials) and check (the distance of
% the pair's product from 1 for the pair tests, else the test's value).
%
% A trial where the corrector fails (or the test is not finite) ends the
% narrowing with a warning colljac:codim2:locate: the event is then the
% bracket's end with the smaller test value, and bracket says how far the
% point may be off. The curve's run goes on.
%
% A pair test also vanishes where two real multipliers have product 1, a
% neutral saddle, which is no bifurcation: such a zero is returned as an
% event of kind 'neutral_saddle', so that it is told apart and not lost.
%
% See also: colljac_codim2_tests, colljac_codim2_names, colljac_bracket_zero

  names = colljac_codim2_names (kind);
  q = find (strcmp (names, name), 1);
  if (isempty (q))
    error ('colljac:codim2:name', 'colljac_codim2_locate: a %s curve has no point ''%s''; it has %s', ...
           kind, name, strjoin (names(:).', ', '));
  end
  G = prob.G;
  gA = value_at (kind, pointA, q);
  gB = value_at (kind, pointB, q);
  if (~(isfinite (gA) && isfinite (gB) && sign (gA) * sign (gB) < 0))
    error ('colljac:codim2:bracket', ...
           'colljac_codim2_locate: the test of %s does not change sign between the points (%g, %g)', ...
           name, gA, gB);
  end
  chord = pointB.u(:) - pointA.u(:);
  most = 40;
  tolerance = 1e-10;
  lo = struct ('s', 0, 'g', gA, 'point', pointA);
  hi = struct ('s', 1, 'g', gB, 'point', pointB);
  side = 0;
  last = hi;
  failed = '';
  for evaluations = 1:most
    s = hi.s - hi.g * (hi.s - lo.s) / (hi.g - lo.g);
    try
      point = corrector (pointA.u(:) + s * chord, chord);
      g = value_at (kind, point, q);
    catch err
      failed = err.message;
      g = NaN;
    end
    if (~isfinite (g))
      % No point of the curve there, or no test value: the event is the
      % bracket's end with the smaller test value, the bracket as it is.
      if (isempty (failed))
        failed = sprintf ('the test of %s is not finite at s = %g', name, s);
      end
      last = lo;
      if (abs (hi.g) < abs (lo.g))
        last = hi;
      end
      break;
    end
    last = struct ('s', s, 'g', g, 'point', point);
    if (last.g == 0)
      break;
    end
    if (sign (last.g) == sign (hi.g))
      hi = last;
      if (side == -1)
        lo.g = lo.g / 2;
      end
      side = -1;
    else
      lo = last;
      if (side == 1)
        hi.g = hi.g / 2;
      end
      side = 1;
    end
    if (abs (hi.s - lo.s) < tolerance)
      break;
    end
  end

  point = last.point;
  u = point.u(:);
  w = [ones(G, 1) / prob.P; ones(numel (u) - G, 1)];
  apart = lo.point.u(:) - hi.point.u(:);
  if (last.g == 0)
    apart = 0 * apart;
  end
  [tests, closest] = colljac_codim2_tests (kind, point.multipliers, curve_kappa (kind, point));
  kappa = [];
  check = tests(q);
  kind_found = name;
  pair = closest{q};
  if (strcmp (kind, 'torus'))
    kappa = u(G + 4);
  end
  if (~isempty (pair))
    check = abs (prod (pair) - 1);
    if (all (abs (imag (pair)) <= 1e-8 * abs (pair)))
      kind_found = 'neutral_saddle';
    elseif (~strcmp (kind, 'torus'))
      kappa = real (pair(1)) / abs (pair(1));
    end
  end
  if (~isempty (failed))
    warning ('colljac:codim2:locate', ...
             'colljac_codim2_locate: %s located only to a bracket of %g: %s', name, ...
             sqrt (sum (w .* apart .^ 2)), failed);
  end
  event = struct ('kind', kind_found, 'u', u, 'p', u(G + 2:G + 3), 'T', u(G + 1), ...
                  'multipliers', point.multipliers, 'kappa', kappa, ...
                  'bracket', sqrt (sum (w .* apart .^ 2)), 'g', last.g, ...
                  'evaluations', evaluations, 'check', check);
end

function kappa = curve_kappa (kind, point)
  kappa = [];
  if (strcmp (kind, 'torus'))
    kappa = point.kappa;
    if (isempty (kappa))
      kappa = point.u(end);
    end
  end
end

% The test of the q-th name at a curve point, from its tests when given.
function g = value_at (kind, point, q)
  if (isfield (point, 'tests') && numel (point.tests) >= q)
    g = point.tests(q);
  else
    tests = colljac_codim2_tests (kind, point.multipliers, curve_kappa (kind, point));
    g = tests(q);
  end
end
