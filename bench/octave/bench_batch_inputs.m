function [args, record, mesh] = bench_batch_inputs (name, system, n, N, m)
% [args, record, mesh] = bench_batch_inputs (name, system, n, N, m)
%
% The inputs of plug-in `name` for the batched benchmarks: a record with
% uneven widths and every border set, and a state on a closed curve.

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
