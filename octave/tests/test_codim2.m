function test_codim2 ()
% test_codim2 ()
%
% The codimension-two points of curves of cycle bifurcations. First the
% test functions alone, on multipliers given in closed form along a path
% s in [-1, 1] through one point: the named test changes sign once, at
% s = 0, to rounding, and no other test of the curve changes sign, while
% the curve's own multipliers split as cyclemult's do at a Jordan block
% (1 +- 1e-8, 1 +- 1e-8 i, 1 +- 1e-4 as at N = 10), two real multipliers meet and leave as a
% complex pair, and kappa passes +-1. Then along curves followed by
% colljac_continue on the systems of colljac_test_block_system, where the
% points are known in closed form: fold_flip and fold_torus on a fold
% curve and a 1:1 resonance on another, fold_flip, two flip_torus and a
% 1:2 resonance on flip curves, each located
% to 1e-8, with its kappa, and the neutral saddle on the fold curve
% reported as such. (The torus curve's: test_torus_curve.)

  failures = {};
  count = 0;
  here = pwd ();
  cd (fullfile (getenv ('COLLJAC_OCTAVE_INST'), 'private'));
  codim2_tests = @colljac_codim2_tests;
  codim2_names = @colljac_codim2_names;
  codim2_locate = @colljac_codim2_locate;
  cd (here);

  % The roots of z^2 - 2 kappa z + 1: a torus curve's own pair.
  own_pair = @(kappa) kappa + [1; -1] * sqrt (complex (kappa ^ 2 - 1));
  jordan = {[1; 1], [1 + 1e-8; 1 - 1e-8], [1 + 1e-8i; 1 - 1e-8i], [1 + 1e-4; 1 - 1e-4]};
  twist = @(s, angle) exp (s) * exp ([1i; -1i] * angle);
  % kind, the name that changes sign at s = 0 ('' for none), multipliers (s), kappa (s).
  cases = {'fold',  'fold_flip',     @(s, J) [J; -exp(s); 0.3; 0.5 + 0.2i; 0.5 - 0.2i],  [];
           'fold',  'fold_torus',    @(s, J) [J; -0.4; twist(s, 0.9); 3],                   [];
           'fold',  'fold_torus',    @(s, J) [J; -0.4; twist(s, 3)],                        [];
           'fold',  'resonance_1_1', @(s, J) [J; exp(s); -0.3; 0.2],                         [];
           'fold',  'resonance_1_1', @(s, J) [J; exp(s); 0.95 + 0.2i; 0.95 - 0.2i; -2],      [];
           'fold',  '',              @(s, J) [J; meeting(s, 0.25); -0.5],                    [];
           'fold',  '',              @(s, J) [J; meeting(s, 4); -0.5; 0.1],                  [];
           'flip',  'fold_flip',     @(s, J) [J(1); -1; exp(s); 0.2; 0.4 + 0.3i; 0.4 - 0.3i], [];
           'flip',  'flip_torus',    @(s, J) [J(1); -1; -0.5; twist(s, 2)],                 [];
           'flip',  'resonance_1_2', @(s, J) [J(1); -1; -exp(s); 0.3],                       [];
           'flip',  '',              @(s, J) [J(1); -1; meeting(s, 0.25); 10],                [];
           'torus', 'resonance_1_1', @(s, J) [J(1); own_pair(1 - 0.2 * s); 0.2; -0.3],       @(s) 1 - 0.2 * s;
           'torus', 'resonance_1_2', @(s, J) [J(1); own_pair(-1 + 0.2 * s); 0.2; 3],         @(s) -1 + 0.2 * s;
           'torus', 'resonance_1_3', @(s, J) [J(1); own_pair(-0.5 + 0.2 * s); 0.2],          @(s) -0.5 + 0.2 * s;
           'torus', 'resonance_1_4', @(s, J) [J(1); own_pair(0.2 * s); -0.2],                @(s) 0.2 * s;
           'torus', 'fold_torus',    @(s, J) [J(1); own_pair(0.3); exp(s); -0.2; 0.1],       @(s) 0.3;
           'torus', 'flip_torus',    @(s, J) [J(1); own_pair(0.3); -exp(s); 0.2],            @(s) 0.3;
           'torus', 'torus_torus',   @(s, J) [J(1); own_pair(0.3); twist(s, 2.5); 0.1],      @(s) 0.3;
           'torus', '',              @(s, J) [J(1); own_pair(0.3); meeting(s, 0.25); -3],    @(s) 0.3};
  grid = linspace (-1, 1, 41) + 0.0123;
  for j = 1:size (cases, 1)
    [kind, name, multipliers, kappa_of] = cases{j, :};
    if (isempty (kappa_of))
      kappa_of = @(s) [];
    end
    names = codim2_names (kind);
    for v = 1:numel (jordan)
      if (v == 4 && ~strcmp (kind, 'fold'))
        continue;      % the trivial multiplier alone is not split so
      end
      count = count + 1;
      label = sprintf ('%s curve, %s, own multipliers %s', kind, empty_as (name, 'no point'), ...
                       num2str (jordan{v}.', '%.8g '));
      values = zeros (numel (names), numel (grid));
      for g = 1:numel (grid)
        values(:, g) = codim2_tests (kind, multipliers (grid(g), jordan{v}), kappa_of (grid(g)));
      end
      changes = sum (sign (values(:, 1:end - 1)) .* sign (values(:, 2:end)) < 0, 2);
      expected = double (strcmp (names, name));
      if (~isequal (changes, expected(:)))
        failures{end + 1} = sprintf ('%s: sign changes %s, not %s (names %s)', label, ...
                                     num2str (changes.'), num2str (expected(:).'), strjoin (names(:).', ' '));
        continue;
      end
      if (isempty (name))
        continue;
      end
      q = find (strcmp (names, name));
      one = @(s) pick (codim2_tests (kind, multipliers (s, jordan{v}), kappa_of (s)), q);
      zero = fzero (one, [-1, 1], optimset ('TolX', 1e-15));
      % On a flip or torus curve the trivial multiplier is 1 + 1e-8 in
      % the second case, which moves the zero of a test with it.
      if (~(abs (zero) < 1e-10 + 1e-8 * (v == 2 && ~strcmp (kind, 'fold'))))
        failures{end + 1} = sprintf ('%s: the zero at s = %g, not 0', label, zero);
      end
    end
  end

  % Too few multipliers for a test: NaN (a fold curve of n = 3 has no
  % complex pair besides its own). Multipliers from 1e-150 to 1e150 in a
  % cycle of 300: the tests finite and not 0 (their products underflow).
  count = count + 1;
  small = codim2_tests ('fold', [1; 1; -0.5], []);
  if (~(isnan (small(2)) && small(1) > 0 && small(3) < 0))
    failures{end + 1} = sprintf ('n = 3 on a fold curve: tests %s, not [+, NaN, -]', num2str (small.'));
  end
  count = count + 1;
  spread = 10 .^ (linspace(-150, 150, 297)' + 0.37);
  for kind = {'fold', 'flip'}
    values = codim2_tests (kind{1}, [1; 2 * strcmp(kind{1}, 'fold') - 1; -0.5; spread], []);
    if (~all (isfinite (values) & values ~= 0))
      failures{end + 1} = sprintf ('n = 300, multipliers 1e-150 to 1e150, %s curve: tests %s', ...
                                   kind{1}, num2str (values.'));
    end
  end

  % Locating with a corrector of closed form: the point u = [x; T; p_a;
  % p_b] of G = 4 states is the guess itself, the multipliers functions of
  % p_b with the point at p_b = 0.3; a corrector that fails near the point
  % ends the narrowing with a warning and the bracket it had; a pair test's
  % zero at two real multipliers is a neutral saddle.
  prob = struct ('G', 4, 'P', 2);
  at = @(pb) [zeros(4, 1); 2 * pi; 0.1; pb];
  flip_point = @(u) struct ('u', u, 'multipliers', [1; -1; -exp(u(end) - 0.3); 0.2], 'kappa', []);
  saddle_point = @(u) struct ('u', u, 'multipliers', [1; 1; 2 * exp(u(end) - 0.3); 0.5; -0.2], ...
                              'kappa', []);
  picky = @(u, d) refuse_near (flip_point (u), 0.3, 0.05);
  % kind, name, point, corrector, want kind, whether a warning.
  locating = {'flip', 'resonance_1_2', flip_point,   @(u, d) flip_point (u),   'resonance_1_2',  false;
              'fold', 'fold_torus',    saddle_point, @(u, d) saddle_point (u), 'neutral_saddle', false;
              'flip', 'resonance_1_2', flip_point,   picky,                    'resonance_1_2',  true};
  for j = 1:size (locating, 1)
    [kind, name, point, corrector, want_kind, warns] = locating{j, :};
    count = count + 1;
    lastwarn ('');
    e = codim2_locate (prob, kind, name, point (at (0)), point (at (1)), corrector, struct ());
    [ignored, id] = lastwarn ();
    warned = strcmp (id, 'colljac:codim2:locate');
    % The point is within its bracket of the zero (to rounding where the
    % corrector answers everywhere).
    miss = abs (e.p(2) - 0.3);
    fits = miss <= e.bracket + 1e-12 && (warns || (miss < 1e-10 && e.bracket < 1e-10));
    if (~(strcmp (e.kind, want_kind) && warned == warns && fits))
      failures{end + 1} = sprintf (['locating %s (%s) with a closed-form corrector: %s at p_b = %.12g, ' ...
                                    'bracket %.3g, warning %d'], name, func2str (corrector), e.kind, ...
                                   e.p(2), e.bracket, warned);
    end
  end

  % The fixtures' multipliers from cyclemult against their closed form.
  fixtures = {'fold', [-0.36, 1.2]; 'fold', [-0.2, 1.2]; 'fold', [-0.5, 1.7]; 'torus', [0.2, 0.3]; 'torus', [0.01, 0.43]};
  for j = 1:size (fixtures, 1)
    [which, p] = fixtures{j, :};
    sys = colljac_test_block_system (which);
    [prob, u] = cycle_at (sys, p, 1, 20);
    count = count + 1;
    s = colljac_multipliers (prob, u);
    want = sys.multipliers (p);
    miss = max (abs (sort_multipliers (s.all) - sort_multipliers (want)) ./ max (1, abs (sort_multipliers (want))));
    if (~(miss < 1e-7))
      failures{end + 1} = sprintf ('%s system at (%g, %g): multipliers %g from the closed form', ...
                                   which, p(1), p(2), miss);
    end
  end

  % Along curves (m = 4, N intervals), each from (p1, p2) until p2 has reached
  % `reach` (or one step past the last event where last is true): the fold system's fold curve p1 = -p2^2/4; its flip curve
  % p1 = 3/4 - p2, which turns at its fold_flip point onto the inner
  % cycles (their multiplier e^(2 pi 2 r^2 (p2 - 2 r^2)) times e^(2 pi
  % (p2 - 1/4)) is 1, a neutral saddle, where 2 r^2 = p2 + sqrt ((p2 - 1)
  % (p2 - 3)) and (2 r^2) sqrt (...) = p2 - 1/4: p2 = 3/4 + sqrt (3)/12);
  % the torus system's flip curve p1 = 2/5 - p2; the resonance system's
  % flip curve p1 = p2^2 through its 1:2 point; the jordan system's fold
  % curve p1 = -(p2 - 1/2)^2/4 through its 1:1 point (N = 20: the test
  % sums the three multipliers at 1, whose discretization error at N = 10
  % puts the point 1.7e-8 off).
  root = (sqrt (13 / 5) - 1) / 2;
  runs = {'fold', 'fold', [-0.09, 0.6], [-2, 1; 0.5, 1.6], 1.6, false, 10, @(p) p(1, :) + p(2, :) .^ 2 / 4, ...
          {'fold_flip', [-1/4, 1], [];  'neutral_saddle', [-25/64, 5/4], []; ...
           'fold_torus', [-9/16, 3/2], cos(3 * pi / 5)};
          'fold', 'flip', [0.05, 0.7], [-1, 1; 0.65, 1.1], 0.999, true, 10, @(p) p(1, :) + p(2, :) - 3/4, ...
          {'neutral_saddle', [-sqrt(3) / 12, 3/4 + sqrt(3) / 12], []; 'fold_flip', [-1/4, 1], []};
          'torus', 'flip', [0.25, 0.15], [-1, 1; 0.1, 0.45], 0.45, false, 10, @(p) p(1, :) + p(2, :) - 2/5, ...
          {'flip_torus', [2/5 - root, root], cos(2 * pi * root); ...
           'flip_torus', [1/25, 9/25], cos(37 * pi / 50)};
          'resonance', 'flip', [0.16, 0.4], [-1, 1; 0.3, 0.6], 0.6, false, 10, @(p) p(1, :) - p(2, :) .^ 2, ...
          {'resonance_1_2', [1/4, 1/2], []};
          'jordan', 'fold', [-1/4, 3/2], [-3, 1; 1.2, 3.2], 3.2, false, 20, ...
          @(p) p(1, :) + (p(2, :) - 1/2) .^ 2 / 4, {'resonance_1_1', [-1, 5/2], []}};
  for j = 1:size (runs, 1)
    [which, kind, p, range, reach, last, N, curve, want] = runs{j, :};
    sys = colljac_test_block_system (which);
    [prob, u] = cycle_at (sys, p, [1, 2], N);
    label = sprintf ('%s curve of the %s system', kind, which);
    count = count + 1;
    try
      % Past its last point the fold system's flip curve runs into the
      % inner cycles' Hopf point at p2 = 3/4.
      opts = colljac_options ('Curve', kind, 'Range', range, 'MaxStep', 0.03);
      if (last)
        opts = colljac_options (opts, 'Events', size (want, 1), 'Beyond', 1);
      end
      warning ('off', 'colljac:curve');
      result = colljac_continue (prob, [u; p(2)], opts);
      warning ('on', 'colljac:curve');
    catch err
      failures{end + 1} = sprintf ('%s: %s', label, err.message);
      continue;
    end
    off = max (abs (curve (result.p)));
    if (~(off < 1e-8) || max (result.p(2, :)) < reach)
      failures{end + 1} = sprintf ('%s: reached p2 = %g, %g off the closed form', label, ...
                                   max (result.p(2, :)), off);
    end
    kinds = cell (1, numel (result.events));
    for k = 1:numel (result.events)
      kinds{k} = result.events(k).kind;
    end
    count = count + 1;
    if (~isequal (kinds(:), want(:, 1)))
      failures{end + 1} = sprintf ('%s: events %s, not %s', label, strjoin (kinds, ' '), ...
                                   strjoin (want(:, 1).', ' '));
      continue;
    end
    for k = 1:numel (kinds)
      e = result.events(k);
      count = count + 1;
      miss = max (abs (e.p(:).' - want{k, 2}));
      kappa_miss = 0;
      if (~isempty (want{k, 3}))
        kappa_miss = abs (e.kappa - want{k, 3});
      end
      % (Not a double multiplier of a Jordan block, the fold's 1 or the
      % 1:2 point's -1, which the discretization splits by the square
      % root of its error.)
      double_at = [];
      cluster = 2;
      if (strcmp (kind, 'fold') || strcmp (e.kind, 'fold_flip'))
        double_at = 1;
        cluster = 2 + strcmp (e.kind, 'resonance_1_1');
      elseif (strcmp (e.kind, 'resonance_1_2'))
        double_at = -1;
      end
      exact = sort_multipliers (apart_from (double_at, cluster, sys.multipliers (want{k, 2})));
      found = sort_multipliers (apart_from (double_at, cluster, e.multipliers));
      mu_miss = max ([0; abs(found - exact) ./ max(1, abs (exact))]);
      if (~(miss < 1e-8 && kappa_miss < 1e-8 && e.bracket < 1e-8 && mu_miss < 1e-6))
        failures{end + 1} = sprintf (['%s: %s at (%.12g, %.12g), %.2g from the closed form, ' ...
                                      'kappa %.2g off, bracket %.2g, multipliers %.2g off (relative)'], ...
                                     label, e.kind, e.p(1), e.p(2), miss, kappa_miss, e.bracket, mu_miss);
      end
    end
  end

  colljac_test_report (failures, count);
end

% Two real multipliers with product q that meet at s = 0 and leave as a
% complex pair (s > 0).
function mu = meeting (s, q)
  centre = sqrt (q);
  mu = centre + [1; -1] * sqrt (complex (-s)) * 0.3 * centre;
end

% mu without the cluster nearest double_at (none for []).
function mu = apart_from (double_at, cluster, mu)
  if (~isempty (double_at))
    [ignored, order] = sort (abs (mu - double_at));
    mu = mu(order(cluster + 1:end));
  end
end

% point, or the error a corrector raises within width of centre.
function point = refuse_near (point, centre, width)
  if (abs (point.u(end) - centre) < width)
    error ('test:refused', 'no point of the curve here');
  end
end

function v = pick (values, q)
  v = values(q);
end

function text = empty_as (text, instead)
  if (isempty (text))
    text = instead;
  end
end

% The multipliers in an order that does not depend on rounding: by real
% part, then imaginary part.
function mu = sort_multipliers (mu)
  mu = mu(:);
  [ignored, order] = sortrows ([round(real (mu) * 1e6), imag(mu)]);
  mu = mu(order);
end

% The exact cycle of radius sqrt (radius2 (p)), period 2 pi, as a point
% [x; T; p1] of the problem with the free parameters free.
function [prob, u] = cycle_at (sys, p, free, N)
  prob = colljac_problem (sys, p, free, sys.n, N, 4);
  t = 2 * pi * prob.mesh.t(:).';
  r = sqrt (sys.radius2 (p));
  X = [r * cos(t); r * sin(t); repmat(sys.rest (p), 1, prob.P)];
  u = [X(:); 2 * pi; p(1)];
end
