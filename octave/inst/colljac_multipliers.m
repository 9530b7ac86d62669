function s = colljac_multipliers (prob, u)
% s = colljac_multipliers (prob, u)
%
% Floquet multipliers of the cycle u = [x; T; p] of the family prob, from
% cyclemult, and the test functions they give.
%
% s.all          the n multipliers (cyclemult's column, by decreasing
%                modulus); one of them is the trivial multiplier 1.
% s.monodromy    the n-by-n monodromy matrix M.
% s.nontrivial   the n-1 others, by decreasing modulus, as cyclemult
%                computed them. Which one is trivial is told by the
%                eigenvalues of Q' M Q, Q an orthonormal basis of the
%                complement of f(x(0)): M maps f(x(0)) to itself, so in
%                the basis [f(x(0)), Q] it is block triangular and Q' M Q
%                holds the other multipliers. Each of those is matched to
%                the nearest of cyclemult's; the one left over is the
%                trivial multiplier. (Dropping the multiplier nearest 1
%                would drop the wrong one where a second multiplier passes
%                through 1; taking Q' M Q's own eigenvalues would lose the
%                small multipliers, which the product M cannot resolve.)
% s.unstable     how many of them lie outside the unit circle.
% s.fold         prod (mu - 1) over the nontrivial multipliers: zero where
%                one of them is 1, at a fold or a branch point of cycles.
% s.flip         prod (mu + 1): zero where one of them is -1.
% s.torus        prod (|mu|^2 - 1) over the complex pairs: zero where a
%                pair is on the unit circle; NaN when there is no pair.
% s.kappa        cos (arg mu) of the complex pair nearest the unit circle
%                (NaN when there is none): the torus coefficient torusmat
%                takes.
% s.critical     the nontrivial multiplier nearest the unit circle.
%
% Neutral saddles (two real multipliers with product 1) are not among the
% zeros of s.torus, which multiplies over complex pairs only.
%
% See also: cyclemult, colljac_continue

  [x, T, params, plist, X] = colljac_point (prob, u);
  % cyclemult reads basis_derivatives full only; colljac_mesh stores it
  % sparse for large n.
  record = prob.record;
  record.basis_derivatives = full (record.basis_derivatives);
  [mu, M] = cyclemult (prob.f, x, params, T, [], [], record, plist, prob.jac);
  e = colljac_field_at (prob.f, X(:, 1), plist);
  Q = null (e(:)');
  approximate = eig (Q' * M * Q);
  [ignored, order] = sort (abs (approximate), 'descend');
  approximate = approximate(order);
  left = true (numel (mu), 1);
  for k = 1:numel (approximate)
    distance = abs (mu - approximate(k)) ./ max (max (abs (mu), abs (approximate(k))), realmin);
    distance(~left) = inf;
    [ignored, nearest] = min (distance);
    left(nearest) = false;
  end
  nontrivial = mu(~left);

  s.all = mu;
  s.monodromy = M;
  s.nontrivial = nontrivial;
  s.unstable = sum (abs (nontrivial) > 1);
  s.fold = real (prod (nontrivial - 1));
  s.flip = real (prod (nontrivial + 1));
  pair = abs (imag (nontrivial)) > 1e-10 * max (abs (nontrivial), 1e-300) & imag (nontrivial) > 0;
  if (any (pair))
    upper = nontrivial(pair);
    s.torus = prod (abs (upper) .^ 2 - 1);
    [ignored, nearest] = min (abs (abs (upper) - 1));
    s.kappa = real (upper(nearest)) / abs (upper(nearest));
  else
    s.torus = NaN;
    s.kappa = NaN;
  end
  [ignored, nearest] = min (abs (abs (nontrivial) - 1));
  s.critical = nontrivial(nearest);
end
