% A torus (Neimark-Sacker) bifurcation of cycles located with colljac.
%
%   octave-cli examples/torus_cycles.m [output-folder]
%
% The system of torus_system (beta = 0.3) has the cycle r = 1 + p/2,
% z = 0 of period 2 pi, whose nontrivial multipliers are exactly
% e^(2 pi p) e^(+-2 pi i beta) (the derivation is in torus_system.m): a
% pair leaves the unit circle at p = 0, where kappa = cos (2 pi beta).
% The script follows the cycles from p = -0.1 with colljac_continue, which
% detects the torus point by the multipliers (cyclemult) and by torusmat's
% test function and locates it with torusmat, kappa taken from the
% multipliers. It checks itself, to 1e-8: p = 0, kappa = cos (2 pi beta),
% T = 2 pi and a pair of modulus 1 at the located point; it stops with an
% error if a check fails, and writes torus_branch.png and
% torus_multipliers.png to the output folder (default out/).

if (~exist ('output_folder', 'var'))
  output_folder = '';
end
here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, 'octave'));
output_folder = colljac_example_setup ('torus_cycles', output_folder);

beta = 0.3;
p = -0.1;
started = tic ();
prob = colljac_problem (torus_system (), [p; beta], 1, 3, 20, 4);
t = 2 * pi * prob.mesh.t';
X = [(1 + p / 2) * cos(t); (1 + p / 2) * sin(t); zeros(size (t))];
result = colljac_continue (prob, [X(:); 2 * pi; p], colljac_options ('Events', 1, 'Beyond', 2));
fprintf ('followed %d cycles in p (N = %d, m = %d, %d unknowns) in %.1f s\n', ...
         numel (result.p), prob.N, prob.m, prob.G + 2, toc (started));

torus = result.events(strcmp ({result.events.kind}, 'torus'));
if (numel (torus) ~= 1)
  error ('torus_cycles: %d torus points located; one expected', numel (torus));
end
kappa_exact = cos (2 * pi * beta);
pair = torus.multipliers(abs (imag (torus.multipliers)) > 1e-6);
fprintf ('torus point of cycles located with torusmat (%d evaluations of its test function)\n', ...
         torus.evaluations);
fprintf ('  torus p     = %+.12f   exact 0              difference %.2e\n', torus.p, abs (torus.p));
fprintf ('  kappa       = %+.12f   exact cos(2 pi beta) = %+.12f   difference %.2e\n', ...
         torus.kappa, kappa_exact, abs (torus.kappa - kappa_exact));
fprintf ('  period      = %.12f   exact 2 pi           difference %.2e\n', torus.T, ...
         abs (torus.T - 2 * pi));
fprintf ('  |mu| - 1 of the pair = %.2e\n', max (abs (abs (pair) - 1)));

files = colljac_example_plots (result, output_folder, 'torus', ...
                               'Cycles of the torus system, beta = 0.3, in p');
fprintf ('pictures written to %s:\n', output_folder);
fprintf ('  %s\n', files{:});

if (~(abs (torus.p) < 1e-8 && abs (torus.kappa - kappa_exact) < 1e-8 ...
      && abs (torus.T - 2 * pi) < 1e-8 && numel (pair) == 2 && max (abs (abs (pair) - 1)) < 1e-8))
  error ('torus_cycles: the located torus point is not p = 0, kappa = cos(2 pi beta), T = 2 pi');
end
fprintf ('all checks passed\n');
