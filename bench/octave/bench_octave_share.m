% Octave's share of one batched cyclemat call: the call, the same host
% calls made alone (the user's functions), the difference (what the
% plug-in and Octave's handling of its arrays cost), per entry; and the
% same matrix built by a user's vectorised code, one sparse (i, j, v) from
% precomputed index vectors. Medians of repeated calls, in a Markdown table.
%
%   octave-cli --no-gui --norc --no-history bench/octave/bench_octave_share.m
%
% (from the project root; COLLJAC_OCTAVE_MEX names the folder of the .mex
% files, default build/octave/mex; COLLJAC_OCTAVE_BENCH_SIZES='2 640 4'
% picks the sizes (n N m); COLLJAC_OCTAVE_BENCH_REPEATS the calls per
% median, default 41.)
1;

function t = median_of (count, action)
  t = zeros (count, 1);
  for k = 1:count
    started = tic;
    action ();
    t(k) = toc (started);
  end
  t = median (t);
end

% The vectorised user's code split in two: what depends only on the mesh
% (index vectors, the constant part of the blocks), made once; and what a
% call must do, the host functions and one sparse (i, j, v).
function fixed = vectorised_setup (args)
  record = args{7};
  n = record.dim; N = record.mesh_intervals; m = record.colloc_points;
  G = record.coord_count; R = G - n; mn = m * n;
  fixed.n = n; fixed.N = N; fixed.m = m; fixed.G = G; fixed.R = R;
  fixed.L = record.basis_values;
  fixed.owned = (0:N - 1) * m + (1:m + 1)';
  D = reshape (record.basis_derivatives, n, m, n, m + 1);
  h = reshape (record.interval_widths, 1, 1, 1, 1, N);
  fixed.Dh = D ./ h;
  fixed.W = reshape (fixed.L', 1, m, 1, m + 1);
  block_rows = (0:n - 1)' + (0:m - 1) * n + reshape ((0:N - 1) * mn, 1, 1, 1, 1, N);
  block_columns = reshape (0:n - 1, 1, 1, n) + reshape ((0:m) * n, 1, 1, 1, m + 1) + reshape ((0:N - 1) * mn, 1, 1, 1, 1, N);
  block_size = [n, m, n, m + 1, N];
  block_rows = block_rows + zeros (block_size);
  block_columns = block_columns + zeros (block_size);
  k = (0:n - 1)';
  q = (0:(m + 1) * n - 1)';
  phase_columns = q + (0:N - 1) * mn;
  fixed.phase = record.ref_derivative(phase_columns + 1) .* record.phase_weights(:) .* record.interval_widths(:)';
  phase_rows = G * ones (numel (phase_columns), 1);
  fixed.I = [block_rows(:); R + k; R + k; phase_rows; (0:R - 1)'; (0:R - 1)'] + 1;
  fixed.C = [block_columns(:); k; R + k; phase_columns(:); G * ones(R, 1); (G + 1) * ones(R, 1)] + 1;
  fixed.a = record.active_params(1);
end

function S = vectorised_call (fixed, args)
  f = args{1}; state = args{2}; params = args{3}; T = args{4}; jac = args{9}; pjac = args{11};
  n = fixed.n; N = fixed.N; m = fixed.m; G = fixed.G; R = fixed.R;
  X = reshape (state(1:G), n, []);
  Xi = reshape (permute (reshape (X(:, fixed.owned), n, m + 1, N), [1 3 2]), n * N, m + 1);
  Xc = reshape (permute (reshape (Xi * fixed.L, n, N, m), [1 3 2]), n, m * N);
  F = f (0, Xc, params(1), params(2));
  J = jac (0, Xc, params(1), params(2));
  Jp = pjac (0, Xc, params(1), params(2));
  Ji = permute (reshape (J, n, n, m, N), [1 3 2 5 4]);
  V = fixed.Dh - (fixed.W .* Ji) * T;
  parameter = -T * Jp(:, fixed.a, :);
  values = [V(:); ones(n, 1); -ones(n, 1); fixed.phase(:); -F(:); parameter(:)];
  S = sparse (fixed.I, fixed.C, values, G + 1, G + 2);
end


% The user's three handles called directly, as the vectorised code calls
% them (the host calls above go through feval, cjac and cjacp).
function handles_alone (system, Xc)
  system.f (0, Xc, 1, 0);
  system.jac (0, Xc, 1, 0);
  system.pjac (0, Xc, 1, 0);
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

sizes = [2 640 4; 2 100 4; 10 100 4; 50 100 4; 50 200 4];
if (~isempty (getenv ('COLLJAC_OCTAVE_BENCH_SIZES')))
  sizes = str2num (getenv ('COLLJAC_OCTAVE_BENCH_SIZES'));
end
repeats = 41;
if (~isempty (getenv ('COLLJAC_OCTAVE_BENCH_REPEATS')))
  repeats = str2double (getenv ('COLLJAC_OCTAVE_BENCH_REPEATS'));
end
batched = struct ('batch', true);

fprintf ('| n x N x m | entries | batched call, ms | host calls, ms | plug-in part, ms | plug-in part, ns per entry | the handles alone, ms | vectorised sparse (i, j, v), ms | vectorised / batched |\n');
fprintf ('|---|--:|--:|--:|--:|--:|--:|--:|--:|\n');
for s = 1:size (sizes, 1)
  n = sizes(s, 1); N = sizes(s, 2); m = sizes(s, 3);
  system = bench_batch_system (n);
  [args, record] = bench_batch_inputs ('cyclemat', system, n, N, m);
  A = cyclemat (args{:}, batched);
  fixed = vectorised_setup (args);
  V = vectorised_call (fixed, args);
  if (max (max (abs (V - A))) > 1e-9 * max (1, max (max (abs (A)))))
    error ('bench_octave_share: the vectorised assembly differs from cyclemat');
  end
  Xc = rand (n, record.mesh_intervals * m);
  t_batch = median_of (repeats, @() cyclemat (args{:}, batched));
  t_hosts = median_of (repeats, @() bench_batch_host_calls (system, Xc, [], 'cyclemat'));
  t_vector = median_of (repeats, @() vectorised_call (fixed, args));
  t_handles = median_of (repeats, @() handles_alone (system, Xc));
  own = t_batch - t_hosts;
  fprintf ('| %dx%dx%d | %d | %.3f | %.3f | %.3f | %.1f | %.3f | %.3f | %.1f |\n', n, N, m, nnz (A), 1e3 * t_batch, ...
           1e3 * t_hosts, 1e3 * own, 1e9 * own / nnz (A), 1e3 * t_handles, 1e3 * t_vector, t_vector / t_batch);
end
