function test_torus_curve ()
% test_torus_curve ()
%
% A torus curve followed by colljac_continue against its closed form, on
% the torus system of colljac_test_block_system (N = 10, m = 4): the
% cycle is the unit circle of period 2 pi and its pair e^(2 pi (c +- i w))
% with c = p1 - p2^2, w = p2 is on the unit circle along p1 = p2^2, where
% kappa = cos (2 pi p2). Every point of the curve over p2 in [0.12, 0.36]
% is checked to 1e-8 in p1, kappa and T, cyclemult's pair to 1e-6 of
% e^(+-2 pi i p2), and the codimension-two points on it are located to
% 1e-8 of
%   torus_torus    p2 = 1/5   (the second pair's c2 = p1 - 1/25 = 0)
%   resonance_1_4  p2 = 1/4   (kappa = 0)
%   flip_torus     p2 = (sqrt (13/5) - 1) / 2   (p1 + p2 = 2/5: -1)
%   resonance_1_3  p2 = 1/3   (kappa = -1/2),
% in this order, from both ends of the range. Then the torus curve p2 = 1/2
% of the resonance system, kappa = -cos (2 pi sqrt (1/4 - p1)), followed
% in p1 from 0.15 through its end at the flip curve (a 1:2 point, kappa =
% -1) to where the pair is real, kappa = -cosh (2 pi sqrt (p1 - 1/4)),
% with resonance_1_4 at p1 = 3/16, resonance_1_3 at 2/9 and
% resonance_1_2 at 1/4 located to 1e-8 (N = 20: past kappa = -1 the real
% pair's e^(2 pi sqrt (p1 - 1/4)) takes kappa 1e-8 off at N = 10). Last
% the fold system's torus curve p2 = 3/2, kappa = cos (3 pi / 5), from the
% outer cycles through their fold at p1 = -9/16 (fold_torus, located to
% 1e-8) onto the inner ones; and the jordan system's torus curve through
% its end at the 1:1 point (-1, 5/2) on the fold curve to where the pair is
% real (kappa > 1), with resonance_1_3, resonance_1_4 and resonance_1_1
% located to 1e-8 (N = 20).

  failures = {};
  count = 0;
  sys = colljac_test_block_system ('torus');
  root = (sqrt (13 / 5) - 1) / 2;
  want = {'torus_torus', 1/5; 'resonance_1_4', 1/4; 'flip_torus', root; 'resonance_1_3', 1/3};
  range = [-1, 1; 0.12, 0.36];
  starts = [0.13, 1; 0.355, -1];
  for j = 1:size (starts, 1)
    p2 = starts(j, 1);
    direction = starts(j, 2);
    p = [p2 ^ 2, p2];
    prob = colljac_problem (sys, p, [1, 2], sys.n, 10, 4);
    t = 2 * pi * prob.mesh.t(:).';
    X = [cos(t); sin(t); zeros(sys.n - 2, prob.P)];
    % A start a little off the curve, kappa left to the multipliers.
    y = [X(:); 2 * pi; p(1) + 1e-3; p(2)];
    label = sprintf ('torus curve from p2 = %g', p2);
    count = count + 1;
    try
      opts = colljac_options ('Curve', 'torus', 'Range', range, 'MaxStep', 0.1, ...
                              'Direction', direction);
      warning ('off', 'colljac:curve');
      result = colljac_continue (prob, y, opts);
      warning ('on', 'colljac:curve');
    catch err
      failures{end + 1} = sprintf ('%s: %s', label, err.message);
      continue;
    end
    p1 = result.p(1, :);
    p2s = result.p(2, :);
    on_circle = zeros (size (p1));
    for k = 1:numel (p1)
      mu = result.multipliers(:, k);
      pair = exp (2 * pi * 1i * p2s(k));
      on_circle(k) = min (abs (mu - pair)) + abs (abs (mu(abs (mu - pair) == min (abs (mu - pair)))) - 1);
    end
    off = [max(abs (p1 - p2s .^ 2)), max(abs (result.kappa - cos (2 * pi * p2s))), ...
           max(abs (result.T - 2 * pi)), max(on_circle)];
    if (~all (off < [1e-8, 1e-8, 1e-8, 1e-6]) || ~strcmp (result.kind, 'torus'))
      failures{end + 1} = sprintf ('%s: p1 %.2g, kappa %.2g, T %.2g, the pair %.2g off the closed form', ...
                                   label, off);
    end
    count = count + 1;
    covered = [min(p2s), max(p2s)];
    if (~(covered(1) < range(2, 1) + 0.02 && covered(2) > range(2, 2) - 0.02))
      failures{end + 1} = sprintf ('%s: p2 from %g to %g only', label, covered);
    end
    kinds = cell (1, numel (result.events));
    for k = 1:numel (result.events)
      kinds{k} = result.events(k).kind;
    end
    order = want(:, 1);
    if (direction < 0)
      order = flipud (order);
    end
    count = count + 1;
    if (~isequal (kinds(:), order))
      failures{end + 1} = sprintf ('%s: events %s, not %s', label, strjoin (kinds, ' '), ...
                                   strjoin (order.', ' '));
      continue;
    end
    for k = 1:numel (kinds)
      e = result.events(k);
      exact = want{strcmp (want(:, 1), e.kind), 2};
      count = count + 1;
      miss = [abs(e.p(2) - exact), abs(e.p(1) - exact ^ 2), abs(e.kappa - cos (2 * pi * exact))];
      if (~(all (miss < 1e-8) && e.bracket < 1e-8))
        failures{end + 1} = sprintf ('%s: %s at p2 = %.12g, (p2, p1, kappa) %s off, bracket %.2g', ...
                                     label, e.kind, e.p(2), num2str (miss, '%.2g '), e.bracket);
      end
    end
  end

  % The resonance system's torus curve: p2 is the first free parameter,
  % since at fixed p2 = 1/2 every p1 is a torus point.
  sys = colljac_test_block_system ('resonance');
  p = [0.15, 0.5];
  prob = colljac_problem (sys, p, [2, 1], sys.n, 20, 4);
  t = 2 * pi * prob.mesh.t(:).';
  X = [cos(t); sin(t); zeros(sys.n - 2, prob.P)];
  y = [X(:); 2 * pi; p(2); p(1); -cos(2 * pi * sqrt (0.25 - p(1)))];
  label = 'torus curve of the resonance system';
  count = count + 1;
  try
    opts = colljac_options ('Curve', 'torus', 'Range', [-1, 1; 0.14, 0.27], 'MaxStep', 0.05);
    warning ('off', 'colljac:curve');
    result = colljac_continue (prob, y, opts);
    warning ('on', 'colljac:curve');
  catch err
    failures{end + 1} = sprintf ('%s: %s', label, err.message);
    colljac_test_report (failures, count);
    return;
  end
  p1 = result.p(2, :);
  exact_kappa = -cos (2 * pi * sqrt (complex (0.25 - p1)));
  off = [max(abs (result.p(1, :) - 0.5)), max(abs (result.kappa - real (exact_kappa))), ...
         max(abs (result.T - 2 * pi))];
  if (~all (off < 1e-8) || max (p1) < 0.27)
    failures{end + 1} = sprintf ('%s: to p1 = %g, p2 %.2g, kappa %.2g, T %.2g off the closed form', ...
                                 label, max (p1), off);
  end
  want = {'resonance_1_4', 3/16, 0; 'resonance_1_3', 2/9, -1/2; 'resonance_1_2', 1/4, -1};
  kinds = cell (1, numel (result.events));
  for k = 1:numel (result.events)
    kinds{k} = result.events(k).kind;
  end
  count = count + 1;
  if (~isequal (kinds(:), want(:, 1)))
    failures{end + 1} = sprintf ('%s: events %s, not %s', label, strjoin (kinds, ' '), ...
                                 strjoin (want(:, 1).', ' '));
  else
    for k = 1:numel (kinds)
      e = result.events(k);
      count = count + 1;
      miss = [abs(e.p(2) - want{k, 2}), abs(e.p(1) - 0.5), abs(e.kappa - want{k, 3})];
      if (~(all (miss < 1e-8) && e.bracket < 1e-8))
        failures{end + 1} = sprintf ('%s: %s at p1 = %.12g, (p1, p2, kappa) %s off, bracket %.2g', ...
                                     label, e.kind, e.p(2), num2str (miss, '%.2g '), e.bracket);
      end
    end
  end

  % The fold system's torus curve, p2 first for the same reason.
  sys = colljac_test_block_system ('fold');
  p = [-0.5, 1.5];
  prob = colljac_problem (sys, p, [2, 1], sys.n, 10, 4);
  t = 2 * pi * prob.mesh.t(:).';
  r = sqrt (sys.radius2 (p));
  X = [r * cos(t); r * sin(t); zeros(sys.n - 2, prob.P)];
  y = [X(:); 2 * pi; p(2); p(1); cos(3 * pi / 5)];
  label = 'torus curve of the fold system';
  count = count + 1;
  try
    opts = colljac_options ('Curve', 'torus', 'Range', [-1, 2; -0.6, -0.3], 'MaxStep', 0.05, ...
                            'Direction', -1);
    warning ('off', 'colljac:curve');
    result = colljac_continue (prob, y, opts);
    warning ('on', 'colljac:curve');
  catch err
    failures{end + 1} = sprintf ('%s: %s', label, err.message);
    colljac_test_report (failures, count);
    return;
  end
  % The radius at the last point: the inner cycle's.
  last = result.points(:, end);
  p1 = result.p(2, end);
  inner = (1.5 - sqrt (2.25 + 4 * p1)) / 2;
  radius2 = last(1) ^ 2 + last(2) ^ 2;
  off = [max(abs (result.p(1, :) - 1.5)), max(abs (result.kappa - cos (3 * pi / 5))), ...
         max(abs (result.T - 2 * pi)), abs(radius2 - inner)];
  if (~all (off < 1e-8) || p1 < -0.3)
    failures{end + 1} = sprintf ('%s: to p1 = %g, p2 %.2g, kappa %.2g, T %.2g, inner radius^2 %.2g off', ...
                                 label, p1, off);
  end
  count = count + 1;
  if (numel (result.events) ~= 1 || ~strcmp (result.events(1).kind, 'fold_torus'))
    kinds = cell (1, numel (result.events));
    for k = 1:numel (result.events)
      kinds{k} = result.events(k).kind;
    end
    failures{end + 1} = sprintf ('%s: events %s, not fold_torus', label, strjoin (kinds, ' '));
  else
    e = result.events(1);
    miss = [abs(e.p(2) + 9/16), abs(e.p(1) - 1.5), abs(e.kappa - cos (3 * pi / 5))];
    if (~(all (miss < 1e-8) && e.bracket < 1e-8))
      failures{end + 1} = sprintf ('%s: fold_torus at p1 = %.12g, (p1, p2, kappa) %s off, bracket %.2g', ...
                                   label, e.p(2), num2str (miss, '%.2g '), e.bracket);
    end
  end

  % The jordan system's torus curve, from rho = r^2 = 1.15 down to 0.95.
  sys = colljac_test_block_system ('jordan');
  curve_at = @(rho) [-rho .^ 2 + rho / 2 - 1/2; 2 * rho + 1 ./ (2 * rho)];
  p = curve_at (1.15).';
  prob = colljac_problem (sys, p, [1, 2], sys.n, 20, 4);
  t = 2 * pi * prob.mesh.t(:).';
  r = sqrt (sys.radius2 (p));
  X = [r * cos(t); r * sin(t); repmat(sys.rest (p), 1, prob.P)];
  y = [X(:); 2 * pi; p(1); p(2); cos(2 * pi * sqrt (0.15))];
  label = 'torus curve of the jordan system';
  count = count + 1;
  try
    opts = colljac_options ('Curve', 'torus', 'Range', [-3, 1; 2.43, 2.76], 'MaxStep', 0.06, ...
                            'Direction', -1);
    warning ('off', 'colljac:curve');
    result = colljac_continue (prob, y, opts);
    warning ('on', 'colljac:curve');
  catch err
    failures{end + 1} = sprintf ('%s: %s', label, err.message);
    colljac_test_report (failures, count);
    return;
  end
  % rho from p2 = 2 rho + 1/(2 rho), rho > 1/2.
  rho = (result.p(2, :) + sqrt (result.p(2, :) .^ 2 - 4)) / 4;
  exact = curve_at (rho);
  off = [max(abs (result.p(1, :) - exact(1, :))), ...
         max(abs (result.kappa - real (cos (2 * pi * sqrt (complex (rho - 1)))))), ...
         max(abs (result.T - 2 * pi))];
  if (~all (off < 1e-8) || min (rho) > 0.96)
    failures{end + 1} = sprintf ('%s: to rho = %g, p1 %.2g, kappa %.2g, T %.2g off the closed form', ...
                                 label, min (rho), off);
  end
  want = {'resonance_1_3', curve_at(10/9).', -1/2; 'resonance_1_4', curve_at(17/16).', 0; ...
          'resonance_1_1', [-1, 5/2], 1};
  kinds = cell (1, numel (result.events));
  for k = 1:numel (result.events)
    kinds{k} = result.events(k).kind;
  end
  count = count + 1;
  if (~isequal (kinds(:), want(:, 1)))
    failures{end + 1} = sprintf ('%s: events %s, not %s', label, strjoin (kinds, ' '), ...
                                 strjoin (want(:, 1).', ' '));
  else
    for k = 1:numel (kinds)
      e = result.events(k);
      count = count + 1;
      miss = [abs(e.p(:).' - want{k, 2}), abs(e.kappa - want{k, 3})];
      if (~(all (miss < 1e-8) && e.bracket < 1e-8))
        failures{end + 1} = sprintf ('%s: %s at (%.12g, %.12g), (p1, p2, kappa) %s off, bracket %.2g', ...
                                     label, e.kind, e.p(1), e.p(2), num2str (miss, '%.2g '), e.bracket);
      end
    end
  end
  colljac_test_report (failures, count);
end
