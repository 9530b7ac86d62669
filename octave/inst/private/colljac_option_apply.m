function opts = colljac_option_apply (caller, opts, pairs)
% opts = colljac_option_apply (caller, opts, pairs)
%
% The option structure opts (any case of the names; [] for none) with the
% name/value pairs of the cell array pairs put in: every name of
% colljac_option_names a field in its stored case, [] where unset. A name
% that is not one of them, or a value of the wrong kind, is the error
% colljac:<caller>:<name> naming it.

  names = colljac_option_names ();
  given = opts;
  opts = cell2struct (cell (numel (names), 1), names, 1);
  if (isstruct (given))
    if (numel (given) ~= 1)
      error (['colljac:' caller ':options'], ...
             '%s: the options must be one structure; it is a %d-by-%d structure array', ...
             caller, size (given, 1), size (given, 2));
    end
    fields = fieldnames (given);
    for k = 1:numel (fields)
      opts.(stored_name (caller, names, fields{k})) = given.(fields{k});
    end
  elseif (~(isnumeric (given) && isempty (given)))
    error (['colljac:' caller ':options'], ...
           '%s: the options must be a structure from colljac_options or []; they are a %s', ...
           caller, class (given));
  end
  for k = 1:2:numel (pairs)
    if (~(ischar (pairs{k}) && size (pairs{k}, 1) == 1))
      error (['colljac:' caller ':name'], ...
             '%s: argument %d must be an option''s name; it is a %s', caller, k, class (pairs{k}));
    end
    opts.(stored_name (caller, names, pairs{k})) = pairs{k + 1};
  end
  for k = 1:numel (names)
    check_value (caller, names{k}, opts.(names{k}));
  end
end

function name = stored_name (caller, names, given)
  match = find (strcmpi (names, given));
  if (isempty (match))
    error (['colljac:' caller ':name'], '%s: ''%s'' is not an option; the options are %s', ...
           caller, given, strjoin (names, ', '));
  end
  name = names{match};
end

% [] leaves an option unset; any other value must be of its kind.
function check_value (caller, name, value)
  if (isnumeric (value) && isempty (value))
    return;
  end
  switch name
    case 'Curve'
      colljac_require (caller, name, value, 'text', 'oneof', ...
                       {'cycle', 'fold', 'flip', 'torus', 'branch'});
    case 'Direction'
      colljac_require (caller, name, value, 'real scalar finite nonzero');
    case {'InitialStep', 'MaxStep', 'MinStep', 'Tolerance'}
      colljac_require (caller, name, value, 'real scalar finite positive');
    case 'MaxSteps'
      colljac_require (caller, name, value, 'real scalar finite integer nonnegative');
    case 'Range'
      colljac_require (caller, name, value, 'real', 'holds', {@is_range, ...
                       '[p_min, p_max], or for a curve one such row per free parameter, with p_min <= p_max'});
    case 'Detect'
      colljac_require (caller, name, value, 'cell', 'oneof', colljac_detect_names ('all'));
    case 'Events'
      colljac_require (caller, name, value, 'real scalar integer nonnegative');
    case 'Beyond'
      colljac_require (caller, name, value, 'real scalar finite integer nonnegative');
    case 'Verbose'
      colljac_require (caller, name, value, 'logical');
    case 'MaxIterations'
      colljac_require (caller, name, value, 'real scalar finite integer positive');
  end
end

function ok = is_range (r)
  ok = (numel (r) == 2 || isequal (size (r), [2, 2])) && ~any (isnan (r(:)));
  if (ok)
    r = reshape (r, [], 2);
    ok = all (r(:, 1) <= r(:, 2));
  end
end
