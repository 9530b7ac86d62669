% Continuation of the limit cycles of the Bautin normal form with colljac,
% and the curve of their folds in two parameters.
%
%   octave-cli examples/bautin_continuation.m [output-folder]
%
% The Bautin (generalised Hopf) normal form, in Cartesian coordinates,
%   r' = r (b1 + b2 r^2 - r^4),   theta' = 1,
% has for b2 > 0 two families of cycles that meet in a fold of cycles at
% b1 = -b2^2/4 with radius sqrt (b2/2). Starting from the outer cycle at
% b1 = 0 (b2 = 1), the script follows the family in b1 with the toolbox's
% colljac_continue (cyclemat's Jacobian, Newton's method and
% pseudo-arclength steps, the multipliers from cyclemult), which detects
% the fold, locates it as the zero of foldmat's test function and goes on
% onto the inner cycles; it compares the fold with the analytic values.
% From the located fold it follows the curve of folds in (b1, b2) over
% b2 in [0.2, 2], again with colljac_continue (Curve 'fold': the cycle
% equations closed by foldmat's test function g = 0), and prints its
% largest distance |b1 + b2^2/4| to the analytic parabola. It writes PNG
% pictures to the output folder (default out/ under the current folder):
% the cycles in the plane, b1 against the radius with the fold marked,
% the fold curve beside the parabola, and the sparsity pattern of each of
% the seven plug-ins' matrices on a small mesh.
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
N = 12;
m = 4;
sys = bautin_system ();
sys.vectorized = true;    % its handles take a batch of states: batched plug-in calls
started = tic ();
% The outer cycle r^2 = (b2 + sqrt (b2^2 + 4 b1)) / 2 at b1 = 0, period 2 pi.
prob = colljac_problem (sys, [0; b2], 1, 2, N, m);
t = 2 * pi * prob.mesh.t';
X = sqrt (b2) * [cos(t); sin(t)];
cycles = colljac_continue (prob, [X(:); 2 * pi; 0], ...
                           colljac_options ('Direction', -1, 'MaxStep', 0.06, 'Detect', {'fold'}, ...
                                            'Events', 1, 'Beyond', 5));
elapsed = toc (started);
% One step again from the first cycle, its time split by the helpers'
% timing hook into the system's handles (host calls), the plug-ins and
% residuals less those (assembly) and the sparse LU solves with their
% checks (solve); the rest is the driver's own.
timed = colljac_timing ('on', prob);
colljac_continue (timed, cycles.points(:, 1), ...
                  colljac_options ('Direction', -1, 'MaxStep', 0.06, 'Detect', {'fold'}, 'MaxSteps', 1));
parts = colljac_timing ('off');
fprintf (['a continuation step with its start (fold test on): %.1f ms: host calls %.1f ms ' ...
          '(%d calls), assembly %.1f ms, solve %.1f ms, the rest %.1f ms\n'], ...
         1000 * parts.total, 1000 * parts.host, parts.host_calls, 1000 * parts.assembly, ...
         1000 * parts.solve, 1000 * (parts.total - parts.host - parts.assembly - parts.solve));
if (numel (cycles.events) ~= 1)
  error ('bautin_continuation: %d folds located; one expected', numel (cycles.events));
end
fold = cycles.events(1);
Xf = reshape (fold.u(1:prob.G), 2, prob.P);
radius = mean (sqrt (sum (Xf .^ 2, 1)));
b1_exact = -b2 ^ 2 / 4;
r_exact = sqrt (b2 / 2);
fprintf ('followed %d cycles (N = %d intervals, m = %d Gauss points, %d unknowns) in %.2f s\n', ...
         numel (cycles.T), N, m, prob.G + 2, elapsed);
fprintf ('fold of cycles located with foldmat (%d evaluations of its test function)\n', ...
         fold.evaluations);
fprintf ('  fold b1     = %.12f   analytic -b2^2/4    = %.12f   difference %.2e\n', ...
         fold.p(1), b1_exact, abs (fold.p(1) - b1_exact));
fprintf ('  fold radius = %.12f   analytic sqrt(b2/2) = %.12f   difference %.2e\n', ...
         radius, r_exact, abs (radius - r_exact));
fprintf ('  fold period = %.12f   2 pi                = %.12f   difference %.2e\n', ...
         fold.T, 2 * pi, abs (fold.T - 2 * pi));

% The fold curve in (b1, b2) from the located fold, both ways in b2.
started = tic ();
both = colljac_problem (sys, [fold.p(1); b2], [1, 2], 2, N, m);
curve = struct ('p', zeros (2, 0), 'T', zeros (1, 0), 'points', zeros (both.G + 3, 0));
% Each way ends where b2 leaves [0.2, 2], which the warning colljac:curve
% says (shown without the call stack).
quiet = warning ('off', 'backtrace');
for direction = [-1, 1]
  part = colljac_continue (both, fold, colljac_options ('Curve', 'fold', 'Direction', direction, ...
                                                        'MaxStep', 0.2, 'Range', [-Inf, Inf; 0.2, 2]));
  keep = 1:numel (part.T);
  if (direction < 0)
    keep = fliplr (keep);
  else
    keep = keep(2:end);       % the first point is the fold already kept
  end
  curve.p = [curve.p, part.p(:, keep)];
  curve.T = [curve.T, part.T(keep)];
  curve.points = [curve.points, part.points(:, keep)];
end
warning (quiet);
inside = curve.p(2, :) >= 0.2 & curve.p(2, :) <= 2;
distance = max (abs (curve.p(1, inside) + curve.p(2, inside) .^ 2 / 4));
fprintf ('fold curve: %d points over b2 in [%.3f, %.3f] in %.2f s (N = %d, m = %d)\n', ...
         nnz (inside), min (curve.p(2, inside)), max (curve.p(2, inside)), toc (started), N, m);
fprintf ('  largest distance to the parabola, max |b1 + b2^2/4| = %.2e\n', distance);

% The helpers below take the branch, the fold and the curve as one
% structure.
radii = zeros (1, numel (cycles.T));
for k = 1:numel (radii)
  radii(k) = mean (sqrt (sum (reshape (cycles.points(1:prob.G, k), 2, prob.P) .^ 2, 1)));
end
result = struct ('sys', sys, 'b2', b2, 'mesh', prob.mesh, 'record', prob.record, ...
                 'branch', cycles.points, 'radii', radii, ...
                 'fold', struct ('u', fold.u, 'b1', fold.p(1), 'radius', radius, 'period', fold.T, ...
                                 'evaluations', fold.evaluations), ...
                 'curve', curve);

% One Jacobian at the fold, with the host functions called per point and
% batched (the toolbox's continuation calls them per point).
for intervals = [N, 640]
  times = bautin_jacobian_times (result, intervals);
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
