function files = bautin_plots (result, folder)
% files = bautin_plots (result, folder)
%
% PNG pictures of the Bautin example's result (examples/bautin_continuation.m:
% the branch of cycles, its fold and the fold curve) in `folder` (made if
% missing):
%   bautin_cycles.png    the cycles in the (x1, x2) plane, the fold cycle
%                        drawn thick;
%   bautin_branch.png    b1 against the cycle radius, with the analytic
%                        curve b1 = r^4 - b2 r^2 and the fold marked;
%   bautin_fold_curve.png  the computed fold curve in (b1, b2) beside the
%                        parabola b1 = -b2^2/4;
%   sparsity_<plug-in>.png  the pattern of each plug-in's matrix for the
%                        fold cycle on a small mesh (n = 2, N = 3, m = 2).
% Returns the file names. Works without a display: it draws with gnuplot's
% cairo PNG terminal when no other toolkit can render off screen.

  if (~isfolder (folder))
    mkdir (folder);
  end
  [device, restore] = headless_graphics ();
  cleanup = onCleanup (restore);
  files = {};

  G = result.mesh.G;
  P = result.mesh.P;
  h = figure ('visible', 'off');
  hold on;
  count = size (result.branch, 2);
  every = max (1, round (count / 12));
  for k = 1:every:count
    X = reshape (result.branch(1:G, k), 2, P);
    plot (X(1, :), X(2, :), 'color', [0.3 0.5 0.8]);
  end
  X = reshape (result.fold.u(1:G), 2, P);
  plot (X(1, :), X(2, :), 'color', [0.85 0.2 0.1], 'linewidth', 2.5);
  states = result.branch(1:G, :);
  limit = 1.1 * max (abs (states(:)));
  axis ([-limit, limit, -limit, limit]);
  axis ('square');
  xlabel ('x_1');  ylabel ('x_2');
  title (sprintf ('Cycles for b_2 = %g; the fold cycle in red', result.b2));
  files{end + 1} = save_png (h, device, folder, 'bautin_cycles.png');

  clf (h);
  hold on;
  r = linspace (0, max (result.radii) * 1.02, 200);
  plot (r .^ 4 - result.b2 * r .^ 2, r, 'k--');
  plot (result.branch(end, :), result.radii, 'o-', 'color', [0.3 0.5 0.8], ...
        'markersize', 4);
  plot (result.fold.b1, result.fold.radius, 'p', 'color', [0.85 0.2 0.1], ...
        'markersize', 10, 'markerfacecolor', [0.85 0.2 0.1]);
  ylim ([0, 1.5 * max(result.radii)]);
  xlabel ('b_1');  ylabel ('radius');
  legend ({'analytic b_1 = r^4 - b_2 r^2', 'computed cycles', ...
           sprintf('fold (b_1 = %.6f, r = %.6f)', result.fold.b1, result.fold.radius)}, ...
          'location', 'northeast');
  title ('Cycle radius along the branch');
  files{end + 1} = save_png (h, device, folder, 'bautin_branch.png');

  clf (h);
  hold on;
  b2 = linspace (0, 2.1, 300);
  plot (-b2 .^ 2 / 4, b2, '-', 'color', [0.6 0.6 0.6], 'linewidth', 3);
  plot (result.curve.p(1, :), result.curve.p(2, :), 'o', 'color', [0.85 0.2 0.1], 'markersize', 5, ...
        'markerfacecolor', [0.85 0.2 0.1]);
  plot (result.fold.b1, result.b2, 'p', 'color', [0.1 0.3 0.6], 'markersize', 12, ...
        'markerfacecolor', [0.1 0.3 0.6]);
  hold off;
  xlabel ('b_1');
  ylabel ('b_2');
  legend ({'analytic b_1 = -b_2^2/4', 'computed fold points (foldmat curve)', ...
           'fold of the one-parameter run'}, 'location', 'northeast');
  title ('Fold of cycles of the Bautin normal form in (b_1, b_2)');
  files{end + 1} = save_png (h, device, folder, 'bautin_fold_curve.png');

  matrices = bautin_small_matrices (result);
  for k = 1:size (matrices, 1)
    [name, M] = matrices{k, :};
    clf (h);
    [rows_of, columns_of] = find (M);
    plot (columns_of, rows_of, 's', 'markersize', 3, 'color', [0.1 0.3 0.6], ...
          'markerfacecolor', [0.1 0.3 0.6]);
    axis ([0.5, size(M, 2) + 0.5, 0.5, size(M, 1) + 0.5]);
    axis ('ij');
    set (gca (), 'xaxislocation', 'top');
    title (sprintf ('%s: %d x %d, %d nonzeros (n = 2, N = 3, m = 2)', name, ...
                    size (M, 1), size (M, 2), numel (rows_of)), 'interpreter', 'none');
    files{end + 1} = save_png (h, device, folder, ['sparsity_' name '.png']);
  end
  close (h);
end

function file = save_png (h, device, folder, name)
  file = fullfile (folder, name);
  print (h, device, '-r100', file);
end

% The print device for PNG and, in Octave, a toolkit that renders without a
% display (MATLAB prints invisible figures as they are); returns a function
% that restores the warning state.
function [device, restore] = headless_graphics ()
  state = warning ('query');
  restore = @() warning (state);
  device = colljac_headless ();
end
