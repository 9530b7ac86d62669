% The first period doubling of the Rossler system, located with colljac.
%
%   octave-cli examples/rossler_flip.m [output-folder]
%
% For a = b = 0.2 the Rossler system x' = -y - z, y' = x + a y,
% z' = b + z (x - c) has a stable cycle for c near 2.6 that doubles its
% period at c = 2.8324..., where a multiplier passes through -1; rigorous
% computations bracket the flip in c in [2.83244, 2.832446]. The script
% takes a first cycle from a simulation, follows the family in c with
% colljac_continue (cyclemat, Newton and pseudo-arclength; multipliers at
% every step from cyclemult), locates the flip as the zero of flipmat's
% test function, and checks itself:
%   - the flip's c lies in the bracket;
%   - a multiplier of the located cycle is -1 to 1e-8;
%   - the multipliers from cyclemult agree to 1e-8 with those of the
%     variational equation integrated over one period with ode45 at
%     tolerances 1e-12.
% It stops with an error if a check fails, and writes rossler_branch.png
% and rossler_multipliers.png to the output folder (default out/).

if (~exist ('output_folder', 'var'))
  output_folder = '';
end
here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, 'octave'));
output_folder = colljac_example_setup ('rossler_flip', output_folder);

started = tic ();
prob = colljac_problem (rossler_system (), [0.2; 0.2; 2.6], 3, 3, 40, 4);
u = colljac_cycle_from_orbit (prob, [1; 1; 0], 100);
result = colljac_continue (prob, u, colljac_options ('Direction', 1, 'InitialStep', 0.05, ...
                                                     'MaxStep', 0.15, 'Events', 1, 'Beyond', 2));
elapsed = toc (started);
fprintf ('followed %d cycles in c (N = %d, m = %d, %d unknowns) in %.1f s\n', ...
         numel (result.p), prob.N, prob.m, prob.G + 2, elapsed);

flip = result.events(strcmp ({result.events.kind}, 'flip'));
if (numel (flip) ~= 1)
  error ('rossler_flip: %d flips located; one expected', numel (flip));
end
[ignored, nearest] = min (abs (flip.multipliers + 1));
fprintf ('flip of cycles located with flipmat (%d evaluations of its test function)\n', ...
         flip.evaluations);
fprintf ('  flip c          = %.10f   bracket [2.83244, 2.832446]\n', flip.p);
fprintf ('  period          = %.10f\n', flip.T);
fprintf ('  multiplier + 1  = %.2e\n', abs (flip.multipliers(nearest) + 1));

variational = colljac_variational_multipliers (prob, flip.u, 1e-12);
% Each multiplier against the nearest of the other method's (the two of
% modulus 1 may come in either order).
difference = 0;
others = variational;
for k = 1:numel (flip.multipliers)
  [gap, j] = min (abs (others - flip.multipliers(k)));
  difference = max (difference, gap);
  others(j) = [];
end
fprintf ('  multipliers, cyclemult      : %s\n', num2str (flip.multipliers.', '%+.12f  '));
fprintf ('  multipliers, ode45 (1e-12)  : %s\n', num2str (variational.', '%+.12f  '));
fprintf ('  largest difference          = %.2e\n', difference);

files = colljac_example_plots (result, output_folder, 'rossler', ...
                               'Rossler cycles, a = b = 0.2, in c');
fprintf ('pictures written to %s:\n', output_folder);
fprintf ('  %s\n', files{:});

if (~(flip.p >= 2.83244 && flip.p <= 2.832446))
  error ('rossler_flip: the flip at c = %.10f is outside [2.83244, 2.832446]', flip.p);
end
if (~(abs (flip.multipliers(nearest) + 1) < 1e-8))
  error ('rossler_flip: no multiplier -1 at the located flip');
end
if (~(difference < 1e-8))
  error ('rossler_flip: cyclemult and the variational equation differ by %.2e', difference);
end
fprintf ('all checks passed\n');
