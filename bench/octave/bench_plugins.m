## Times each Octave plug-in per call against the host calls it makes, with
## the cost of one host call measured in the same run, and cyclemat's matrix
## assembled in vectorised Octave from triplets with sparse (i, j, v) on the
## same host-function values. Prints Markdown tables.
##
##   octave-cli bench/octave/bench_plugins.m      (from the project root;
##   COLLJAC_OCTAVE_MEX names the folder of the .mex files, default
##   build-octave/octave/mex; COLLJAC_OCTAVE_BENCH_SIZES="2 20 4; 10 20 4"
##   picks the sizes)
1;

## Seconds per call of one host function, called as the plug-ins call it,
## less the cost of the loop around it.
function t = host_call_cost (name, f, A, B, x)
  jac = @(t, x, p1, p2) A;
  pjac = @(t, x, p1, p2) B;
  plist = {0.3, -0.2};
  count = 200;
  tic;
  for k = 1:count
  endfor
  empty = toc;
  tic;
  switch (name)
    case "feval"
      for k = 1:count
        y = feval (f, 0, x, 0.3, -0.2);
      endfor
    case "cjac"
      for k = 1:count
        y = cjac (f, jac, x, plist, 1);
      endfor
    case "cjacp"
      for k = 1:count
        y = cjacp (f, pjac, x, plist, 1);
      endfor
    case "cjacbr"
      for k = 1:count
        y = cjacbr (f, pjac, x, plist, 1, 2);
      endfor
  endswitch
  t = (toc - empty) / count;
endfunction

## The plug-in's own share, unless it is lost in the host calls' noise.
function text = own_text (own, call, entries)
  if (own < 0.1 * call)
    text = "below the noise | –";
  else
    text = sprintf ("%.3f | %.0f", 1e3 * own, 1e9 * own / entries);
  endif
endfunction

