function matrices = bautin_small_matrices (result)
% The seven plug-ins' matrices for the fold cycle of the Bautin example's result,
% resampled on a small mesh (N = 3 intervals, m = 2), for their sparsity
% patterns. Bordering vectors are all ones, so that their rows and columns
% show in full; torusmat takes kappa = cos(1), branchmat_full parameter b2
% as the branch parameter. Returns a cell array {name, matrix; ...}.

  sys = result.sys;
  n = 2;  N = 3;  m = 2;
  [record, mesh] = colljac_mesh (n, N, m, 'active_params', 1, 'branch_params', 2);
  G = mesh.G;  R = mesh.R;
  fold = result.fold;
  radius = fold.radius;
  X = radius * [cos(2 * pi * mesh.t'); sin(2 * pi * mesh.t')];
  x = X(:);
  T = fold.period;
  b1 = fold.b1;
  params = [b1; result.b2];
  plist = {b1, result.b2};
  derivative = T * sys.f (0, X, b1, result.b2);
  record.ref_derivative = derivative(:);
  record.flip_border_ref = derivative(:);
  fields = {'flip_border_column', G; 'branch_border_column', G + 1;
            'branch_border_row', G + 2; 'branch_border_row2', G + 2;
            'fold_border_row', G + 1; 'fold_border_column', G + 1;
            'torus_border_column', G + R; 'torus_border_column2', G + R;
            'torus_border_row', G + R; 'torus_border_row2', G + R};
  for k = 1:size (fields, 1)
    record.(fields{k, 1}) = ones (fields{k, 2}, 1);
  end
  branch_record = record;
  branch_record.branch_border_column = ones (G, 1);
  branch_record.branch_border_row = ones (G, 1);

  common = {sys.f, x, params, T, [], [], record, plist, sys.jac, [], sys.pjac};
  matrices = {
    'cyclemat',       cyclemat(common{:});
    'cyclemat_wide',  cyclemat_wide(common{:});
    'foldmat',        foldmat(common{1:9});
    'flipmat',        flipmat(common{1:9});
    'torusmat',       torusmat(sys.f, x, params, T, cos (1), [], [], record, plist, sys.jac);
    'branchmat',      branchmat(sys.f, x, params, T, [], [], branch_record, plist, sys.jac);
    'branchmat_full', branchmat_full(common{:})};
end
