% A two-parameter bifurcation diagram of cycles of the Lorenz-84 model.
%
%   octave-cli examples/lorenz84_diagram.m [output-folder]
%
% Lorenz's 1984 model of the atmospheric circulation, x' = -y^2 - z^2 -
% a x + a F, y' = x y - b x z - y + G, z' = b x y + x z - z, with a = 1/4,
% b = 4 and the forcings F and G free (examples/octave/lorenz84_system.m).
% The script
%   1. takes a stable cycle at (F, G) = (2, 1/2) from a simulation and
%      follows its family in F up to its period doubling;
%   2. follows the curve of period doublings (flip) in (F, G) both ways,
%      and on it finds its 1:2 resonance, where a second multiplier
%      reaches -1;
%   3. from a cycle near that point, follows the family in G down to its
%      torus (Neimark-Sacker) bifurcation, and the torus curve in (G, F)
%      both ways: one end is the 1:2 point of the flip curve, and on the
%      way to the other it passes the 1:3 and 1:4 resonances (kappa =
%      -1/2, 0) and ends where the cycle shrinks onto the equilibrium,
%      near a fold-Hopf point of the equilibrium ((F, G) about (1.68,
%      1.68)): there the critical pair's angle goes to 0, kappa to 1, and
%      the run reports a 1:1 event, which is that end, not a resonance of
%      a finite cycle, and is poorly located (its bracket about 0.17);
%   4. draws the diagram (lorenz84_diagram.png: the flip and torus curves
%      in the (F, G) plane with the codimension-two points marked) and the
%      torus curve's kappa = cos (angle of the critical pair) against F
%      (lorenz84_kappa.png).
% It checks itself and stops with an error when a check fails:
%   - the flip at G = 1/2 against the multipliers of the variational
%     equation integrated with ode45 (a multiplier -1 to 1e-7);
%   - the 1:2 point found on the flip curve and on the torus curve is the
%     same point to 1e-7, with two multipliers -1;
%   - at a torus point the pair has modulus 1 and the trivial multiplier
%     is 1, so the monodromy's determinant, exp (integral over the period
%     of div f) = exp (T (2 <x> - 2 - a)), is 1: the mean <x> of x over
%     the cycle is (2 + a) / 2 = 9/8 (checked to 1e-7 against the mean
%     from an ode45 integration over one period, at three points);
%   - the resonances have kappa = -1, -1/2, 0 to 1e-8.

if (~exist ('output_folder', 'var'))
  output_folder = '';
end
here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, 'octave'));
output_folder = colljac_example_setup ('lorenz84_diagram', output_folder);
started = tic ();
system = lorenz84_system ();
N = 30;
m = 4;
range = [0, 12; 0, 3];        % F, G
failures = {};

% 1. The family in F at G = 1/2 and its period doubling.
in_F = colljac_problem (system, [2; 0.5], 1, 3, N, m);
u = colljac_cycle_from_orbit (in_F, [1; 1; 0.5], 200);
family = colljac_continue (in_F, u, colljac_options ('Direction', 1, 'MaxStep', 0.3, ...
                                                     'Detect', {'flip'}, 'Events', 1, 'Beyond', 0));
flip = family.events(1);
variational = colljac_variational_multipliers (in_F, flip.u, 1e-12);
fprintf ('flip at G = 0.5: F = %.10f, T = %.10f; nearest multiplier of ode45''s to -1: %.2e away\n', ...
         flip.p, flip.T, min (abs (variational + 1)));
if (~(min (abs (variational + 1)) < 1e-7))
  failures{end + 1} = 'the variational equation has no multiplier -1 at the flip';
end

% 2. The flip curve in (F, G), both ways from there.
quiet = warning ('off', 'colljac:curve');
in_FG = colljac_problem (system, [flip.p; 0.5], [1, 2], 3, N, m);
flips = {};
for direction = [-1, 1]
  flips{end + 1} = colljac_continue (in_FG, flip, colljac_options ('Curve', 'flip', 'Direction', direction, ...
                                                                 'MaxStep', 0.3, 'Range', range));
end
flip_events = [flips{1}.events, flips{2}.events];
resonance_flip = flip_events(strcmp ({flip_events.kind}, 'resonance_1_2'));
if (numel (resonance_flip) ~= 1)
  error ('lorenz84_diagram: %d 1:2 points on the flip curve; one expected', numel (resonance_flip));
