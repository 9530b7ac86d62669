function [still, why] = colljac_is_equilibrium (prob, u)
% [still, why] = colljac_is_equilibrium (prob, u)
%
% Whether the point u = [x; T; p] of the family prob is an equilibrium, a
% "cycle" whose state does not move: its states at the mesh points are all
% the same, or its velocity T f(x) vanishes at all of them, both to the
% rounding of the states' size (1000 eps of the largest entry of x). why
% is a sentence with the three numbers, for an error message.
%
% The threshold is at rounding level on purpose: a cycle of small
% amplitude near a Hopf point is a cycle however small, and its
% multipliers are those of the equilibrium's linearisation over the
% period, the trivial one included; only where the motion is lost in the
% rounding of the states is there no direction f(x(0)) left to follow.

  [x, T, params, plist, X] = colljac_point_parts (prob, u);
  scale = max (abs (X(:)));
  spread = max (max (abs (X - repmat (X(:, 1), 1, size (X, 2)))));
  speed = abs (T) * max (max (abs (colljac_field_at (prob.f, X, plist))));
  level = 1000 * eps * scale;
  still = spread <= level || speed <= level;
  why = sprintf (['its states at the mesh points differ by at most %g and |T f(x)| is at ' ...
                  'most %g (T = %g), against states of size %g'], spread, speed, T, scale);
end
