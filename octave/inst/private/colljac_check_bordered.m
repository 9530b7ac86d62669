function [report, names, errors, analytic, D] = colljac_check_bordered (plugin, inputs)
% [report, names, errors, analytic, D] = colljac_check_bordered (plugin, inputs)
%
% colljac_check for the bordered plug-ins: the matrix of plugin, built from
% its own inputs (torusmat's ten, the nine of foldmat, flipmat and
% branchmat, the eleven of branchmat_full), against its twin D made
% independently: central differences of the residual of the collocation
% system (colljac_residual, through feval of the vector field alone) in
% the state, the period and the branch parameter, wherever the matrix is a
% derivative; the boundary, phase and bordering entries from their
% definitions and the record. Blocks: the state columns, the period and
% branch parameter columns where the matrix has them (rows of the cycle
% system), the bordering rows and the bordering columns.

  if (strcmp (plugin, 'torusmat'))
    record = inputs{8};
    kappa = double (inputs{5}(1));
  else
    record = inputs{7};
  end
  system_ref = inputs{1};
  d = colljac_record (record);
  values = struct2cell (record(1));
  border = @(position, count) reshape (double (values{position + 1}(1:count)), [], 1);
  x = double (inputs{2}(1:d.G));
  x = x(:);
  params = double (inputs{3}(:));
  T = double (inputs{4}(1));
  if (strcmp (plugin, 'branchmat') && d.a ~= 1)
    T = d.stored_period;
  end
  G = d.G;
  R = d.R;
  n = d.n;
  analytic = feval (plugin, inputs{:});

  % Central differences of the collocation rows, column by column.
  residual = @(xs, Ts, ps, intervals) colljac_residual_values (system_ref, xs, ps, Ts, d, intervals);
  scale = eps ^ (1 / 3);
  all_intervals = 0:d.N - 1;
  S = zeros (G + 1, G);
  for g = 1:G
    point = fix ((g - 1) / n);
    touching = unique ([fix(point / d.m) - (mod (point, d.m) == 0), fix(point / d.m)]);
    touching = touching(touching >= 0 & touching < d.N);
    h = scale * max (1, abs (x(g)));
    xp = x;  xp(g) = xp(g) + h;
    xm = x;  xm(g) = xm(g) - h;
    S(:, g) = (residual (xp, T, params, touching) - residual (xm, T, params, touching)) ...
              / (xp(g) - xm(g));
  end
  h = scale * max (1, abs (T));
  period_column = (residual (x, T + h, params, all_intervals) ...
                   - residual (x, T - h, params, all_intervals)) / (2 * h);
  collocation = 1:R;
  first = 1:n;
  last = R + (1:n);

  switch plugin
    case 'foldmat'
      D = zeros (G + 2);
      D(collocation, 1:G) = S(collocation, :);
      D = boundary (D, R + (1:n), first, last, 1, -1);
      % The phase row weights the vector field itself at the mesh points.
      X = reshape (x, n, d.P);
      plist = num2cell (params.');
      phase_record = record;
      names_of = fieldnames (record);
      field = colljac_field_at (system_ref, X, plist);
      phase_record.(names_of{26}) = field(:);
      phase = colljac_record (phase_record);
      D(G + 1, 1:G) = phase.phase_row;
      D(collocation, G + 1) = period_column(collocation);
      D(G + 2, 1:G + 1) = border (60, G + 1)';
      D(1:G + 1, G + 2) = border (61, G + 1);
      blocks = {'state columns', 1:G + 1, 1:G; 'period column', 1:G + 1, G + 1; ...
                'bordering rows', G + 2, 1:G + 1; 'bordering columns', 1:G + 2, G + 2};
    case 'flipmat'
      D = zeros (G + 1);
      D(collocation, 1:G) = S(collocation, :);
      D = boundary (D, R + (1:n), first, last, 1, 1);
      reference = record;
      names_of = fieldnames (record);
      reference.(names_of{26}) = border (43, G);
      flip = colljac_record (reference);
      D(G + 1, 1:G) = flip.phase_row;
      D(1:G, G + 1) = strided (values, 42, d);
      blocks = {'state columns', 1:G, 1:G; 'bordering rows', G + 1, 1:G; ...
                'bordering columns', 1:G + 1, G + 1};
    case 'torusmat'
      order = G + R + 2;
      D = zeros (order);
      D(collocation, 1:G) = S(collocation, :);
      D(R + collocation, R + (1:G)) = S(collocation, :);
      rows_of = 2 * R + (1:n);
      D = boundary (D, rows_of, first, R + (1:n), 1, -2 * kappa);
      D(sub2ind (size (D), rows_of, 2 * R + (1:n))) = 1;
      D(G + R + 1, 1:G + R) = border (67, G + R)';
      D(G + R + 2, 1:G + R) = border (68, G + R)';
      D(1:G + R, G + R + 1) = border (65, G + R);
      D(1:G + R, G + R + 2) = border (66, G + R);
      blocks = {'state columns', 1:G + R, 1:G + R; 'bordering rows', G + R + (1:2), 1:G + R; ...
                'bordering columns', 1:order, G + R + (1:2)};
    case 'branchmat'
      D = zeros (G + 1);
      D(collocation, 1:G) = S(collocation, :);
      D = boundary (D, R + (1:n), first, last, 1, -1);
      D(G + 1, 1:G) = border (58, G)';
      D(1:G, G + 1) = strided (values, 57, d);
      blocks = {'state columns', 1:G, 1:G; 'bordering rows', G + 1, 1:G; ...
                'bordering columns', 1:G + 1, G + 1};
    case 'branchmat_full'
      b = fix (double (values{87}(1)));
      D = zeros (G + 3);
      D(1:G + 1, 1:G) = S;
      D(1:G + 1, G + 1) = period_column;
      h = scale * max (1, abs (params(b)));
      pp = params;  pp(b) = pp(b) + h;
      pm = params;  pm(b) = pm(b) - h;
      D(1:G + 1, G + 2) = (residual (x, T, pp, all_intervals) ...
                           - residual (x, T, pm, all_intervals)) / (pp(b) - pm(b));
      D(G + 2, 1:G + 2) = border (58, G + 2)';
      D(G + 3, 1:G + 2) = border (59, G + 2)';
      D(1:G + 1, G + 3) = border (57, G + 1);
      blocks = {'state columns', 1:G + 1, 1:G; 'period column', 1:G + 1, G + 1; ...
                sprintf('parameter %d column', b), 1:G + 1, G + 2; ...
                'bordering rows', G + (2:3), 1:G + 2; 'bordering columns', 1:G + 3, G + 3};
  end

  if (~isequal (size (analytic), size (D)))
    error ('colljac:check', 'colljac_check: %s returned a %dx%d matrix; %dx%d expected', ...
           plugin, size (analytic, 1), size (analytic, 2), size (D, 1), size (D, 2));
  end
  A = full (analytic);
  floor_scale = 1e-8 * max ([max(abs (D(:))), 1]);
  names = blocks(:, 1)';
  errors = zeros (1, numel (names));
  for k = 1:numel (names)
    a = A(blocks{k, 2}, blocks{k, 3});
    e = D(blocks{k, 2}, blocks{k, 3});
    magnitude = max ([max(abs (a(:))), max(abs (e(:))), floor_scale]);
    errors(k) = max ([abs(a(:) - e(:)); 0]) / magnitude;
  end
  report.state = errors(1);
  report.period = NaN;
  report.params = [];
  is_period = strcmp (names, 'period column');
  if (any (is_period))
    report.period = errors(is_period);
  end
  if (strcmp (plugin, 'branchmat_full'))
    report.params = errors(3);
  end
  report.borders = max (errors(strncmp (names, 'bordering', 9)));
end

% The boundary entries: `left` at the first mesh point, `right` at the
% second one named, in the rows given.
function D = boundary (D, rows_of, first, second, left, right)
  D(sub2ind (size (D), rows_of, first)) = left;
  D(sub2ind (size (D), rows_of, second)) = right;
end

% A strided bordering column (flipmat, branchmat) in row order: value
% i*stride + r in row i*m*n + r, value N*stride + k in boundary row R + k.
function c = strided (values, position, d)
  stride = fix (double (values{35}(1)));
  v = double (values{position + 1}(:));
  mn = d.m * d.n;
  c = zeros (d.G, 1);
  for i = 0:d.N - 1
    c(i * mn + (1:mn)) = v(i * stride + (1:mn));
  end
  c(d.R + (1:d.n)) = v(d.N * stride + (1:d.n));
end
