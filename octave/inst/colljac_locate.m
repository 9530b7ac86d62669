function [u, s, g, evaluations] = colljac_locate (prob, u0, t0, step, test, g0, g1)
% [u, s, g, evaluations] = colljac_locate (prob, u0, t0, step, test, g0, g1)
%
% The zero of a test function between two points of the family prob: u0,
% with unit tangent t0, and the point at arclength step along t0, where
% test takes the values g0 and g1 of opposite sign. Each trial s in
% (0, step) is the point of the family on the hyperplane normal to t0
% through u0 + s t0 (colljac_correct), and test (u) is evaluated there;
% the bracket is narrowed by regula falsi in its Illinois form, which
% keeps the zero bracketed and converges superlinearly. Stops when the
% bracket is below 1e-11 of the step, g is 0, or after 40 evaluations.
%
% test is called with the corrected point, test (u). Returns the last
% point, its s and g, and the number of evaluations of test.
%
% See also: colljac_continue, colljac_test_function

  if (~(sign (g0) * sign (g1) < 0))
    error ('colljac:locate', 'colljac_locate: the test function does not change sign (%g, %g)', ...
           g0, g1);
  end
  s_lo = 0;      g_lo = g0;
  s_hi = step;   g_hi = g1;
  side = 0;
  u = u0;
  for evaluations = 1:40
    s = s_hi - g_hi * (s_hi - s_lo) / (g_hi - g_lo);
    [u, ok] = colljac_correct (prob, u0 + s * t0, t0, u0);
    if (~ok)
      error ('colljac:locate', 'colljac_locate: no point of the family at s = %g', s);
    end
    g = test (u);
    if (g == 0)
      return;
    end
    if (sign (g) == sign (g_hi))
      s_hi = s;  g_hi = g;
      if (side == -1)
        g_lo = g_lo / 2;
      end
      side = -1;
    else
      s_lo = s;  g_lo = g;
      if (side == 1)
        g_hi = g_hi / 2;
      end
      side = 1;
    end
    if (abs (s_hi - s_lo) < 1e-11 * abs (step))
      return;
    end
  end
end
