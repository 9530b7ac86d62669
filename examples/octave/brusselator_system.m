function system = brusselator_system (K, d1, d2, L)
% system = brusselator_system (K, d1, d2, L)
%
% The Brusselator with diffusion on [0, L],
%
%     u_t = a - (b + 1) u + u^2 v + d1 u_xx,
%     v_t = b u - u^2 v + d2 v_xx,
%
% on K interior grid points x_i = i L / (K + 1) with the second difference
% for u_xx and v_xx and Dirichlet boundaries at the homogeneous steady
% state, u = a and v = b / a at x = 0 and x = L. The state is x = [u; v],
% n = 2K values; the parameters are p1 = a and p2 = b.
%
% system.f (t, X, a, b), system.jac and system.pjac are vectorised: for the
% n-by-M states in the columns of X they return n-by-M values, the sparse
% n-by-(n*M) Jacobians side by side (each with 8K - 4 non-zeros: the two
% second differences and four diagonals) and the dense n-by-2-by-M
% parameter Jacobians. The boundary values depend on a and b, so the
% parameter Jacobian has boundary terms in the first and last point of each
% field. system.steady (a, b) is the steady state [a; b/a] on every point,
% system.n, K, d1, d2, L the sizes.
%
% Each column is computed by the same elementwise operations whatever M
% is, so a batch returns per column the values of a single state.

  h = L / (K + 1);
  c1 = d1 / h ^ 2;
  c2 = d2 / h ^ 2;
  n = 2 * K;

  % The pattern of one state's Jacobian, [Juu Juv; Jvu Jvv], in the order
  % of its values below: the off-diagonals of the two second differences,
  % then the four diagonals.
  k = (1:K)';
  below = (2:K)';
  above = (1:K - 1)';
  pattern_i = [below; above; K + below; K + above; k; k; K + k; K + k];
  pattern_j = [below - 1; above + 1; K + below - 1; K + above + 1; k; K + k; k; K + k];
  neighbours = [c1 * ones(2 * (K - 1), 1); c2 * ones(2 * (K - 1), 1)];

  grid = struct ('K', K, 'n', n, 'c1', c1, 'c2', c2, 'pattern_i', pattern_i, ...
                 'pattern_j', pattern_j, 'neighbours', neighbours);
  system.n = n;
  system.K = K;
  system.d1 = d1;
  system.d2 = d2;
  system.L = L;
  system.f = @(t, X, a, b) field (grid, X, a, b);
  system.jac = @(t, X, a, b) jacobian (grid, X, a, b);
  system.pjac = @(t, X, a, b) parameter_jacobian (grid, X, a, b);
  system.steady = @(a, b) [a * ones(K, 1); (b / a) * ones(K, 1)];
end

function F = field (grid, X, a, b)
  K = grid.K;
  M = size (X, 2);
  U = X(1:K, :);
  V = X(K + 1:2 * K, :);
  ua = a * ones (1, M);
  vb = (b / a) * ones (1, M);
  uxx = [ua; U(1:K - 1, :)] - 2 * U + [U(2:K, :); ua];
  vxx = [vb; V(1:K - 1, :)] - 2 * V + [V(2:K, :); vb];
  UUV = U .* U .* V;
  F = [a - (b + 1) * U + UUV + grid.c1 * uxx; b * U - UUV + grid.c2 * vxx];
end

function J = jacobian (grid, X, a, b)
  K = grid.K;
  n = grid.n;
  M = size (X, 2);
  U = X(1:K, :);
  V = X(K + 1:n, :);
  UU = U .* U;
  UV = U .* V;
  values = [repmat(grid.neighbours, 1, M);
            -(b + 1) + 2 * UV - 2 * grid.c1;   % df_u/du
            UU;                                % df_u/dv
            b - 2 * UV;                        % df_v/du
            -UU - 2 * grid.c2];                % df_v/dv
  at = repmat (grid.pattern_j, 1, M) + repmat (n * (0:M - 1), numel (grid.pattern_j), 1);
  J = sparse (repmat (grid.pattern_i, 1, M), at, values, n, n * M);
end

function Jp = parameter_jacobian (grid, X, a, b)
  K = grid.K;
  M = size (X, 2);
  U = X(1:K, :);
  % The boundary values a and b / a enter the first and last point.
  ends = zeros (K, 1);
  ends([1, K]) = 1;
  ends = repmat (ends, 1, M);
  da = [ones(K, M) + grid.c1 * ends; (-grid.c2 * b / a ^ 2) * ends];
  db = [-U; U + (grid.c2 / a) * ends];
  Jp = reshape ([da; db], 2 * K, 2, M);
end
