function files = colljac_example_plots (result, folder, name, label)
% files = colljac_example_plots (result, folder, name, label)
%
% Two PNG pictures of a colljac_continue result in folder (made if
% missing), for the family `label`:
%   <name>_branch.png       the free parameter against the cycle's
%                           amplitude (max - min of the first coordinate
%                           over the mesh) and its period, stable cycles
%                           filled, unstable ones open, the located
%                           bifurcations marked and named;
%   <name>_multipliers.png  the nontrivial Floquet multipliers of every
%                           cycle in the complex plane around the unit
%                           circle, stable and unstable cycles apart, and
%                           those of the bifurcation points marked.
% Returns the two file names. Draws without a display: in GNU Octave with
% gnuplot's cairo PNG terminal when no other toolkit can render off screen.

  if (~exist (folder, 'dir'))
    mkdir (folder);
  end
  device = colljac_headless ();
  files = {};
  prob = result.prob;
  n = prob.n;
  X = result.points(1:n:prob.G, :);
  amplitude = max (X, [], 1) - min (X, [], 1);
  stable = result.stable;
  blue = [0.2, 0.4, 0.8];
  red = [0.85, 0.2, 0.1];

  h = figure ('visible', 'off', 'position', [100, 100, 900, 700]);
  subplot (2, 1, 1);
  hold on;
  plot (result.p, amplitude, '-', 'color', [0.6, 0.6, 0.6]);
  plot (result.p(stable), amplitude(stable), 'o', 'color', blue, 'markerfacecolor', blue, ...
        'markersize', 4);
  plot (result.p(~stable), amplitude(~stable), 'o', 'color', red, 'markersize', 4);
  for e = result.events
    Xe = e.u(1:n:prob.G);
    plot (e.p, max (Xe) - min (Xe), 'kp', 'markersize', 9, 'markerfacecolor', 'k');
    text (e.p, max (Xe) - min (Xe), sprintf ('  %s, p = %.8g', e.kind, e.p));
  end
  ylabel ('amplitude of x_1');
  title ([label ' (filled: stable, open: unstable)']);
  subplot (2, 1, 2);
  hold on;
  plot (result.p, result.T, '-', 'color', [0.6, 0.6, 0.6]);
  plot (result.p(stable), result.T(stable), 'o', 'color', blue, 'markerfacecolor', blue, ...
        'markersize', 4);
  plot (result.p(~stable), result.T(~stable), 'o', 'color', red, 'markersize', 4);
  for e = result.events
    plot (e.p, e.T, 'kp', 'markersize', 9, 'markerfacecolor', 'k');
  end
  xlabel ('free parameter');
  ylabel ('period');
  files{end + 1} = save_png (h, device, folder, [name '_branch.png']);

  clf (h);
  hold on;
  angle = linspace (0, 2 * pi, 400);
  plot (cos (angle), sin (angle), 'k-');
  for k = 1:numel (result.p)
    mu = result.multipliers(:, k);
    [ignored, trivial] = min (abs (mu - 1));
    mu(trivial) = [];
    colour = blue;
    if (~stable(k))
      colour = red;
    end
    plot (real (mu), imag (mu), 'x', 'color', colour, 'markersize', 5);
  end
  for e = result.events
    plot (real (e.multipliers), imag (e.multipliers), 'ko', 'markersize', 9, 'linewidth', 1.5);
  end
  axis equal;
  limit = max (1.3, min (3, 1.1 * max (abs (result.multipliers(:)))));
  axis ([-limit, limit, -limit, limit]);
  xlabel ('Re \mu');
  ylabel ('Im \mu');
  title ([label ': multipliers (blue stable, red unstable, o bifurcation)']);
  files{end + 1} = save_png (h, device, folder, [name '_multipliers.png']);
  close (h);
end

function file = save_png (h, device, folder, name)
  file = fullfile (folder, name);
  print (h, device, '-r100', file);
end
