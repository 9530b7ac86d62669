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
addpath (fullfile (root, 'bench', 'octave'));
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
  system = bench_batch_system (n);
  for name = {'cyclemat', 'foldmat', 'torusmat'}
    name = name{1};
    [args, record, mesh] = bench_batch_inputs (name, system, n, N, m);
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
      hosts = @() bench_batch_host_calls (system, Xc, [], 'cyclemat');
    elseif (strcmp (name, 'foldmat'))
      Xm = rand (n, record.mesh_intervals * (m + 1));
      hosts = @() bench_batch_host_calls (system, Xc, Xm, 'foldmat');
    else
      hosts = @() bench_batch_host_calls (system, Xc, [], 'torusmat');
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
