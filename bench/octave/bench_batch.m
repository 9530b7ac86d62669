% Per-point against batched host calls: cyclemat, foldmat and torusmat
% called with their host functions once per collocation point (the
% default) and once per call (option batch), with vectorised handles; and
% cyclemat's matrix built the way a user would without the plug-ins: the
% vectorised handles called once on every collocation point and the whole
% matrix assembled by one sparse (i, j, v), without a loop over points or
% intervals. Prints a Markdown table, milliseconds per call (best of a few).
%
%   octave-cli --no-gui --norc --no-history bench/octave/bench_batch.m
%
% (from the project root; COLLJAC_OCTAVE_MEX names the folder of the .mex
% files, default build/octave/mex). COLLJAC_OCTAVE_BENCH_SIZES='2 640 4; 3 80 4'
% picks the sizes (n N m).
1;

function system = test_system (n)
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

function [args, record, mesh] = inputs (name, system, n, N, m)
  if (strcmp (name, 'torusmat'))
    N = max (1, floor (N / 2));    % the mesh is laid out twice
  end
  widths = (1 + 0.5 * sin (2 * pi * ((0:N - 1)' + 0.5) / N)) / N;
  [record, mesh] = colljac_mesh (n, N, m, 'widths', widths, 'active_params', 1, 'stored_period', 2 * pi, ...
                                 'sparse', false);   % the vectorised assembly reshapes D
  G = mesh.G;
  L = G + mesh.R + 2;
  wave = @(count, scale, offset) offset + scale * sin (0.37 * (0:count - 1)' + 1);
  record.ref_derivative = wave (G, 0.8, 0.1);
  record.fold_border_row = wave (L, 0.2, 0.7);
  record.fold_border_column = wave (L, 0.9, 0.1);
  record.torus_border_column = wave (L, 0.3, 0.8);
  record.torus_border_column2 = wave (L, 0.6, 0.9);
  record.torus_border_row = wave (L, 0.1, 0.6);
  record.torus_border_row2 = wave (L, 0.8, 0.5);
  P = mesh.P;
  state = 1.5 * cos (2 * pi * (0:P - 1) / (P - 1) + 0.7 * (0:n - 1)');
  state = state(:);
  params = [1; 0];
  T = 6.6;
  if (strcmp (name, 'torusmat'))
    args = {system.f, state, [], T, 0.3, [], [], record, {1, 0}, system.jac};
  elseif (strcmp (name, 'foldmat'))
    args = {system.f, state, params, T, [], [], record, {1, 0}, system.jac};
  else
    args = {system.f, state, params, T, [], [], record, {1, 0}, system.jac, [], system.pjac};
  end
end

% The host calls one batched call makes: at the collocation points Xc
% (and foldmat's mesh points Xm).
function host_calls (system, Xc, Xm, name)
  if (strcmp (name, 'foldmat'))
    feval (system.f, 0, Xm, 1, 0);
  end
  if (~strcmp (name, 'torusmat'))
    feval (system.f, 0, Xc, 1, 0);
  end
  cjac (system.f, system.jac, Xc, {1, 0}, 1);
  if (strcmp (name, 'cyclemat'))
    cjacp (system.f, system.pjac, Xc, {1, 0}, 1);
  end
end

function t = best_of (count, action)
  t = inf;
  for k = 1:count
    started = tic;
    action ();
    t = min (t, toc (started));
  end
end

% cyclemat's matrix (one active parameter) without the plug-ins: every
% host value in one vectorised call, every entry in one sparse (i, j, v).
function S = cyclemat_vectorised (args)
  f = args{1}; state = args{2}; params = args{3}; T = args{4}; record = args{7};
  jac = args{9}; pjac = args{11};
  n = record.dim; N = record.mesh_intervals; m = record.colloc_points;
  G = record.coord_count; R = G - n; mn = m * n;
  L = record.basis_values;                                     % (m+1) x m
  X = reshape (state(1:G), n, []);                             % n x P
  owned = (0:N - 1) * m + (1:m + 1)';                           % (m+1) x N
  Xi = reshape (permute (reshape (X(:, owned), n, m + 1, N), [1 3 2]), n * N, m + 1);
  Xc = reshape (permute (reshape (Xi * L, n, N, m), [1 3 2]), n, m * N);
  F = f (0, Xc, params(1), params(2));                         % n x mN
  J = jac (0, Xc, params(1), params(2));                       % n x n x mN
  Jp = pjac (0, Xc, params(1), params(2));                     % n x K x mN
  % Interval blocks, indexed (l, c, k, j, i).
  D = reshape (record.basis_derivatives, n, m, n, m + 1);
  h = reshape (record.interval_widths, 1, 1, 1, 1, N);
  W = reshape (L', 1, m, 1, m + 1);
  Ji = permute (reshape (J, n, n, m, N), [1 3 2 5 4]);
  V = D ./ h - (W .* Ji) * T;
  rows = (0:n - 1)' + (0:m - 1) * n + reshape ((0:N - 1) * mn, 1, 1, 1, 1, N);
  columns = reshape (0:n - 1, 1, 1, n) + reshape ((0:m) * n, 1, 1, 1, m + 1) + reshape ((0:N - 1) * mn, 1, 1, 1, 1, N);
  rows = rows + zeros (size (V));
  columns = columns + zeros (size (V));
  % Boundary rows, phase row, period and parameter columns.
  k = (0:n - 1)';
  q = (0:(m + 1) * n - 1)';
  phase_columns = q + (0:N - 1) * mn;
  phase = record.ref_derivative(phase_columns + 1) .* record.phase_weights(:) .* record.interval_widths(:)';
  a = record.active_params(1);
  parameter = -T * Jp(:, a, :);
  phase_rows = G * ones (numel (phase_columns), 1);
  I = [rows(:); R + k; R + k; phase_rows; (0:R - 1)'; (0:R - 1)'];
  C = [columns(:); k; R + k; phase_columns(:); G * ones(R, 1); (G + 1) * ones(R, 1)];
  values = [V(:); ones(n, 1); -ones(n, 1); phase(:); -F(:); parameter(:)];
  S = sparse (I + 1, C + 1, values, G + 1, G + 2);
end

here = fileparts (mfilename ('fullpath'));
root = fileparts (fileparts (here));
addpath (fullfile (root, 'octave', 'inst'));
mex_dir = getenv ('COLLJAC_OCTAVE_MEX');
if (isempty (mex_dir))
  mex_dir = fullfile (root, 'build', 'octave', 'mex');
end
addpath (mex_dir);

sizes = [2 640 4; 3 80 4; 10 100 4; 50 100 4];
if (~isempty (getenv ('COLLJAC_OCTAVE_BENCH_SIZES')))
  sizes = str2num (getenv ('COLLJAC_OCTAVE_BENCH_SIZES'));
end
per_point = struct ('batch', false);
batched = struct ('batch', true);

fprintf ('| n x N x m | plug-in | per point, ms | batched, ms | per point / batched | host calls in batched | vectorised sparse (i, j, v), ms | sparse / batched |\n');
fprintf ('|---|---|--:|--:|--:|--:|--:|--:|\n');
for s = 1:size (sizes, 1)
  n = sizes(s, 1); N = sizes(s, 2); m = sizes(s, 3);
  system = test_system (n);
  for name = {'cyclemat', 'foldmat', 'torusmat'}
    name = name{1};
    [args, record, mesh] = inputs (name, system, n, N, m);
    plugin = str2func (name);
    A = plugin (args{:}, per_point);
    B = plugin (args{:}, batched);
    if (max (max (abs (A - B))) > 1e-12 * max (1, max (max (abs (A)))))
      error ('bench_batch: %s: per-point and batched matrices differ', name);
    end
    repeats = 3;
    t_point = best_of (repeats, @() plugin (args{:}, per_point));
    t_batch = best_of (5 * repeats, @() plugin (args{:}, batched));
    % The host calls of one batched call, made as the plug-in makes them.
    Xc = rand (n, (1 + strcmp (name, 'torusmat')) * record.mesh_intervals * m);
    if (strcmp (name, 'cyclemat'))
      hosts = @() host_calls (system, Xc, [], 'cyclemat');
    elseif (strcmp (name, 'foldmat'))
      Xm = rand (n, record.mesh_intervals * (m + 1));
      hosts = @() host_calls (system, Xc, Xm, 'foldmat');
    else
      hosts = @() host_calls (system, Xc, [], 'torusmat');
    end
    t_hosts = best_of (5 * repeats, hosts);
    vectorised = '–';
    ratio = '–';
    if (strcmp (name, 'cyclemat'))
      V = cyclemat_vectorised (args);
      if (max (max (abs (V - A))) > 1e-9 * max (1, max (max (abs (A)))))
        error ('bench_batch: the vectorised assembly differs from cyclemat');
      end
      t_vector = best_of (5 * repeats, @() cyclemat_vectorised (args));
      vectorised = sprintf ('%.2f', 1e3 * t_vector);
      ratio = sprintf ('%.1f', t_vector / t_batch);
    end
    fprintf ('| %dx%dx%d | %s | %.1f | %.3f | %.0f | %.0f %% | %s | %s |\n', n, record.mesh_intervals, m, name, ...
             1e3 * t_point, 1e3 * t_batch, t_point / t_batch, 100 * min (1, t_hosts / t_batch), vectorised, ratio);
  end
end
