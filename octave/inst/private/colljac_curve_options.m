function opts = colljac_curve_options (opts)
% opts = colljac_curve_options (opts)
%
% The options a curve's continuation reads, from colljac_options' structure
% (or [] or a structure with some of the names): each missing name takes
% its default. A one-parameter Range, [p_min, p_max], bounds p_a.

  defaults = struct ('Curve', 'cycle', 'Direction', 1, 'InitialStep', 0.05, 'MaxStep', 0.2, ...
                     'MinStep', 1e-6, 'MaxSteps', 200, 'Range', [-Inf, Inf; -Inf, Inf], ...
                     'Detect', {{}}, 'Events', Inf, 'Beyond', 3, 'Verbose', false, ...
                     'Tolerance', 1e-11, 'MaxIterations', 12);
  given = struct ();
  if (isstruct (opts))
    given = opts;
  end
  detect_given = isfield (given, 'Detect');
  names = fieldnames (defaults);
  opts = defaults;
  for k = 1:numel (names)
    if (isfield (given, names{k}) && ~isempty (given.(names{k})))
      opts.(names{k}) = given.(names{k});
    end
  end
  if (detect_given)
    opts.Detect = given.Detect;
  else
    opts.Detect = 'all';
  end
  if (numel (opts.Range) == 2)
    opts.Range = [opts.Range(:).'; -Inf, Inf];
  end
end