end
fprintf ('flip curve: %d points; 1:2 resonance at (F, G) = (%.8f, %.8f)\n', ...
         numel (flips{1}.T) + numel (flips{2}.T), resonance_flip.p);

% 3. A cycle above the 1:2 point: the flip curve's point nearest G = 1.75,
%    moved a few steps down in F, then the family in G down to its torus.
upper = flips{1};
if (max (flips{2}.p(2, :)) > max (upper.p(2, :)))
  upper = flips{2};
end
G = in_FG.G;
[ignored, k] = min (abs (upper.p(2, :) - 1.75));
y = upper.points(:, k);
near = colljac_problem (system, y(G + 2:G + 3), 1, 3, N, m);
moved = colljac_continue (near, y(1:G + 2), colljac_options ('Direction', -1, 'MaxStep', 0.05, ...
                                                             'MaxSteps', 4, 'Detect', {}));
F0 = moved.p(end);
G0 = y(G + 3);
in_G = colljac_problem (system, [F0; G0], 2, 3, N, m);
down = colljac_continue (in_G, [moved.points(1:G + 1, end); G0], ...
                         colljac_options ('Direction', -1, 'MaxStep', 0.05, 'Range', [0.5, 3], ...
                                          'Detect', {'torus'}, 'Events', 1, 'Beyond', 0));
torus = down.events(1);
fprintf ('torus at F = %.6f: G = %.10f, kappa = %.8f\n', F0, torus.p, torus.kappa);

in_GF = colljac_problem (system, [F0; torus.p], [2, 1], 3, N, m);
tori = {};
for direction = [-1, 1]
  tori{end + 1} = colljac_continue (in_GF, torus, colljac_options ('Curve', 'torus', 'Direction', direction, ...
                                                                 'MaxStep', 0.2, 'Range', range([2, 1], :)));
end
warning (quiet);
torus_events = [tori{1}.events, tori{2}.events];
fprintf ('torus curve: %d points\n', numel (tori{1}.T) + numel (tori{2}.T));
fprintf ('  %-14s %14s %14s %12s %12s\n', 'point', 'F', 'G', 'kappa', 'bracket');
for e = [flip_events, torus_events]
  kappa = NaN;
  if (~isempty (e.kappa))
    kappa = e.kappa;
  end
  % The torus curve's parameters are (G, F).
  FG = e.p;
  if (any (strcmp (e.kind, {torus_events.kind})) && ~isempty (e.kappa))
    FG = e.p([2, 1]);
  end
  fprintf ('  %-14s %14.8f %14.8f %12.8f %12.2e\n', e.kind, FG, kappa, e.bracket);
end

% Checks on the torus curve.
wanted = {'resonance_1_2', -1; 'resonance_1_3', -0.5; 'resonance_1_4', 0};
for k = 1:size (wanted, 1)
  e = torus_events(strcmp ({torus_events.kind}, wanted{k, 1}));
  if (numel (e) ~= 1 || ~(abs (e.kappa - wanted{k, 2}) < 1e-8))
    failures{end + 1} = sprintf ('the torus curve''s %s is missing or off', wanted{k, 1});
  end
end
resonance_torus = torus_events(strcmp ({torus_events.kind}, 'resonance_1_2'));
if (numel (resonance_torus) == 1)
  gap = max (abs (resonance_torus.p([2, 1]) - resonance_flip.p));
  fprintf ('1:2 point of the flip curve against the torus curve''s: %.2e apart\n', gap);
  if (~(gap < 1e-7))
    failures{end + 1} = sprintf ('the two 1:2 points are %.3g apart', gap);
  end
end
curve = tori{1};
if (numel (tori{2}.T) > numel (curve.T))
  curve = tori{2};
