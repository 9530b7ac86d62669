% A branch point of cycles of a Z2-symmetric system, located with colljac.
%
%   octave-cli examples/pitchfork_cycles.m [output-folder]
%
% The system of pitchfork_system is symmetric under z -> -z; its
% symmetric cycles z = 0, r^2 = 1 + p/2, period 2 pi, have the
% multiplier e^(2 pi p), which passes through +1 at p = 0, where the
% asymmetric cycles z = +-sqrt (p) branch off (a pitchfork of cycles; the
% derivation is in pitchfork_system.m). The script follows the symmetric
% cycles from p = -0.1 with colljac_continue, which detects the branch
% point by the multipliers (cyclemult) and by the test functions of
% branchmat_full and branchmat, without a turn of the family (which would
% make it a fold), and locates it with branchmat_full and again with
% branchmat. It checks itself: both give p = 0 to 1e-9, T = 2 pi and
% radius 1 to 1e-8, and a nontrivial multiplier is 1 to 1e-8; it stops
% with an error if a check fails, and writes pitchfork_branch.png and
% pitchfork_multipliers.png to the output folder (default out/).

if (~exist ('output_folder', 'var'))
  output_folder = '';
end
here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, 'octave'));
output_folder = colljac_example_setup ('pitchfork_cycles', output_folder);

p = -0.1;
started = tic ();
prob = colljac_problem (pitchfork_system (), p, 1, 3, 20, 4);
t = 2 * pi * prob.mesh.t';
r = sqrt (1 + p / 2);
X = [r * cos(t); r * sin(t); zeros(size (t))];
result = colljac_continue (prob, [X(:); 2 * pi; p], colljac_options ('Events', 1, 'Beyond', 2));
fprintf ('followed %d cycles in p (N = %d, m = %d, %d unknowns) in %.1f s\n', ...
         numel (result.p), prob.N, prob.m, prob.G + 2, toc (started));

branch = result.events(strcmp ({result.events.kind}, 'branch'));
if (numel (branch) ~= 1)
  error ('pitchfork_cycles: %d branch points located; one expected', numel (branch));
end
Xb = reshape (branch.u(1:prob.G), 3, prob.P);
radius = mean (sqrt (Xb(1, :) .^ 2 + Xb(2, :) .^ 2));
s = colljac_multipliers (prob, branch.u);
[ignored, nearest] = min (abs (s.nontrivial - 1));
fprintf ('branch point of cycles located with branchmat_full (%d evaluations of its test function)\n', ...
         branch.evaluations);
fprintf ('  branch p (branchmat_full) = %+.3e   exact 0\n', branch.p);
fprintf ('  branch p (branchmat)      = %+.3e   exact 0\n', branch.check);
fprintf ('  period   = %.12f   exact 2 pi   difference %.2e\n', branch.T, abs (branch.T - 2 * pi));
fprintf ('  radius   = %.12f   exact 1      difference %.2e\n', radius, abs (radius - 1));
fprintf ('  nontrivial multiplier - 1 = %.2e\n', abs (s.nontrivial(nearest) - 1));

files = colljac_example_plots (result, output_folder, 'pitchfork', ...
                               'Symmetric cycles of the pitchfork system, in p');
fprintf ('pictures written to %s:\n', output_folder);
fprintf ('  %s\n', files{:});

if (~(abs (branch.p) < 1e-9 && abs (branch.check) < 1e-9 && abs (branch.T - 2 * pi) < 1e-8 ...
      && abs (radius - 1) < 1e-8 && abs (s.nontrivial(nearest) - 1) < 1e-8))
  error ('pitchfork_cycles: the located branch point is not p = 0, T = 2 pi, radius 1');
end
fprintf ('all checks passed\n');
