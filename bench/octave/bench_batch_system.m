function system = bench_batch_system (n)
% system = bench_batch_system (n)
%
% The batched benchmarks' vectorised test system of dimension n.
  % n = 2: the Van der Pol oscillator, p1 = mu. Otherwise x' = A x + p1 x.^2
  % with a dense A: a dense Jacobian A + diag (2 p1 x).
  if (n == 2)
    system.f = @(t, X, mu, unused) [X(2, :); mu * (1 - X(1, :) .^ 2) .* X(2, :) - X(1, :)];
    system.jac = @(t, X, mu, unused) reshape ([zeros(1, size (X, 2)); -2 * mu * X(1, :) .* X(2, :) - 1; ...
                                               ones(1, size (X, 2)); mu * (1 - X(1, :) .^ 2)], 2, 2, size (X, 2));
    system.pjac = @(t, X, mu, unused) reshape ([zeros(1, size (X, 2)); (1 - X(1, :) .^ 2) .* X(2, :); ...
                                                zeros(2, size (X, 2))], 2, 2, size (X, 2));
  else
    [k, l] = meshgrid (0:n - 1, 0:n - 1);
    A = 0.25 * sin (1 + l + 2 * k) / sqrt (n) - eye (n);
    diagonal = (0:n - 1)' * (n + 1) + 1;
    system.f = @(t, X, p1, unused) A * X + p1 * X .^ 2;
    system.jac = @(t, X, p1, unused) dense_jacobian (A, diagonal, X, p1);
    system.pjac = @(t, X, p1, unused) reshape ([X .^ 2; zeros(n, size (X, 2))], n, 2, size (X, 2));
  end
end

function J = dense_jacobian (A, diagonal, X, p1)
  [n, M] = size (X);
  J = repmat (A, [1, 1, M]);
  at = diagonal + n * n * (0:M - 1);
  J(at) = J(at) + 2 * p1 * reshape (X, n, M);
end