function v = wave (count, scale, offset)
  v = offset + scale * sin (0.37 * (0:count - 1)' + 1);
endfunction

## The linear system x' = A x + B p of the C++ benchmark, dense A.
function [A, B] = linear_system (n)
  [k, l] = meshgrid (0:n - 1, 0:n - 1);
  A = 0.25 * sin (1 + l + 2 * k) / sqrt (n) - eye (n);
  B = 0.5 + cos ((0:n - 1)' + 3 * (0:1));
endfunction

function [args, record] = plugin_inputs (name, n, N, m, A, B)
  if (strcmp (name, "torusmat"))
    N = max (1, floor (N / 2));    # the mesh is laid out twice
  endif
  widths = (1 + 0.5 * sin (2 * pi * ((0:N - 1)' + 0.5) / N)) / N;
  active = 1;
  if (strcmp (name, "cyclemat_wide"))
    active = [1; 2];
  endif
  [record, mesh] = colljac_mesh (n, N, m, "widths", widths, "active_params", active,
                                 "stored_period", 2 * pi, "branch_params", 2);
  G = mesh.G;
  R = mesh.R;
  L = G + R + 2;
  record.ref_derivative = wave (G, 0.8, 0.1);
  record.flip_border_column = wave (L, 0.3, 0.5);
  record.flip_border_ref = wave (L, 0.6, 0.2);
  record.branch_border_column = wave (L, 0.4, 0.6);
  record.branch_border_row = wave (L, 0.5, 0.3);
  record.branch_border_row2 = wave (L, 0.7, 0.4);
  record.fold_border_row = wave (L, 0.2, 0.7);
  record.fold_border_column = wave (L, 0.9, 0.1);
  record.torus_border_column = wave (L, 0.3, 0.8);
  record.torus_border_column2 = wave (L, 0.6, 0.9);
  record.torus_border_row = wave (L, 0.1, 0.6);
  record.torus_border_row2 = wave (L, 0.8, 0.5);
  P = mesh.P;
  state = cos (2 * pi * (0:P - 1) / (P - 1) + 0.7 * (0:n - 1)');   # n x P
  state = state(:);
  f = @(t, x, p1, p2) A * x + B * [p1; p2];
  jac = @(t, x, p1, p2) A;
  pjac = @(t, x, p1, p2) B;
  params = [0.3; -0.2];
  if (strcmp (name, "torusmat"))
    args = {f, state, [], 2 * pi, 0.3, [], [], record, {0.3, -0.2}, jac};
  else
    args = {f, state, params, 2 * pi, [], [], record, {0.3, -0.2}, jac, [], pjac};
  endif
endfunction

## Host calls per plug-in call, by function: [feval, cjac, cjacp, cjacbr].
function counts = host_calls (name, N, m)
  points = N * m;
  switch (name)
    case {"cyclemat", "cyclemat_wide"}
      counts = [points, points, points, 0];
    case "foldmat"
      counts = [N * (m + 1) + points, points, 0, 0];
    case {"flipmat", "branchmat"}
      counts = [0, points, 0, 0];
    case "torusmat"
      counts = [0, 2 * max(1, floor(N / 2)) * m, 0, 0];
    case "branchmat_full"
      counts = [points, points, 0, points];
  endswitch
endfunction

## cyclemat's matrix (one active parameter) from triplets: the host
## functions at every collocation point, then sparse (i, j, v).
function [S, t_sparse] = cyclemat_by_triplets (args)
  [f, state, params, T, record, plist, jac, pjac] = deal (args{[1 2 3 4 7 8 9 11]});
  n = record.dim; N = record.mesh_intervals; m = record.colloc_points;
  G = record.coord_count; R = G - n; mn = m * n;
  L = record.basis_values;                      # (m+1) x m
  D = reshape (record.basis_derivatives, [n, m, n, m + 1]);   # (l, c, k, j)
  h = reshape (record.interval_widths, [1, 1, 1, 1, N]);
  X = reshape (state(1:G), n, []);              # n x P
  active = record.active_params;
  Jall = zeros (n, n, m, N);
  F = zeros (n, m, N);
  Fp = zeros (n, m, N);
  for i = 1:N
    Xi = X(:, (i - 1) * m + (1:m + 1));         # the interval's mesh points
    for c = 1:m
      x = Xi * L(:, c);
      F(:, c, i) = feval (f, 0, x, params(1), params(2));
      Jall(:, :, c, i) = cjac (f, jac, x, plist, active);
      Fp(:, c, i) = cjacp (f, pjac, x, plist, active);
    endfor
  endfor
  start = tic;
  # Blocks: (l, c, k, j, i) = D(r, q) / h_i - (L_j(tau_c) J_c(l, k)) T.
  Jp = permute (Jall, [1 3 2 5 4]);             # (l, c, k, 1, i)
  W = reshape (L.', [1, m, 1, m + 1]);          # (1, c, 1, j)
  V = D ./ h - (W .* Jp) * T;
  [l, c, k, j, i] = ndgrid (0:n - 1, 0:m - 1, 0:n - 1, 0:m, 0:N - 1);
  rows = i * mn + c * n + l;
  cols = i * mn + j * n + k;
  keep = V != 0;
  rows = rows(keep); cols = cols(keep); V = V(keep);
  # Boundary rows, the phase row (duplicates summed), period and parameter.
  b = (0:n - 1)';
  phase_cols = (0:N - 1) * mn + (0:(m + 1) * n - 1)';
  phase_vals = (record.interval_widths.' .* record.ref_derivative(phase_cols + 1)) .* record.phase_weights;
  period = -F(:);
  param = Fp(:) * (-T);
  t = (0:R - 1)';
  kp = period != 0; kq = param != 0;
  I = [rows(:); R + b; R + b; G * ones(numel (phase_cols), 1); t(kp); t(kq)];
  J = [cols(:); b; R + b; phase_cols(:); G * ones(nnz (kp), 1); (G + 1) * ones(nnz (kq), 1)];
  Vv = [V(:); ones(n, 1); -ones(n, 1); phase_vals(:); period(kp); param(kq)];
  S = sparse (I + 1, J + 1, Vv, G + 1, G + 2);
  t_sparse = toc (start);
endfunction

more off;
page_screen_output (false);
root = fileparts (fileparts (fileparts (mfilename ("fullpath"))));
mexdir = getenv ("COLLJAC_OCTAVE_MEX");
if (isempty (mexdir))
  mexdir = fullfile (root, "build-octave", "octave", "mex");
endif
addpath (fullfile (root, "octave", "inst"));
addpath (mexdir);
rounds = 5;
plugins = {"cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", "branchmat", "branchmat_full"};
sizes = [2 100 4; 10 100 4; 10 1000 4; 50 200 4];
# COLLJAC_OCTAVE_BENCH_SIZES="n N m; n N m" runs other sizes.
if (! isempty (getenv ("COLLJAC_OCTAVE_BENCH_SIZES")))
  sizes = str2num (getenv ("COLLJAC_OCTAVE_BENCH_SIZES"));
endif
names = {"feval", "cjac", "cjacp", "cjacbr"};

printf ("Octave %s, plug-ins from %s; medians of %d rounds.\n\n", version (), mexdir, rounds);
printf ("### Octave: plug-in calls against their host calls\n\n");
printf ("| plug-in | n×N×m | entries | ms/call | host calls | µs/host call | host share | plug-in's own ms | own ns/entry |\n");
printf ("|---|---|--:|--:|--:|--:|--:|--:|--:|\n");
triplet_rows = {};
for s = 1:rows (sizes)
  n = sizes(s, 1); N = sizes(s, 2); m = sizes(s, 3);
  [A, B] = linear_system (n);
  for p = 1:numel (plugins)
    name = plugins{p};
    [args, record] = plugin_inputs (name, n, N, m, A, B);
    plugin = str2func (name);
    S = plugin (args{:});          # warm-up: the output's memory is resident
    # Round by round, the call and then its host calls made alone, so that
    # each share compares times taken moments apart.
    counts = host_calls (name, N, m);
    t_call = host = t_trip = t_sparse = zeros (rounds, 1);
    for r = 1:rounds
      tic;
      S = plugin (args{:});
      t_call(r) = toc;
      for q = find (counts)
        host(r) += counts(q) * host_call_cost (names{q}, args{1}, A, B, args{2}(1:n));
      endfor
      if (strcmp (name, "cyclemat"))
        tic;
        [T, t_sparse(r)] = cyclemat_by_triplets (args);
        t_trip(r) = toc;
      endif
    endfor
    own = median (t_call - host);
    printf ("| %s | %dx%dx%d | %d | %.3f | %d | %.1f | %.0f %% | %s |\n", name, n, N, m, nnz (S),
            1e3 * median (t_call), sum (counts), 1e6 * median (host) / sum (counts),
            100 * median (host ./ t_call), own_text (own, median (t_call), nnz (S)));
    if (strcmp (name, "cyclemat"))
      if (isequal (size (T), size (S)) && nnz (T) == nnz (S) && all (all (T == S)))
        agreement = "identical";
      else
        agreement = sprintf ("max |difference| %.3g", full (max (max (abs (T - S)))));
      endif
      if (own < 0.1 * median (t_call))
        versus_own = "–";
      else
        versus_own = sprintf ("%.1f", median (t_sparse) / own);
      endif
      triplet_rows{end + 1} = sprintf ("| %dx%dx%d | %d | %.3f | %.3f | %.2f | %.3f | %s | %s |", n, N, m,
                                       nnz (S), 1e3 * median (t_call), 1e3 * median (t_trip),
                                       median (t_trip ./ t_call), 1e3 * median (t_sparse), versus_own,
                                       agreement);
    endif
  endfor
endfor

printf ("\n### Octave: cyclemat against sparse (i, j, v) on the same host-function values\n\n");
printf ("Both make the host calls at every collocation point; the vectorised code's triplet and sparse ()\n");
printf ("part is then set against the plug-in's own share (its call less its host calls).\n\n");
printf ("| n×N×m | entries | plug-in ms | vectorised Octave ms | ratio | of which triplets + sparse () ms | ÷ plug-in's own share | matrices |\n");
printf ("|---|--:|--:|--:|--:|--:|--:|---|\n");
printf ("%s\n", triplet_rows{:});
