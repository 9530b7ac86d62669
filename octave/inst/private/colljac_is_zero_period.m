function [collapsed, why] = colljac_is_zero_period (prob, u)
% [collapsed, why] = colljac_is_zero_period (prob, u)
%
% Whether the period of the point u = [x; T; p] of the family prob has
% gone to 0: x constant and T = 0 solve the cycle system for any x (phase
% condition aside), and Newton's method from a poor guess ends there. why
% is a sentence with the numbers, for an error message.
%
% The measure is |T| L, L the Lipschitz constant of f on the cycle, which
% does not change when time is rescaled. Every cycle has T >= 2 pi / L
% (Yorke's bound, which takes L over pairs of points of the cycle only).
% L is estimated by the largest ||J(x)||_2 <= sqrt (||J||_1 ||J||_inf) at
% the mesh states; the chords between states can see a larger Lipschitz
% constant than the states do, so the period has collapsed only below a
% thousandth of the bound: |T| L < 2 pi / 1000. A collapsed period ends at
% rounding level, |T| L near 1e-16. A state where f itself vanishes (to
% 1000 eps of L |x|) is an equilibrium at any T, and is not counted here
% (colljac_is_equilibrium).

  [x, T, params, plist, X] = colljac_point_parts (prob, u);
  [n, P] = size (X);
  J = cjac (prob.f, prob.jac, X, plist, []);
  if (issparse (J))
    % A sparse batch is n-by-(n P), the states' blocks side by side.
    A = abs (J);
    by_column = max (reshape (full (sum (A, 1)), n, P), [], 1);
    by_row = max (full (A * kron (speye (P), ones (n, 1))), [], 1);
  else
    A = abs (reshape (full (J), n, n, P));
    by_column = reshape (max (sum (A, 1), [], 2), 1, P);
    by_row = reshape (max (sum (A, 2), [], 1), 1, P);
  end
  L = max (sqrt (by_column .* by_row));
  field = max (max (abs (colljac_field_at (prob.f, X, plist))));
  scale = max (abs (X(:)));
  product = abs (T) * L;
  collapsed = product < 2 * pi / 1000 && field > 1000 * eps * L * scale;
  why = sprintf (['T = %g, and |T| L = %g where every cycle has at least 2 pi ' ...
                  '(L = %g, the largest |J(x)| at the mesh states)'], T, product, L);
end
