function [tests, closest] = colljac_codim2_tests (kind, multipliers, kappa)
% [tests, closest] = colljac_codim2_tests (kind, multipliers, kappa)
%
% The test functions of the codimension-two points on a curve of cycle
% bifurcations of kind ('fold', 'flip', 'torus'), at a point of the curve
% with the n Floquet multipliers in multipliers (all of them, the trivial
% one included, as cyclemult gives them) and, on a torus curve, the torus
% coefficient kappa. A column of values in the order of
% colljac_codim2_names (kind); each changes sign where its point is
% crossed, and is NaN where the cycle has too few multipliers for it.
%
% Which multipliers a test leaves out. On a fold curve the trivial
% multiplier and the fold's own form a Jordan block at 1: cyclemult gives
% them only to the square root of their error (1 +- 1e-4 at N = 10,
% m = 4, or a complex pair), so no test tells them apart; the two nearest
% 1 are left out together. On a flip curve the one nearest -1 is the flip's own, the one
% nearest 1 the trivial one. On a torus curve the curve's own pair is the
% two nearest the roots of z^2 - 2 kappa z + 1 (e^(+-i acos kappa), or the
% real pair with product 1 past kappa = +-1), and the trivial one is the
% nearest 1 of the others.
%
% The forms:
%   a multiplier reaching c (fold_flip; fold_torus and flip_torus on a
%   torus curve; resonance_1_1 on a fold curve, resonance_1_2 on a flip
%   curve): with C the k multipliers nearest c, the curve's own ones and
%   the one that reaches c (k - 1 of them sit at c), the value is
%       sum_(C) (mu - c) * prod_(others) (mu - c).
%   The sum over the cluster is what is well conditioned in it (its
%   members split like the roots of a Jordan block), and the product makes
%   the value continuous where the k-th nearest multiplier changes.
%   a pair on the unit circle (fold_torus on a fold curve, flip_torus
%   on a flip curve, torus_torus):
%       prod_(i < j) (mu_i mu_j - 1) over the multipliers not left out,
%   continuous where two real multipliers meet and leave as a complex
%   pair. It vanishes too where two real ones have product 1 (a neutral
%   saddle, no bifurcation): colljac_codim2_locate tells the two apart
%   by closest, a cell column beside tests that holds for each of these
%   tests the two multipliers of its product nearest 1 ([] for the others).
%   the resonances of a torus curve: kappa - cos (2 pi / q).
% No product is taken of the factors' sizes, which overflow or underflow
% where a large cycle has many factors far from 1 (n = 50 has 1225
% pairs): in the first form the others' factors enter by their phases
% only (the value is still continuous where the cluster changes: the two
% that swap are equally far from c), and the cluster's sum is taken as
% it is, which a weighting of its members would make depend on their
% split (1 +- d weighted by 1 / (1 + |mu|) sums to -d^2/2); in the second
% each factor mu_i mu_j - 1 is divided by 1 + |mu_i mu_j| and the product
% is its sign times the smallest factor's modulus (the vanishing factor's
% size near a zero).
%
% See also: colljac_codim2_names, colljac_codim2_locate, colljac_multipliers

  mu = multipliers(:);
  switch kind
    case 'fold'
      own = nearest_to (mu, 1, 2, []);
      [torus, pair] = pair_products (mu(setdiff (1:numel (mu), own)));
      tests = [reaching(mu, -1, 1); torus; reaching(mu, 1, 3)];
      closest = {[]; pair; []};
    case 'flip'
      own = [nearest_to(mu, -1, 1, []); nearest_to(mu, 1, 1, [])];
      [torus, pair] = pair_products (mu(setdiff (1:numel (mu), own)));
      tests = [reaching(mu, 1, 2); torus; reaching(mu, -1, 2)];
      closest = {[]; pair; []};
    case 'torus'
      if (isempty (kappa) || ~isfinite (kappa))
        error ('colljac:codim2:kappa', ...
               'colljac_codim2_tests: a torus curve''s point needs its kappa, not %s', ...
               num2str (kappa));
      end
      root = kappa + sqrt (complex (kappa ^ 2 - 1));
      pair = nearest_to (mu, root, 1, []);
      pair = [pair; nearest_to(mu, 1 / root, 1, pair)];
      others = mu(setdiff (1:numel (mu), pair));
      trivial = nearest_to (others, 1, 1, []);
      [torus, pair] = pair_products (others(setdiff (1:numel (others), trivial)));
      tests = [kappa - 1; kappa + 1; kappa + 1 / 2; kappa;
               reaching(others, 1, 2); reaching(others, -1, 1); torus];
      closest = {[]; []; []; []; []; []; pair};
    otherwise
      tests = zeros (0, 1);
      closest = cell (0, 1);
  end
end

% The indices of the k multipliers nearest c, leaving out those in taken.
function picked = nearest_to (mu, c, k, taken)
  distance = abs (mu - c);
  distance(taken) = Inf;
  [ignored, order] = sort (distance);
  picked = order(1:min (k, numel (mu) - numel (taken)));
  picked = picked(:);
end

% Zero where, besides k - 1 multipliers at c, one more reaches c.
function value = reaching (mu, c, k)
  if (numel (mu) < k)
    value = NaN;
    return;
  end
  cluster = nearest_to (mu, c, k, []);
  rest = mu(setdiff (1:numel (mu), cluster));
  factors = (rest - c) ./ (1 + abs (rest));
  value = real (sum (mu(cluster) - c) * prod (factors ./ abs (factors)));
end

% Zero where two of mu have product 1; pair, the two whose product is
% nearest 1.
function [value, pair] = pair_products (mu)
  count = numel (mu);
  value = NaN;
  pair = [];
  if (count < 2)
    return;
  end
  [i, j] = find (triu (true (count), 1));
  products = mu(i) .* mu(j);
  value = signed_smallest ((products - 1) ./ (1 + abs (products)));
  [ignored, k] = min (abs (products - 1));
  pair = [mu(i(k)); mu(j(k))];
end

% The sign of prod (factors), real up to rounding (complex factors come in
% conjugate pairs), times the smallest modulus among them; 1 for none.
function value = signed_smallest (factors)
  if (isempty (factors))
    value = 1;
    return;
  end
  size_of = abs (factors);
  if (any (size_of == 0))
    value = 0;
    return;
  end
  value = sign (real (prod (factors ./ size_of))) * min (size_of);
end
