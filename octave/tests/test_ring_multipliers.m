function test_ring_multipliers ()
% test_ring_multipliers ()
%
% colljac_multipliers on a ring of 25 identical Brusselators (n = 50,
% N = 100, m = 4) coupled by diffusion d in both species, on its
% synchronous cycle (one cell's cycle in every cell). The variational
% equation splits into the modes of the ring's Laplacian, l_j = -2 +
% 2 cos(2 pi j / q), each the single cell's with d l_j added on the
% diagonal, so the ring's multipliers are the cell's times exp(d l_j T):
% all but two of them double.

  q = 25;
  d = 0.1;
  N = 100;
  params = [2.5; 1];
  cell = struct ('f', @(t, x, b, a) ring_field (x, b, a, 0), ...
                 'jac', @(t, x, b, a) ring_jacobian (x, b, a, 0, 1));
  single = colljac_problem (cell, params, 1, 2, N, 4);
  v = colljac_cycle_from_orbit (single, [1.5; 2], 200);
  T = v(single.G + 1);
  own = colljac_multipliers (single, v);

  L = -2 * eye (q) + circshift (eye (q), 1) + circshift (eye (q), -1);
  ring = struct ('f', @(t, x, b, a) ring_field (x, b, a, d * L), ...
                 'jac', @(t, x, b, a) ring_jacobian (x, b, a, d * L, q));
  n = 2 * q;
  X = kron (reshape (v(1:single.G), 2, single.P), ones (q, 1));
  order = reshape (reshape (1:n, q, 2)', [], 1);
  X = X(order, :);
  prob = colljac_problem (ring, params, 1, n, N, 4);
  s = colljac_multipliers (prob, [X(:); v(end - 1:end)]);

  l = -2 + 2 * cos (2 * pi * (0:q - 1) / q);
  expected = own.all(:) * exp (d * l * T);
  expected = expected(:);
  got = s.all(:);
  % Each found next to one expected, and each expected next to one found.
  worst = 0;
  for k = 1:n
    worst = max (worst, min (abs (got(k) - expected) ./ abs (expected)));
    worst = max (worst, min (abs (expected(k) - got) ./ abs (got)));
  end
  failures = {};
  if (~(worst < 1e-9))
    failures{end + 1} = sprintf ('a multiplier of the ring is %g off the modes of its cell', worst);
  end
  colljac_test_report (failures, 1);
end

function V = ring_field (X, b, a, D)
  u = X(1:2:end, :);
  w = X(2:2:end, :);
  V = zeros (size (X));
  V(1:2:end, :) = a - (b + 1) * u + u .* u .* w + D * u;
  V(2:2:end, :) = b * u - u .* u .* w + D * w;
end

function J = ring_jacobian (X, b, a, D, q)
  u = X(1:2:end);
  w = X(2:2:end);
  J = zeros (2 * q, 2 * q);
  J(1:2:end, 1:2:end) = D;
  J(2:2:end, 2:2:end) = D;
  for i = 1:q
    J(2 * i - 1, 2 * i - 1) = J(2 * i - 1, 2 * i - 1) - (b + 1) + 2 * u(i) * w(i);
    J(2 * i - 1, 2 * i) = u(i) * u(i);
    J(2 * i, 2 * i - 1) = b - 2 * u(i) * w(i);
    J(2 * i, 2 * i) = J(2 * i, 2 * i) - u(i) * u(i);
  end
end
