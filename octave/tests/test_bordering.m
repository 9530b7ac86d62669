function test_bordering ()
% test_bordering ()
%
% The continuation helpers against cycles known in closed form (the
% torus, pitchfork and Bautin systems of examples/octave): zero and
% misplaced borders, the trivial null vector of branchmat, the multipliers
% and their test functions, the torus coefficient's sign, the phase
% condition, and the false sign change of a border made far away.

  addpath (fullfile (getenv ('COLLJAC_SOURCE_DIR'), 'examples', 'octave'));
  failures = {};
  count = 0;

  % Symmetric cycles z = 0, r^2 = 1 + p/2, period 2 pi; multipliers 1,
  % e^(2 pi p), e^(-4 pi (1 + p/2)).
  p = 0.05;
  pitchfork = colljac_problem (pitchfork_system (), p, 1, 3, 10, 4);
  u = circle (pitchfork, sqrt (1 + p / 2), p);
  [u, ok] = colljac_correct (pitchfork, u, [zeros(pitchfork.G + 1, 1); 1], u);
  count = count + 1;
  if (~ok)
    failures{end + 1} = 'no symmetric cycle at p = 0.05';
  end

  % A zero border is refused by every helper that takes one, for every kind.
  kinds = {'fold', 'flip', 'torus', 'branch', 'branch_full'};
  for k = 1:numel (kinds)
    count = count + 2;
    if (~raises (@() colljac_bordered (kinds{k}, pitchfork, u, pitchfork.record, 0.5), ...
                 'colljac:zeroBorder'))
      failures{end + 1} = sprintf ('%s: the zero borders of colljac_mesh are not refused', kinds{k});
    end
    borders = colljac_border_update (kinds{k}, pitchfork, u, [], 0.5);
    if (~raises (@() colljac_borders (kinds{k}, borders.record, 0 * first_column (kinds{k}, borders), ...
                                      first_row (kinds{k}, borders)), 'colljac:zeroBorder'))
      failures{end + 1} = sprintf ('%s: colljac_borders takes a zero column', kinds{k});
    end
  end

  % Each vector given to colljac_borders lands where its plug-in puts it:
  % the columns are the last columns of the matrix, the rows its last rows.
  G = pitchfork.G;
  R = pitchfork.R;
  layout = {'fold',        G + 1, G + 1, 1, 1;
            'torus',       G + R, G + R, 2, 2;
            'branch',      G,     G,     1, 1;
            'branch_full', G + 1, G + 2, 1, 2};
  for k = 1:size (layout, 1)
    [kind, column_length, row_length, l, r] = layout{k, :};
    columns_given = 1 + (1:column_length)' * (1:l) / column_length;
    rows_given = 2 + cos ((1:row_length)' * (1:r));
    record = colljac_borders (kind, pitchfork.record, columns_given, rows_given);
    M = colljac_bordered (kind, pitchfork, u, record, 0.5);
    count = count + 1;
    placed = isequal (full (M(1:column_length, end - l + 1:end)), columns_given) ...
             && isequal (full (M(end - r + 1:end, 1:row_length))', rows_given);
    if (~placed)
      failures{end + 1} = sprintf ('%s: the borders are not the last rows and columns', kind);
    end
  end
  % flipmat's column is its last column; its row is the integral of
  % <r, v>, so it is positive at v = r and zero at v orthogonal to r.
  column_given = 1 + (1:G)' / G;
  reference = 2 + cos ((1:G)');
  M = colljac_bordered ('flip', pitchfork, u, ...
                        colljac_borders ('flip', pitchfork.record, column_given, reference));
  count = count + 2;
  if (~isequal (full (M(1:G, end)), column_given))
    failures{end + 1} = 'flip: the column is not the last column';
  end
  weights = full (M(end, 1:G))' ./ reference;
  if (~(all (weights > 0) && abs (sum (weights) - pitchfork.n) < 1e-12))
    failures{end + 1} = 'flip: the row is not the quadrature of the integral against the reference';
  end

  % branchmat: x' is a null vector of the unbordered matrix, so a row
  % orthogonal to x' leaves the bordered matrix singular and the row x'
  % makes it regular; g of the singly bordered system is zero on the family.
  [x, T, params, plist, X] = colljac_point (pitchfork, u);
  derivative = T * pitchfork.f (0, X, plist{:});
  xdot = derivative(:);
  column = ones (G, 1);
  orthogonal = column - (column' * xdot) / (xdot' * xdot) * xdot;
  singular = colljac_bordered ('branch', pitchfork, u, ...
                               colljac_borders ('branch', pitchfork.record, column, orthogonal));
  regular = colljac_bordered ('branch', pitchfork, u, ...
                              colljac_borders ('branch', pitchfork.record, column, xdot));
  sigma_singular = min (svd (full (singular))) / norm (full (singular));
  sigma_regular = min (svd (full (regular))) / norm (full (regular));
  z = regular \ [zeros(G, 1); 1];
  count = count + 3;
  if (~(sigma_singular < 1e-12))
    failures{end + 1} = sprintf ('branch: a row orthogonal to x'' leaves sigma_min %.1e', sigma_singular);
  end
  if (~(sigma_regular > 1e-6))
    failures{end + 1} = sprintf ('branch: the row x'' leaves sigma_min %.1e', sigma_regular);
  end
  if (~(abs (z(end)) < 1e-10 * norm (z)))
    failures{end + 1} = 'branch: g of the singly bordered branchmat is not zero on the family';
  end

  % Multipliers on either side of the branch point and at it, where two
  % of them are 1: the nontrivial ones to the discretisation's accuracy
  % (order 2m in the mesh; the contracting one is the least accurate), and
  % the fold test prod (mu - 1), whose sign tells the two sides apart.
  fine = colljac_problem (pitchfork_system (), p, 1, 3, 20, 4);
  cases = [0.05, 0, -0.05];
  for k = 1:numel (cases)
    q = cases(k);
    v = circle (fine, sqrt (1 + q / 2), q);
    v = colljac_correct (fine, v, [zeros(fine.G + 1, 1); 1], v);
    s = colljac_multipliers (fine, v);
    exact = [exp(2 * pi * q); exp(-4 * pi * (1 + q / 2))];
    count = count + 2;
    if (~(numel (s.nontrivial) == 2 && abs (s.nontrivial(1) - exact(1)) < 1e-9 * exact(1) ...
          && abs (s.nontrivial(2) - exact(2)) < 1e-7 * exact(2)))
      failures{end + 1} = sprintf ('pitchfork p = %g: nontrivial multipliers %s', q, ...
                                   num2str (s.nontrivial.'));
    end
    if (~(abs (s.fold - prod (exact - 1)) < 1e-9 && s.unstable == (q > 0)))
      failures{end + 1} = sprintf ('pitchfork p = %g: fold test %g, %d unstable', q, s.fold, s.unstable);
    end
  end

  % Torus system: the pair e^(2 pi (p +- i beta)); torusmat's test
  % function vanishes with kappa = cos (2 pi beta) at p = 0, not with -kappa.
  beta = 0.3;
  q = 0.02;
  torus = colljac_problem (torus_system (), [q; beta], 1, 3, 20, 4);
  v = circle (torus, 1 + q / 2, q);
  s = colljac_multipliers (torus, v);
  count = count + 1;
  if (~(abs (s.kappa - cos (2 * pi * beta)) < 1e-9 && abs (s.torus - (exp (4 * pi * q) - 1)) < 1e-8 ...
        && s.unstable == 2))
    failures{end + 1} = sprintf ('torus p = 0.02: kappa %.10f, torus test %g', s.kappa, s.torus);
  end
  v = circle (torus, 1, 0);
  borders = colljac_border_update ('torus', torus, v, []);
  right = colljac_test_function ('torus', torus, v, rmfield (borders, 'reference'));
  wrong = colljac_test_function ('torus', torus, v, rmfield (borders, 'reference'), ...
                                 -cos (2 * pi * beta));
  count = count + 1;
  if (~(right < 1e-8 && wrong > 1e-3))
    failures{end + 1} = sprintf ('torus p = 0: |Gm| %.1e with kappa, %.1e with -kappa', right, wrong);
  end

  % The phase condition picks, among the time shifts of the cycle, the one
  % nearest the reference.
  shifted = circle (pitchfork, sqrt (1 + p / 2), p, 0.05);
  [corrected, ok] = colljac_correct (pitchfork, shifted, [zeros(G + 1, 1); 1], u);
  [record, offset] = colljac_phase (pitchfork, u);
  d = struct2cell (record);
  F = colljac_residual (pitchfork.f, u(1:G), p, u(G + 1), record);
  count = count + 2;
  if (~(ok && norm (corrected - u, Inf) < 1e-9))
    failures{end + 1} = 'phase: a shifted start is not brought back to the reference cycle';
  end
  if (~(abs (F(end) - offset) < 1e-12 && norm (d{26} - xdot) < 1e-12))
    failures{end + 1} = 'phase: the reference is not a solution of its own phase condition';
  end
  % A border made far from the point: on the outer Bautin cycles, far
  % from the fold, a row c orthogonal to A^-1 b at b1 = -0.12 makes
  % foldmat's matrix singular there, and g changes sign through that pole
  % between b1 = -0.10 and -0.14, where no multiplier crosses 1; the
  % borders made from the matrix at -0.10 keep the sign.
  bautin = colljac_problem (bautin_system (), [0; 1], 1, 2, 8, 4);
  on_branch = @(b1) bautin_cycle (bautin, b1);
  before = on_branch (-0.10);
  middle = on_branch (-0.12);
  after = on_branch (-0.14);
  Bg = bautin.G;
  b = 1 + 0.5 * sin ((1:Bg + 1)');
  c = 1 + 0.5 * cos ((1:Bg + 1)');
  M = colljac_bordered ('fold', bautin, middle, colljac_borders ('fold', bautin.record, b, c));
  w = M(1:Bg + 1, 1:Bg + 1) \ b;
  c = c - (c' * w) / (w' * w) * w;
  far = struct ('record', colljac_borders ('fold', bautin.record, b, c));
  g_before = colljac_test_function ('fold', bautin, before, far);
  g_after = colljac_test_function ('fold', bautin, after, far);
  s_before = colljac_multipliers (bautin, before);
  s_after = colljac_multipliers (bautin, after);
  near = colljac_border_update ('fold', bautin, before, far);
  count = count + 2;
  if (~(sign (g_before) ~= sign (g_after) && sign (s_before.fold) == sign (s_after.fold)))
    failures{end + 1} = sprintf ('fold: no false sign change with a far border (g %g, %g)', ...
                                 g_before, g_after);
  end
  if (~(sign (colljac_test_function ('fold', bautin, before, near)) ...
        == sign (colljac_test_function ('fold', bautin, after, near))))
    failures{end + 1} = 'fold: the borders made at b1 = -0.10 give a sign change before the fold';
  end
  % A family that turns at a Hopf point: the cycles of r' = r (p - r^2),
  % radius sqrt (p), shrink to the origin, and past it the run climbs the
  % same family, p = r^2 turning at r = 0. The turn is bracketed as a fold
  % that no corrected cycle can locate; the bracket goes to rejected with
  % the reason and a warning, and the run goes on up the family.
  hopf.f = @(t, X, p, q) [p * X(1, :) - X(2, :) - X(1, :) .* (X(1, :) .^ 2 + X(2, :) .^ 2); ...
                          X(1, :) + p * X(2, :) - X(2, :) .* (X(1, :) .^ 2 + X(2, :) .^ 2)];
  hopf.jac = @(t, x, p, q) [p - 3 * x(1) ^ 2 - x(2) ^ 2, -1 - 2 * x(1) * x(2); ...
                            1 - 2 * x(1) * x(2), p - x(1) ^ 2 - 3 * x(2) ^ 2];
  hopf.pjac = @(t, x, p, q) [x(1), 0; x(2), 0];
  shrinking = colljac_problem (hopf, [0.04; 0], 1, 2, 10, 4);
  angle = 2 * pi * shrinking.mesh.t(:)';
  start = [reshape(0.2 * [cos(angle); sin(angle)], [], 1); 2 * pi; 0.04];
  count = count + 1;
  lastwarn ('');
  try
    turned = colljac_continue (shrinking, start, colljac_options ('Direction', -1, 'MaxStep', 0.1, ...
                                                                 'MaxSteps', 20, 'Detect', {'fold'}));
    [message, id] = lastwarn ();
    if (~(numel (turned.T) == 21 && max (turned.p) > 0.5 && numel (turned.rejected) == 1 ...
          && strcmp (turned.rejected(1).kind, 'fold') && ~isempty (strfind (turned.rejected(1).why, 'located')) ...
          && strcmp (id, 'colljac:continue')))
      failures{end + 1} = sprintf ('Hopf turn: %d points up to p = %.3g, %d rejected, %s: %s', ...
                                   numel (turned.T), max (turned.p), numel (turned.rejected), id, message);
    end
  catch err
    failures{end + 1} = sprintf ('Hopf turn: the run stopped: %s: %s', err.identifier, err.message);
  end

  colljac_test_report (failures, count);
end

% The outer cycle of the Bautin normal form (b2 = 1) at b1, corrected.
function u = bautin_cycle (prob, b1)
  r = sqrt ((1 + sqrt (1 + 4 * b1)) / 2);
  t = 2 * pi * prob.mesh.t';
  X = r * [cos(t); sin(t)];
  u = [X(:); 2 * pi; b1];
  u = colljac_correct (prob, u, [zeros(prob.G + 1, 1); 1], u);
end

% The circle of radius r in the (x, y) plane, period 2 pi, parameter p,
% started at the angle 2 pi shift.
function u = circle (prob, r, p, shift)
  if (nargin < 4)
    shift = 0;
  end
  t = 2 * pi * (prob.mesh.t' + shift);
  X = [r * cos(t); r * sin(t); zeros(size (t))];
  u = [X(:); 2 * pi; p];
end

function yes = raises (call, identifier)
  yes = false;
  try
    call ();
  catch err
    yes = strcmp (err.identifier, identifier);
  end
end

function C = first_column (kind, borders)
  [C, ignored] = vectors (kind, borders);
end

function Rw = first_row (kind, borders)
  [ignored, Rw] = vectors (kind, borders);
end

% The bordering columns and rows of kind as the record holds them.
function [C, Rw] = vectors (kind, borders)
  v = struct2cell (borders.record);
  switch kind
    case 'fold'
      C = v{62};  Rw = v{61};
    case 'flip'
      C = v{43};  Rw = v{44};
    case 'torus'
      C = [v{66}, v{67}];  Rw = [v{68}, v{69}];
    case 'branch'
      C = v{58};  Rw = v{59};
    case 'branch_full'
      C = v{58};  Rw = [v{59}, v{60}];
  end
end
