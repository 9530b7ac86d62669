function [report, names, errors, analytic, D, options] = colljac_curve_check (options, prob, y, varargin)
% [report, names, errors, analytic, D, options] = colljac_curve_check (options, prob, y, 'curve', kind, ...)
%
% colljac_check's check of a curve's test-function gradients: the rows of
% colljac_curve_test against central differences of the test function
% (with the same borders), unknown by unknown, as blocks state, period,
% p_a, p_b (and kappa).

  me = 'colljac_check';
  colljac_require (me, 'prob', prob, 'problem', 'holds', ...
                   {@(q) numel (q.free) == 2, 'with two free parameters'});
  options.curve = '';
  options.borders = [];
  rest = varargin;
  if (mod (numel (rest), 2) ~= 0)
    error ('colljac:check', 'colljac_check: options come as name, value pairs');
  end
  for k = 1:2:numel (rest)
    if (~(ischar (rest{k}) && any (strcmp (rest{k}, {'curve', 'borders', 'tolerance', 'quiet'}))))
      error ('colljac:check', ['colljac_check: unknown option ''%s'' for a curve; the options ' ...
                               'are curve, borders, tolerance, quiet'], num2str (rest{k}));
    end
    options.(rest{k}) = rest{k + 1};
  end
  kinds = {'fold', 'flip', 'torus', 'branch'};
  colljac_require (me, 'curve', options.curve, 'text', 'oneof', kinds);
  colljac_require (me, 'tolerance', options.tolerance, 'real scalar nonnegative');
  colljac_require (me, 'quiet', options.quiet, 'logical');
  kind = options.curve;
  G = prob.G;
  torus = strcmp (kind, 'torus');
  colljac_require (me, 'y', y, 'real vector finite', 'numel', G + 3 + torus);
  y = y(:);
  borders = options.borders;
  if (isempty (borders))
    plugin_kind = kind;
    if (strcmp (kind, 'branch'))
      plugin_kind = 'branch_full';
    end
    [prob1, u1, kappa] = colljac_curve_slice (prob, y);
    borders = colljac_border_update (plugin_kind, prob1, u1, [], kappa);
  end
  [g, analytic] = colljac_curve_test (kind, prob, y, borders, colljac_curve_local (prob, y, kind));
  D = zeros (size (analytic));
  scale = eps ^ (1 / 3);
  for i = 1:numel (y)
    h = scale * max (1, abs (y(i)));
    yp = y;  yp(i) = yp(i) + h;
    ym = y;  ym(i) = ym(i) - h;
    D(:, i) = (value (kind, prob, yp, borders) - value (kind, prob, ym, borders)) / (yp(i) - ym(i));
  end
  % Each row against its own scale: the test functions' sizes differ.
  blocks = {1:G, G + 1, G + 2, G + 3};
  names = {'state', 'period', 'p_a', 'p_b'};
  if (torus)
    blocks{end + 1} = G + 4;
    names{end + 1} = 'kappa';
  end
  errors = zeros (1, numel (blocks));
  for k = 1:numel (blocks)
    for r = 1:size (D, 1)
      magnitude = max ([max(abs (analytic(r, :))), max(abs (D(r, :))), realmin]);
      errors(k) = max (errors(k), max (abs (analytic(r, blocks{k}) - D(r, blocks{k}))) / magnitude);
    end
  end
  report = struct ('kind', kind, 'g', g, 'state', errors(1), 'period', errors(2), ...
                   'params', errors(3:4), 'kappa', NaN);
  if (torus)
    report.kappa = errors(5);
  end
  names = strcat (names, ' gradient');
  options.plugin = [kind ' curve'];
end

function g = value (kind, prob, y, borders)
  g = colljac_curve_test (kind, prob, y, borders, []);
end
