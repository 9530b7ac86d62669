function sys = colljac_test_block_system (which)
% sys = colljac_test_block_system (which)
%
% Systems whose cycles, Floquet multipliers and curves of cycle
% bifurcations in the two parameters (p1, p2) are known in closed form,
% for the tests of curves and of their codimension-two points.
%
% The state is [x1; x2; z1; z2; y1; y2; ...]. In the plane, in polar
% form, r' = r g(r^2, p), theta' = 1: each root r0^2 of g is a circular
% cycle of period 2 pi, z = y = 0, with the radial multiplier
% exp(2 pi 2 r0^2 dg/d(r^2)). The rest is linear in the transverse states,
% with coefficients that depend on the angle theta of x only, so that the
% cycle has them as multipliers whatever its radius:
%
%   z' = J z / 2 + R(theta/2) D R(theta/2)' z, J = [0 -1; 1 0],
%        D = [a, beta; e, b], a band twisted half a turn per period:
%        z = R(t/2) w with w' = D w, so the monodromy is R(pi) e^(2 pi D)
%        and the multipliers -e^(2 pi lambda), lambda the eigenvalues
%        (a+b)/2 +- sqrt (((a-b)/2)^2 + beta e) of D: -e^(2 pi a),
%        -e^(2 pi b) where beta e = 0. (With c = cos theta = x1 / r,
%        s = sin theta, R(theta/2) D R(theta/2)' = (a+b)/2 I + (a-b)/2 Q +
%        (beta+e)/2 P - (beta-e)/2 J, Q = [c, s; s, -c], P = [-s, c; c, s]:
%        smooth off the origin.)
%   v' = e v, one real multiplier e^(2 pi e) each (fold system only).
%   y' = [c, -w/2; 2 w, c] y for each pair: multipliers
%        e^(2 pi (c +- i w)), on the unit circle at c = 0, where kappa =
%        cos (2 pi w). (A normal block, [c, -w; w, c], would make the
%        2-by-2 block of torusmat's test functions a rotation times a
%        scalar, two of its entries the same function.)
%
% which = 'fold': g = p1 + p2 r^2 - r^4 (the Bautin normal form), the
%   band with a = p1 + p2 - 3/4, b = -1, one pair with c = p2 - 3/2,
%   w = 3/10, and two real states v' = e v with e1 = p2 - 1/4, e2 = -1
%   (n = 8).
%   Cycles r0^2 = (p2 +- sqrt (p2^2 + 4 p1)) / 2; their fold curve is
%   p1 = -p2^2 / 4, r0^2 = p2 / 2 (p2 > 0), where the radial multiplier
%   is 1. Along it a = -p2^2/4 + p2 - 3/4 = -(p2 - 1)(p2 - 3)/4, so
%     fold_flip   at (p1, p2) = (-1/4, 1)     (a = 0),
%     fold_torus  at (p1, p2) = (-9/16, 3/2)  (c = 0), kappa = cos (3 pi / 5),
%   and the real multipliers e^(2 pi e1), e^(2 pi e2) have product 1 at
%   p2 = 5/4, p1 = -25/64: a neutral saddle, no bifurcation.
%
% which = 'torus': g = (1 - r^2) / 2 (the unit circle, radial multiplier
%   e^(-2 pi)), the band with a = p1 + p2 - 2/5, b = -1, the pair
%   c = p1 - p2^2, w = p2 and a second pair c2 = p1 - 1/25, w2 = 37/100
%   (n = 8).
%   Flip curve: a = 0, p1 = 2/5 - p2. Torus curve of the first pair:
%   c = 0, p1 = p2^2, kappa = cos (2 pi p2). On the flip curve
%     flip_torus  at p2 = (sqrt (13/5) - 1) / 2 (c = 0, the first pair,
%                 p2^2 + p2 - 2/5 = 0), kappa = cos (2 pi p2), and
%     flip_torus  at (p1, p2) = (1/25, 9/25) (c2 = 0), kappa = cos (37 pi / 50);
%   on the torus curve
%     torus_torus    at p2 = 1/5 (c2 = 0, p1 = 1/25),
%     resonance_1_4  at p2 = 1/4 (kappa = 0),
%     flip_torus     at p2 = (sqrt (13/5) - 1) / 2 (a = 0),
%     resonance_1_3  at p2 = 1/3 (kappa = -1/2).
%
% which = 'resonance': g = (1 - r^2) / 2 and the band alone, a = p2 - 1/2,
%   b = 0, beta = 1, e = p1 - p2^2 (n = 4): lambda = a/2 +- sqrt (a^2/4 + e).
%   Flip curve: det D = -e = 0, p1 = p2^2 (multipliers -1, -e^(2 pi a)),
%   with a 1:2 resonance (D a Jordan block, a double -1) at
%     resonance_1_2  (p1, p2) = (1/4, 1/2).
%   Torus curve: a = 0, p2 = 1/2, p1 < 1/4: the pair -e^(+-2 pi i
%   sqrt (1/4 - p1)), kappa = -cos (2 pi sqrt (1/4 - p1)); past p1 = 1/4
%   the real pair -e^(+-2 pi sqrt (p1 - 1/4)) of product 1, kappa =
%   -cosh (2 pi sqrt (p1 - 1/4)). On it
%     resonance_1_4  p1 = 3/16  (kappa = 0),
%     resonance_1_3  p1 = 2/9   (kappa = -1/2),
%     resonance_1_2  p1 = 1/4   (kappa = -1, the end of the flip curve's).
%
% which = 'double': g = (1 - r^2) / 2 and the band alone, a = p1, b = p2,
%   beta = e = 0 (n = 4): multipliers -e^(2 pi p1), -e^(2 pi p2). Flip
%   curves p1 = 0 and p2 = 0; where they cross, at (0, 0), -1 is a double
%   multiplier with two eigenvectors, and a flip bordered matrix (one
%   border each way) is singular there.
%
% which = 'jordan': x' = (g + v) x + J x with g = p1 + p2 r^2 - r^4 and
%   v' = -v - r^2 / 2 (n = 3): in (r^2, v) the cycles are the equilibria
%   v = -g = -r^2/2, r^2 = ((p2 - 1/2) + sqrt ((p2 - 1/2)^2 + 4 p1)) / 2,
%   with L = [2 r^2 (p2 - 2 r^2), 2 r^2; -1/2, -1] and the multipliers 1,
%   e^(2 pi eig L). Fold curve: det L = 0, r^2 = (p2 - 1/2) / 2,
%   p1 = -(p2 - 1/2)^2 / 4; the other multiplier there is
%   e^(2 pi trace L) = e^(2 pi (r^2 - 1)), so
%     resonance_1_1  at (p1, p2) = (-1, 5/2)  (r^2 = 1, L nilpotent: a
%                    Jordan block at 1 beside the trivial multiplier).
%   Torus curve: trace L = 0, in terms of rho = r^2: p2 = 2 rho + 1/(2 rho),
%   p1 = -rho^2 + rho/2 - 1/2, det L = rho - 1, kappa = cos (2 pi
%   sqrt (rho - 1)) (cosh for rho < 1, a real pair of product 1). On it
%     resonance_1_1  rho = 1      (the fold curve's 1:1 point),
%     resonance_1_4  rho = 17/16  (p1, p2) = (-281/256, 353/136),
%     resonance_1_3  rho = 10/9   (p1, p2) = (-191/162, 481/180).
%
% sys has the handles f, jac, pjac (vectorised: n-by-M states give n-by-M,
% n-by-n-by-M, n-by-2-by-M), n, and multipliers (p), the n exact
% multipliers (handle) of the cycle of period 2 pi and radius
% sqrt (radius2 (p)) (handle; the outer cycle of the fold system, where
% p2^2 + 4 p1 >= 0), and rest (p), the cycle's states after x1, x2.

  sys.rest = @(p) [];
  switch which
    case 'jordan'
      sys.n = 3;
      sys.f = @(t, X, p1, p2) jordan_field (X, p1, p2);
      sys.jac = @(t, X, p1, p2) jordan_jacobian (X, p1, p2);
      sys.pjac = @(t, X, p1, p2) jordan_pjacobian (X);
      sys.radius2 = @(p) ((p(2) - 0.5) + sqrt (max ((p(2) - 0.5) ^ 2 + 4 * p(1), 0))) / 2;
      sys.rest = @(p) -sys.radius2 (p) / 2;
      sys.multipliers = @(p) jordan_multipliers (sys.radius2 (p), p);
      return;
    case 'fold'
      model.g = @(rho, p) p(1) + p(2) * rho - rho .^ 2;
      model.g_rho = @(rho, p) p(2) - 2 * rho;
      model.g_p = @(rho, p) [ones(size (rho)); rho];
      model.band = {@(p) p(1) + p(2) - 3 / 4, [1, 1], @(p) -1, [0, 0], 0, @(p) 0, [0, 0]};
      model.pairs = {@(p) p(2) - 3 / 2, [0, 1], @(p) 3 / 10, [0, 0]};
      model.reals = {@(p) p(2) - 1 / 4, [0, 1]; @(p) -1, [0, 0]};
      sys.radius2 = @(p) (p(2) + sqrt (max (p(2) ^ 2 + 4 * p(1), 0))) / 2;
    case 'torus'
      model.g = @(rho, p) (1 - rho) / 2;
      model.g_rho = @(rho, p) -0.5 * ones (size (rho));
      model.g_p = @(rho, p) zeros (2, numel (rho));
      model.band = {@(p) p(1) + p(2) - 2 / 5, [1, 1], @(p) -1, [0, 0], 0, @(p) 0, [0, 0]};
      model.pairs = {@(p) p(1) - p(2) ^ 2, @(p) [1, -2 * p(2)], @(p) p(2), [0, 1];
                     @(p) p(1) - 1 / 25, [1, 0], @(p) 37 / 100, [0, 0]};
      model.reals = cell (0, 2);
      sys.radius2 = @(p) 1;
    case 'resonance'
      model.g = @(rho, p) (1 - rho) / 2;
      model.g_rho = @(rho, p) -0.5 * ones (size (rho));
      model.g_p = @(rho, p) zeros (2, numel (rho));
      model.band = {@(p) p(2) - 1 / 2, [0, 1], @(p) 0, [0, 0], 1, @(p) p(1) - p(2) ^ 2, ...
                    @(p) [1, -2 * p(2)]};
      model.pairs = cell (0, 4);
      model.reals = cell (0, 2);
      sys.radius2 = @(p) 1;
    case 'double'
      model.g = @(rho, p) (1 - rho) / 2;
      model.g_rho = @(rho, p) -0.5 * ones (size (rho));
      model.g_p = @(rho, p) zeros (2, numel (rho));
      model.band = {@(p) p(1), [1, 0], @(p) p(2), [0, 1], 0, @(p) 0, [0, 0]};
      model.pairs = cell (0, 4);
      model.reals = cell (0, 2);
      sys.radius2 = @(p) 1;
    otherwise
      error ('colljac_test_block_system: no system ''%s''', which);
  end
  n = 4 + 2 * size (model.pairs, 1) + size (model.reals, 1);
  sys.n = n;
  sys.f = @(t, X, p1, p2) field (model, X, [p1, p2]);
  sys.jac = @(t, X, p1, p2) jacobian (model, X, [p1, p2]);
  sys.pjac = @(t, X, p1, p2) pjacobian (model, X, [p1, p2]);
  sys.multipliers = @(p) exact_multipliers (model, sys.radius2 (p), p);
  sys.rest = @(p) zeros (n - 2, 1);
end

function V = jordan_field (X, p1, p2)
  x1 = X(1, :);  x2 = X(2, :);  v = X(3, :);
  rho = x1 .* x1 + x2 .* x2;
  g = p1 + p2 * rho - rho .* rho + v;
  V = [g .* x1 - x2; g .* x2 + x1; -v - rho / 2];
end

function J = jordan_jacobian (X, p1, p2)
  M = size (X, 2);
  J = zeros (3, 3, M);
  for j = 1:M
    x = X(1:2, j);
    rho = x' * x;
    g = p1 + p2 * rho - rho * rho + X(3, j);
    dg = 2 * (p2 - 2 * rho) * x';
    J(:, :, j) = [g * eye(2) + x * dg + [0, -1; 1, 0], x; -x', -1];
  end
end

function Jp = jordan_pjacobian (X)
  M = size (X, 2);
  Jp = zeros (3, 2, M);
  for j = 1:M
    x = X(1:2, j);
    Jp(:, :, j) = [x, (x' * x) * x; 0, 0];
  end
end

function mu = jordan_multipliers (rho, p)
  L = [2 * rho * (p(2) - 2 * rho), 2 * rho; -0.5, -1];
  mu = [1; exp(2 * pi * eig(L))];
end

% The band's P and J coefficients, (beta + e)/2 and (beta - e)/2.
function [mu, nu] = coupling (model, p)
  e = model.band{6} (p);
  mu = (model.band{5} + e) / 2;
  nu = (model.band{5} - e) / 2;
end

function v = gradient_of (entry, p)
  if (isa (entry, 'function_handle'))
    v = entry (p);
  else
    v = entry;
  end
end

function mu = exact_multipliers (model, rho, p)
  radial = exp (2 * pi * 2 * rho * model.g_rho (rho, p));
  a = model.band{1} (p);  b = model.band{3} (p);
  lambda = (a + b) / 2 + [1; -1] * sqrt (complex (((a - b) / 2) ^ 2 + model.band{5} * model.band{6} (p)));
  mu = [1; radial; -exp(2 * pi * lambda)];
  for k = 1:size (model.pairs, 1)
    c = model.pairs{k, 1} (p);
    w = model.pairs{k, 3} (p);
    mu = [mu; exp(2 * pi * (c + 1i * w)); exp(2 * pi * (c - 1i * w))];
  end
  for k = 1:size (model.reals, 1)
    mu = [mu; exp(2 * pi * model.reals{k, 1} (p))];
  end
end

function V = field (model, X, p)
  x1 = X(1, :);  x2 = X(2, :);
  rho = x1 .* x1 + x2 .* x2;
  r = sqrt (rho);
  g = model.g (rho, p);
  a = model.band{1} (p);  b = model.band{3} (p);
  sigma = (a + b) / 2;  delta = (a - b) / 2;
  [mu, nu] = coupling (model, p);
  c = x1 ./ r;  s = x2 ./ r;
  z1 = X(3, :);  z2 = X(4, :);
  V = [g .* x1 - x2;
       g .* x2 + x1;
       -z2 / 2 + sigma * z1 + delta * (c .* z1 + s .* z2) + mu * (c .* z2 - s .* z1) + nu * z2;
       z1 / 2 + sigma * z2 + delta * (s .* z1 - c .* z2) + mu * (c .* z1 + s .* z2) - nu * z1];
  for k = 1:size (model.pairs, 1)
    rate = model.pairs{k, 1} (p);
    w = model.pairs{k, 3} (p);
    y1 = X(3 + 2 * k, :);  y2 = X(4 + 2 * k, :);
    V = [V; rate * y1 - w / 2 * y2; 2 * w * y1 + rate * y2];
  end
  first = 5 + 2 * size (model.pairs, 1);
  for k = 1:size (model.reals, 1)
    rate = model.reals{k, 1} (p);
    V = [V; rate * X(first + k - 1, :)];
  end
end

function J = jacobian (model, X, p)
  [n, M] = size (X);
  J = zeros (n, n, M);
  a = model.band{1} (p);  b = model.band{3} (p);
  sigma = (a + b) / 2;  delta = (a - b) / 2;
  [mu, nu] = coupling (model, p);
  for j = 1:M
    x1 = X(1, j);  x2 = X(2, j);  z1 = X(3, j);  z2 = X(4, j);
    rho = x1 * x1 + x2 * x2;
    r = sqrt (rho);
    g = model.g (rho, p);
    dg = 2 * model.g_rho (rho, p) * [x1, x2];
    A = zeros (n);
    A(1:2, 1:2) = [g + x1 * dg(1), x1 * dg(2) - 1; x2 * dg(1) + 1, g + x2 * dg(2)];
    c = x1 / r;  s = x2 / r;
    dc = [x2 * x2, -x1 * x2] / r ^ 3;
    ds = [-x1 * x2, x1 * x1] / r ^ 3;
    A(3:4, 1:2) = delta * [z1 * dc + z2 * ds; z1 * ds - z2 * dc] ...
                  + mu * [z2 * dc - z1 * ds; z1 * dc + z2 * ds];
    A(3:4, 3:4) = [sigma + delta * c - mu * s, -0.5 + delta * s + mu * c + nu;
                   0.5 + delta * s + mu * c - nu, sigma - delta * c + mu * s];
    for k = 1:size (model.pairs, 1)
      rate = model.pairs{k, 1} (p);
      w = model.pairs{k, 3} (p);
      block = 3 + 2 * k:4 + 2 * k;
      A(block, block) = [rate, -w / 2; 2 * w, rate];
    end
    for k = 1:size (model.reals, 1)
      row = 4 + 2 * size (model.pairs, 1) + k;
      A(row, row) = model.reals{k, 1} (p);
    end
    J(:, :, j) = A;
  end
end

function Jp = pjacobian (model, X, p)
  [n, M] = size (X);
  Jp = zeros (n, 2, M);
  da = gradient_of (model.band{2}, p);
  db = gradient_of (model.band{4}, p);
  dsigma = (da + db) / 2;  ddelta = (da - db) / 2;
  de = gradient_of (model.band{7}, p);
  for j = 1:M
    x = X(1:2, j);  z1 = X(3, j);  z2 = X(4, j);
    rho = x' * x;
    r = sqrt (rho);
    c = x(1) / r;  s = x(2) / r;
    B = zeros (n, 2);
    B(1:2, :) = x * model.g_p (rho, p)';
    B(3:4, :) = [z1; z2] * dsigma + [c * z1 + s * z2; s * z1 - c * z2] * ddelta ...
                + [c * z2 - s * z1; c * z1 + s * z2] * de / 2 + [-z2; z1] * de / 2;
    for k = 1:size (model.pairs, 1)
      dc = gradient_of (model.pairs{k, 2}, p);
      dw = gradient_of (model.pairs{k, 4}, p);
      y = X(3 + 2 * k:4 + 2 * k, j);
      B(3 + 2 * k:4 + 2 * k, :) = y * dc + [-y(2) / 2; 2 * y(1)] * dw;
    end
    for k = 1:size (model.reals, 1)
      row = 4 + 2 * size (model.pairs, 1) + k;
      B(row, :) = X(row, j) * gradient_of (model.reals{k, 2}, p);
    end
    Jp(:, :, j) = B;
  end
end
