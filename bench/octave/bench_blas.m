% What the BLAS Octave runs on gives the toolbox: the dense product and
% backslash at n = 1000, and the Newton matrix [cyclemat; phase row] of
% Van der Pol (n = 2, N = 640, m = 4) by sparse backslash and by
% colljac's LU with partial pivoting, median milliseconds of five calls.
% Run it once per BLAS, e.g. with Debian's OpenBLAS through
% update-alternatives, and compare:
%
%   octave-cli --no-gui --norc --no-history bench/octave/bench_blas.m
%
% (from the project root; COLLJAC_OCTAVE_MEX names the folder of the .mex
% files, default build/octave/mex).
1;

function ms = median_ms (run)
  times = zeros (1, 5);
  for k = 1:5
    started = tic;
    run ();
    times(k) = toc (started);
  end
  ms = 1000 * median (times);
end

function colljac_lu4 (K)
  [L, U, p, q] = lu (K, [1, 1], 'vector');
end

mex_dir = getenv ('COLLJAC_OCTAVE_MEX');
if (isempty (mex_dir))
  mex_dir = 'build/octave/mex';
end
addpath ('octave/inst');
addpath (mex_dir);
blas = version ('-blas');
fprintf ('BLAS: %s\n', strtok (blas, sprintf ('\n')));
A = rand (1000) + 1000 * eye (1000);
b = rand (1000, 1);
fprintf ('| call | ms |\n|---|---|\n');
fprintf ('| dense A * A, n = 1000 | %.1f |\n', median_ms (@() A * A));
fprintf ('| dense A \\ b, n = 1000 | %.1f |\n', median_ms (@() A \ b));
f = @(t, X, mu) [X(2, :); mu * (1 - X(1, :) .* X(1, :)) .* X(2, :) - X(1, :)];
system = struct ('f', f, 'vectorized', true);
prob = colljac_problem (system, 1, 1, 2, 640, 4);
u = colljac_cycle_from_orbit (prob, [2; 0], 50);
J = colljac_cycle_jacobian (prob, u, colljac_phase (prob, u));
K = [J; (prob.weights .* u)'];
r = rand (size (K, 1), 1);
fprintf ('| sparse K \\ r, Van der Pol (2, 640, 4) | %.1f |\n', median_ms (@() K \ r));
fprintf ('| sparse lu (K, [1, 1]), the same | %.1f |\n', median_ms (@() colljac_lu4 (K)));
