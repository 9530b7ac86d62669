function [u, s, g, evaluations] = colljac_locate (prob, u0, t0, step, test, g0, g1)
% [u, s, g, evaluations] = colljac_locate (prob, u0, t0, step, test, g0, g1)
%
% Plug-in level: a building block of colljac_continue, for calling the
% plug-ins directly; the way in is colljac_problem, colljac_options and
% colljac_continue.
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

  if (nargin < 7)
    colljac_require ('colljac_locate', 'nargin', nargin, '', 'range', [7, 7]);
  end
  colljac_require ('colljac_locate', 'prob', prob, 'problem');
  colljac_require ('colljac_locate', 'u0', u0, 'real vector finite', 'numel', prob.G + 2);
  colljac_require ('colljac_locate', 't0', t0, 'real vector finite', 'numel', prob.G + 2, ...
                   'holds', {@(v) any (v), 'not all zero'});
  colljac_require ('colljac_locate', 'step', step, 'real scalar finite nonzero');
  colljac_require ('colljac_locate', 'test', test, 'handle');
  colljac_require ('colljac_locate', 'g0', g0, 'real scalar finite');
  colljac_require ('colljac_locate', 'g1', g1, 'real scalar finite');
  if (~(sign (g0) * sign (g1) < 0))
    error ('colljac:locate', 'colljac_locate: the test function does not change sign (%g, %g)', ...
           g0, g1);
  end
  [s, g, u, evaluations] = colljac_bracket_zero (@(s) trial (prob, u0, t0, test, s), 0, g0, step, g1, ...
                                                 1e-11 * abs (step), 40);
end

% The point of the family on the hyperplane normal to t0 through
% u0 + s t0, and the test function there.
function [g, u] = trial (prob, u0, t0, test, s)
  [u, ok] = colljac_correct (prob, u0 + s * t0, t0, u0);
  if (~ok)
    error ('colljac:locate', 'colljac_locate: no point of the family at s = %g', s);
  end
  g = test (u);
end