end
inside = find (abs (curve.kappa) < 0.99);
picked = inside(unique (round (linspace (1, numel (inside), 3))));
worst = 0;
for k = picked
  point = curve.points(:, k);
  params = num2cell (point(G + [3, 2]).');
  T = point(G + 1);
  rhs = @(t, z) [system.f(t, z(1:3), params{:}); z(1)];
  [ignored, Z] = ode45 (rhs, [0, T / 2, T], [point(1:3); 0], odeset ('RelTol', 1e-12, 'AbsTol', 1e-13));
  worst = max (worst, abs (Z(end, 4) / T - 9 / 8));
end
fprintf ('torus curve: mean of x over the cycle (ode45) against 9/8: %.2e at its worst of %d points\n', ...
         worst, numel (picked));
if (~(worst < 1e-7))
  failures{end + 1} = sprintf ('the mean of x on the torus curve is %.3g from 9/8', worst);
end

% 4. The pictures.
device = colljac_headless ();
if (~exist (output_folder, 'dir'))
  mkdir (output_folder);
end
red = [0.85, 0.2, 0.1];
blue = [0.2, 0.4, 0.8];
h = figure ('visible', 'off', 'position', [100, 100, 800, 600]);
hold on;
for k = 1:2
  plot (flips{k}.p(1, :), flips{k}.p(2, :), '-', 'color', red, 'linewidth', 2);
  % Past kappa = -1 the torus test has a real pair of product 1: no torus.
  real_pair = tori{k}.kappa < -1;
  torus_part = tori{k}.p;
  torus_part(:, real_pair) = NaN;
  plot (torus_part(2, :), torus_part(1, :), '-', 'color', blue, 'linewidth', 2);
  saddle = tori{k}.p;
  saddle(:, ~real_pair) = NaN;
  plot (saddle(2, :), saddle(1, :), ':', 'color', blue);
end
plot (flip.p, 0.5, 'ko', 'markerfacecolor', 'w');
labels = struct ('resonance_1_1', '1:1', 'resonance_1_2', '1:2', 'resonance_1_3', '1:3', ...
                 'resonance_1_4', '1:4', 'fold_flip', 'fold-flip', 'flip_torus', 'flip-torus', ...
                 'fold_torus', 'fold-torus', 'torus_torus', 'torus-torus');
for e = torus_events
  plot (e.p(2), e.p(1), 'kp', 'markersize', 11, 'markerfacecolor', 'k');
  text (e.p(2), e.p(1), ['   ' labels.(e.kind)]);
end
for e = flip_events
  plot (e.p(1), e.p(2), 'kp', 'markersize', 11, 'markerfacecolor', 'k');
end
axis ([0, 12, 0, 2.5]);
xlabel ('F');
ylabel ('G');
legend ({'flip (period doubling) of cycles', 'torus (Neimark-Sacker) of cycles', ...
         'neutral saddle cycles'}, 'location', 'northeast');
title (sprintf ('Lorenz-84, a = 1/4, b = 4: curves of cycle bifurcations (N = %d, m = %d)', N, m));
files = {fullfile(output_folder, 'lorenz84_diagram.png')};
print (h, device, '-r80', files{1});
clf (h);
hold on;
for k = 1:2
  plot (tori{k}.p(2, :), tori{k}.kappa, '-', 'color', blue, 'linewidth', 2);
end
for e = torus_events
  plot (e.p(2), e.kappa, 'kp', 'markersize', 11, 'markerfacecolor', 'k');
  text (e.p(2), e.kappa, ['   ' labels.(e.kind)]);
end
plot ([0, 12], [-1, -1], 'k:');
plot ([0, 12], [1, 1], 'k:');
xlabel ('F');
ylabel ('\kappa = cos (arg \mu)');
title ('Lorenz-84: kappa along the torus curve');
files{end + 1} = fullfile (output_folder, 'lorenz84_kappa.png');
print (h, device, '-r80', files{2});
close (h);
fprintf ('pictures written to %s:\n', output_folder);
fprintf ('  %s\n', files{:});
png_signature = uint8 ([137 80 78 71 13 10 26 10]);
for k = 1:numel (files)
  fid = fopen (files{k}, 'r');
  head = uint8 ([]);
  if (fid >= 0)
    head = fread (fid, 8, 'uint8=>uint8')';
    fclose (fid);
  end
  if (~isequal (head, png_signature))
    failures{end + 1} = sprintf ('%s is not a PNG picture', files{k});
  end
end
fprintf ('%.1f s\n', toc (started));
if (~isempty (failures))
  error ('lorenz84_diagram: %s', strjoin (failures, '; '));
end
fprintf ('all checks passed\n');
