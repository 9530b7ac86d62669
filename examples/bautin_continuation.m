% Continuation of the limit cycles of the Bautin normal form with colljac.
%
%   octave-cli examples/bautin_continuation.m [output-folder]
%
% The Bautin (generalised Hopf) normal form, in Cartesian coordinates,
%   r' = r (b1 + b2 r^2 - r^4),   theta' = 1,
% has for b2 > 0 two families of cycles that meet in a fold of cycles at
% b1 = -b2^2/4 with radius sqrt (b2/2). Starting from the outer cycle at
% b1 = 0 (b2 = 1), the script follows the family in b1 with cyclemat's
% Jacobian (its host calls batched: one call of each vectorised host
% function per matrix), Newton's method and a pseudo-arclength step, passes the fold
% onto the inner cycles, refines the fold with foldmat, and compares it with
% the analytic values. It writes PNG pictures to the output folder (default
% out/ under the current folder): the cycles in the plane, b1 against the
% radius with the fold marked, and the sparsity pattern of each of the seven
% plug-ins' matrices on a small mesh.
%
% The plug-ins and host functions are taken from COLLJAC_OCTAVE_MEX and
% COLLJAC_OCTAVE_INST when set, else from this source tree and its newest
% build*/octave/mex folder (build*/mex in MATLAB), else from the installed
% package colljac. In MATLAB, set output_folder before running the script
% to write elsewhere.

if (exist ('OCTAVE_VERSION', 'builtin'))
  history_save (false);  % an example run leaves no command history behind
end

here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, 'octave'));
if (~exist ('output_folder', 'var'))
  output_folder = 'out';
  if (exist ('OCTAVE_VERSION', 'builtin'))
    arguments = argv ();
    if (strcmp (program_name (), 'bautin_continuation.m') && ~isempty (arguments))
      output_folder = arguments{end};
    end
  end
end

where = colljac_example_paths ();
fprintf ('colljac plug-ins from %s\n', where);

b2 = 1;
started = tic ();
result = bautin_follow (struct ('b2', b2));
elapsed = toc (started);

fold = result.fold;
b1_exact = -b2 ^ 2 / 4;
r_exact = sqrt (b2 / 2);
fprintf ('followed %d cycles (N = %d intervals, m = %d Gauss points, %d unknowns) in %.2f s\n', ...
         size (result.branch, 2), result.record.mesh_intervals, ...
         result.record.colloc_points, result.mesh.G + 2, elapsed);
fprintf ('fold of cycles refined with foldmat (%d evaluations of its test function)\n', ...
         fold.evaluations);
fprintf ('  fold b1     = %.12f   analytic -b2^2/4    = %.12f   difference %.2e\n', ...
         fold.b1, b1_exact, abs (fold.b1 - b1_exact));
fprintf ('  fold radius = %.12f   analytic sqrt(b2/2) = %.12f   difference %.2e\n', ...
         fold.radius, r_exact, abs (fold.radius - r_exact));
fprintf ('  fold period = %.12f   2 pi                = %.12f   difference %.2e\n', ...
         fold.period, 2 * pi, abs (fold.period - 2 * pi));

% One Jacobian at the fold, with the host functions called per point and
% batched (the continuation above ran batched).
for N = [result.record.mesh_intervals, 640]
  times = bautin_jacobian_times (result, N);
  fprintf ('cyclemat Jacobian, %d collocation points: %.2f ms per point, %.3f ms batched (%.0fx), same matrix: %d\n', ...
           times.points, 1e3 * times.per_point, 1e3 * times.batched, times.per_point / times.batched, times.same);
end

files = bautin_plots (result, output_folder);
if (exist ('OCTAVE_VERSION', 'builtin'))
  shown = make_absolute_filename (output_folder);
else
  previous = cd (output_folder);
  shown = pwd ();
  cd (previous);
end
fprintf ('pictures written to %s:\n', shown);
fprintf ('  %s\n', files{:});
