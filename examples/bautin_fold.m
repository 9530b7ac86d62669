% The fold of cycles of the Bautin normal form, located by colljac_continue.
%
%   octave-cli examples/bautin_fold.m [output-folder]
%
% The Bautin normal form r' = r (b1 + b2 r^2 - r^4), theta' = 1
% (bautin_system) has for b2 > 0 an outer and an inner family of cycles
% that meet in a fold at b1 = -b2^2/4, radius sqrt (b2/2). The script
% follows the outer cycles from b1 = 0 (b2 = 1) with colljac_continue,
% which detects the fold by the turn of the family (the tangent's b1
% component) and by the multipliers (cyclemult: one passes through 1),
% locates it as the zero of foldmat's test function, and goes on along
% the inner, unstable cycles. It checks itself: b1 = -1/4 to 1e-10, T =
% 2 pi to 1e-8, a multiplier 1 besides the trivial one to 1e-8, and the
% radius sqrt (1/2) to 1e-6 (at a fold b1 is quadratic in the radius, so
% the radius moves like the square root of the error in b1); it stops
% with an error if a check fails, and writes
% bautin_fold_branch.png and bautin_fold_multipliers.png to the output
% folder (default out/). examples/bautin_continuation.m is the same
% family followed step by step in the open.

if (~exist ('output_folder', 'var'))
  output_folder = '';
end
here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, 'octave'));
output_folder = colljac_example_setup ('bautin_fold', output_folder);

b2 = 1;
started = tic ();
prob = colljac_problem (bautin_system (), [0; b2], 1, 2, 12, 4);
t = 2 * pi * prob.mesh.t';
r = sqrt ((b2 + sqrt (b2 ^ 2)) / 2);
X = r * [cos(t); sin(t)];
result = colljac_continue (prob, [X(:); 2 * pi; 0], ...
                           colljac_options ('Direction', -1, 'MaxStep', 0.06, 'Events', 1, 'Beyond', 3));
fprintf ('followed %d cycles in b1 (N = %d, m = %d, %d unknowns) in %.1f s\n', ...
         numel (result.p), prob.N, prob.m, prob.G + 2, toc (started));

fold = result.events(strcmp ({result.events.kind}, 'fold'));
if (numel (fold) ~= 1)
  error ('bautin_fold: %d folds located; one expected', numel (fold));
end
Xf = reshape (fold.u(1:prob.G), 2, prob.P);
radius = mean (sqrt (sum (Xf .^ 2, 1)));
s = colljac_multipliers (prob, fold.u);
fprintf ('fold of cycles located with foldmat (%d evaluations of its test function)\n', ...
         fold.evaluations);
fprintf ('  fold b1     = %.12f   analytic -b2^2/4    = %.12f   difference %.2e\n', ...
         fold.p, -b2 ^ 2 / 4, abs (fold.p + b2 ^ 2 / 4));
fprintf ('  fold radius = %.12f   analytic sqrt(b2/2) = %.12f   difference %.2e\n', ...
         radius, sqrt (b2 / 2), abs (radius - sqrt (b2 / 2)));
fprintf ('  fold period = %.12f   2 pi                = %.12f   difference %.2e\n', ...
         fold.T, 2 * pi, abs (fold.T - 2 * pi));
fprintf ('  nontrivial multiplier - 1 = %.2e\n', abs (s.nontrivial - 1));

files = colljac_example_plots (result, output_folder, 'bautin_fold', ...
                               'Cycles of the Bautin normal form, b2 = 1, in b1');
fprintf ('pictures written to %s:\n', output_folder);
fprintf ('  %s\n', files{:});

if (~(abs (fold.p + b2 ^ 2 / 4) < 1e-10 && abs (radius - sqrt (b2 / 2)) < 1e-6 ...
      && abs (fold.T - 2 * pi) < 1e-8 && abs (s.nontrivial - 1) < 1e-8))
  error ('bautin_fold: the located fold is not b1 = -b2^2/4, radius sqrt(b2/2), T = 2 pi');
end
fprintf ('all checks passed\n');
