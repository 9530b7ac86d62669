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
%                computed them.
% s.trivial      the trivial multiplier as cyclemult computed it: 1 up to
%                the discretization error, which it shows.
% s.trivial_index  its position in s.all.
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
% Which multiplier is trivial: it is 1 to the accuracy of the mesh, so it
% is one of those within 1/2 of 1 (none there is the error
% colljac:trivialMultiplier: the mesh does not resolve the cycle, or u is
% not one). Alone there, it is that one. Several there (near a fold, a
% branch point or a 1:1 resonance) are told apart by the monodromy: M maps
% f(x(0)) to itself, so with Q an orthonormal basis of the complement of
% f(x(0)) the eigenvalues of Q' M Q are the other multipliers, and the
% trivial one is the candidate farthest from all of them. (The nearest to
% 1 would be the wrong one where a second multiplier passes through 1.)
% Multipliers far from 1 never take part: M, a product over the mesh,
% resolves a multiplier only down to about eps times its largest, and a
% multiplier below that is noise in Q' M Q, as near to 1 as to itself.
%
% An equilibrium (the states do not move along u) has no trivial
% multiplier: the error colljac:equilibrium.
%
% Neutral saddles (two real multipliers with product 1) are not among the
% zeros of s.torus, which multiplies over complex pairs only.
%
% See also: cyclemult, colljac_continue

  if (nargin < 2)
    colljac_require ('colljac_multipliers', 'nargin', nargin, '', 'range', [2, 2]);
  end
  colljac_require ('colljac_multipliers', 'prob', prob, 'problem');
  colljac_require ('colljac_multipliers', 'u', u, 'real vector finite', 'numel', prob.G + 2);
  [still, why] = colljac_is_equilibrium (prob, u);
  if (still)
    error ('colljac:equilibrium', 'colljac_multipliers: the state is an equilibrium: %s', why);
  end
  [x, T, params, plist, X] = colljac_point_parts (prob, u);
  % cyclemult reads basis_derivatives full only; colljac_mesh stores it
  % sparse for large n.
  record = prob.record;
  record.basis_derivatives = full (record.basis_derivatives);
  mark = colljac_timing ('mark');
  batch = colljac_batch (prob);
  [mu, M] = cyclemult (prob.f, x, params, T, [], [], record, plist, prob.jac, batch{:});
  colljac_timing ('assembly', mark);
  near = find (abs (mu - 1) < 0.5);
  if (isempty (near))
    [ignored, nearest] = min (abs (mu - 1));
    error ('colljac:trivialMultiplier', ['colljac_multipliers: no multiplier within 1/2 of 1 ' ...
           '(the nearest is %s): the mesh does not resolve the cycle, or u is not a cycle'], ...
           num2str (mu(nearest)));
  end
  trivial = near(1);
  if (numel (near) > 1)
    e = colljac_field_at (prob.f, X(:, 1), plist);
    Q = null (e(:)');
    others = eig (Q' * M * Q);
    apart = zeros (numel (near), 1);
    for k = 1:numel (near)
      apart(k) = min (abs (others - mu(near(k))));
    end
    [ignored, farthest] = max (apart);
    trivial = near(farthest);
  end
  nontrivial = mu([1:trivial - 1, trivial + 1:end]);

  s.all = mu;
  s.monodromy = M;
  s.nontrivial = nontrivial;
  s.trivial = mu(trivial);
  s.trivial_index = trivial;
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
