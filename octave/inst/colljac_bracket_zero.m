function [s, g, u, evaluations] = colljac_bracket_zero (trial, s_lo, g_lo, s_hi, g_hi, tolerance, most)
% [s, g, u, evaluations] = colljac_bracket_zero (trial, s_lo, g_lo, s_hi, g_hi, tolerance, most)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
%
% The zero of a scalar function of s in a bracket [s_lo, s_hi] where its
% values g_lo and g_hi differ in sign, by regula falsi in its Illinois
% form, which keeps the zero bracketed and converges superlinearly.
% [g, u] = trial (s) evaluates the function at s and returns with it what
% the caller wants of that trial (the corrected point, say). Stops when g
% is 0, the bracket is narrower than tolerance, or after most evaluations;
% returns the last trial's s, g and u.
%
% See also: colljac_locate

  if (nargin < 7)
    colljac_require ('colljac_bracket_zero', 'nargin', nargin, '', 'range', [7, 7]);
  end
  colljac_require ('colljac_bracket_zero', 'trial', trial, 'handle');
  colljac_require ('colljac_bracket_zero', 's_lo', s_lo, 'real scalar finite');
  colljac_require ('colljac_bracket_zero', 'g_lo', g_lo, 'real scalar finite');
  colljac_require ('colljac_bracket_zero', 's_hi', s_hi, 'real scalar finite');
  colljac_require ('colljac_bracket_zero', 'g_hi', g_hi, 'real scalar finite', ...
                   'holds', {@(g) sign (g) * sign (g_lo) < 0, 'of the other sign than g_lo'});
  colljac_require ('colljac_bracket_zero', 'tolerance', tolerance, 'real scalar nonnegative');
  colljac_require ('colljac_bracket_zero', 'most', most, 'real scalar finite integer positive');
  side = 0;
  s = s_hi;
  g = g_hi;
  u = [];
  for evaluations = 1:most
    s = s_hi - g_hi * (s_hi - s_lo) / (g_hi - g_lo);
    [g, u] = trial (s);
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
    if (abs (s_hi - s_lo) < tolerance)
      return;
    end
  end
end
