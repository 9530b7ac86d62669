function colljac_require (caller, name, value, description, varargin)
% colljac_require (caller, name, value, description)
% colljac_require (caller, name, value, description, detail, limit, ...)
%
% The argument checks of the toolbox's public functions: raises the error
% colljac:<caller>:<name> when value does not fit the description, with a
% message that names the argument, says what it must be and what it is.
% name is the argument's documented name (an option's name for an option);
% a field of an argument, 'system.f', is named in the message and its
% argument, system, in the identifier (MATLAB's identifiers have no dots).
%
% description is a string of words, all of which must hold:
%   what     'real' (a numeric array, not complex), 'logical' (true or
%            false, or 0 or 1), 'text' (a character row), 'handle' (a
%            function handle or a function's name), 'struct' (a scalar
%            structure), 'cell', 'problem' (a structure from
%            colljac_problem)
%   shape    'scalar', 'vector' (one row or one column, not empty)
%   values   'finite', 'integer' (whole numbers), 'positive',
%            'nonnegative', 'nonzero'
%   'empty'  [] is accepted as well (an optional argument)
% and each detail with its limit:
%   'numel', k        exactly k values
%   'range', [a, b]   every value in [a, b] (-Inf or Inf for no bound)
%   'oneof', list     text that is one of the cell array of strings list,
%                     or a cell array of such texts
%   'fields', list    a structure with no field outside list (an options
%                     structure: an unknown name is an error listing list)
%   'holds', {test, phrase}  test (value) is true; phrase says what it asks
%                     ('not all zero'); tested last, on a value that fits
%                     the rest
%
% name 'nargin' checks the count of arguments: value is nargin and
% 'range', [least, most] the counts the function takes.
%
%   colljac_require ('colljac_continue', 'step', h, 'real scalar finite positive')

  % The words as flags, parsed once per description: the toolbox checks
  % its arguments at every call, several per Newton step.
  persistent seen flags
  if (isempty (seen))
    seen = {};
    flags = false (0, 15);
  end
  known = {'real', 'logical', 'text', 'handle', 'struct', 'cell', 'problem', 'scalar', ...
           'vector', 'finite', 'integer', 'positive', 'nonnegative', 'nonzero', 'empty'};
  row = find (strcmp (seen, description), 1);
  if (isempty (row))
    flag = false (1, 15);
    words = regexp (description, '\S+', 'match');
    for k = 1:numel (words)
      flag = flag | strcmp (known, words{k});
    end
    if (nnz (flag) < numel (words))
      % A misspelt word would drop its check without a sound.
      error ('colljac:require', 'colljac_require: a word of ''%s'' is not one it knows', ...
             description);
    end
    seen{end + 1} = description;
    flags(end + 1, :) = flag;
  else
    flag = flags(row, :);
  end
  if (flag(15) && isempty (value) && isnumeric (value))
    return;
  end
  ok = true;
  if (flag(1))
    ok = isnumeric (value) && isreal (value);
  elseif (flag(2))
    ok = isscalar (value) && (islogical (value) || (isnumeric (value) && isreal (value) ...
                                                   && (value == 0 || value == 1)));
  elseif (flag(3))
    ok = ischar (value) && size (value, 1) == 1;
  elseif (flag(4))
    ok = isa (value, 'function_handle') || (ischar (value) && size (value, 1) == 1);
  elseif (flag(5))
    ok = isstruct (value) && isscalar (value);
  elseif (flag(6))
    ok = iscell (value);
  elseif (flag(7))
    ok = isstruct (value) && isscalar (value) ...
         && all (isfield (value, {'f', 'jac', 'pjac', 'params', 'free', 'n', 'N', 'm', ...
                                  'P', 'G', 'R', 'record', 'weights'}));
  end
  if (ok && flag(8))
    ok = isscalar (value);
  end
  if (ok && flag(9))
    ok = ~isempty (value) && ndims (value) == 2 && min (size (value)) == 1;
  end
  if (ok && isnumeric (value) && any (flag(10:14)))
    v = double (value(:));
    ok = ~(flag(10) && ~all (isfinite (v)) || flag(11) && ~all (v == fix (v)) ...
           || flag(12) && ~all (v > 0) || flag(13) && ~all (v >= 0) ...
           || flag(14) && ~all (v ~= 0));
  end
  unknown = '';
  for k = 1:2:numel (varargin)
    if (~ok)
      break;
    end
    limit = varargin{k + 1};
    switch varargin{k}
      case 'numel'
        ok = numel (value) == limit;
      case 'range'
        v = double (value(:));
        ok = all (v >= limit(1) & v <= limit(2));
      case 'oneof'
        if (iscell (value))
          ok = all (cellfun (@(e) ischar (e) && any (strcmp (e, limit)), value(:)));
        else
          ok = ischar (value) && any (strcmp (value, limit));
        end
      case 'holds'
        ok = limit{1} (value);
      case 'fields'
        if (isstruct (value))
          given = fieldnames (value);
          outside = given(~ismember (given, limit));
          if (~isempty (outside))
            ok = false;
            unknown = outside{1};
          end
        end
    end
  end
  if (ok)
    return;
  end
  id = ['colljac:' caller ':' strtok(name, '.')];
  if (strcmp (name, 'nargin'))
    error (['colljac:' caller ':nargin'], '%s: %d arguments given; it takes %s', ...
           caller, value, counts (varargin{2}));
  end
  if (~isempty (unknown))
    error (id, '%s: unknown option ''%s'' in %s; the options are %s', ...
           caller, unknown, name, strjoin (limit(:)', ', '));
  end
  has = @(word) flag(strcmp (known, word));
  error (id, '%s: %s must be %s; it is %s', ...
         caller, name, wanted (has, varargin), shown (value));
end

% What the description asks for, in words.
function text = wanted (has, details)
  adjectives = {'finite', 'finite'; 'integer', 'whole'; 'positive', 'positive'; ...
                'nonnegative', 'nonnegative'; 'nonzero', 'nonzero'};
  before = '';
  for k = 1:size (adjectives, 1)
    if (has (adjectives{k, 1}))
      before = [before, adjectives{k, 2}, ' '];
    end
  end
  if (has ('real'))
    noun = 'real array';
    if (has ('scalar'))
      noun = 'real number';
    elseif (has ('vector'))
      noun = 'real vector';
    end
  else
    % The first word of the description that names a kind.
    nouns = {'logical', 'logical scalar (true or false)'; 'text', 'character string'; ...
             'handle', 'function handle or function name'; 'struct', 'structure'; ...
             'cell', 'cell array'; 'problem', 'problem structure from colljac_problem'; ...
             'scalar', 'scalar'};
    noun = 'value';
    for k = 1:size (nouns, 1)
      if (has (nouns{k, 1}))
        noun = nouns{k, 2};
        break;
      end
    end
  end
  text = [before, noun];
  if (any (text(1) == 'aeiou'))
    text = ['an ', text];
  else
    text = ['a ', text];
  end
  for k = 1:2:numel (details)
    limit = details{k + 1};
    switch details{k}
      case 'numel'
        text = sprintf ('%s of %d values', text, limit);
      case 'range'
        if (isinf (limit(2)))
          text = sprintf ('%s >= %g', text, limit(1));
        elseif (isinf (limit(1)))
          text = sprintf ('%s <= %g', text, limit(2));
        else
          text = sprintf ('%s in [%g, %g]', text, limit(1), limit(2));
        end
      case 'oneof'
        text = sprintf ('%s, one of ''%s''', text, strjoin (limit(:)', ''', '''));
      case 'holds'
        text = sprintf ('%s, %s', text, limit{2});
    end
  end
  if (has ('empty'))
    text = [text, ', or empty'];
  end
end

function text = counts (range)
  if (range(1) == range(2))
    text = sprintf ('%d', range(1));
  elseif (isinf (range(2)))
    text = sprintf ('at least %d', range(1));
  else
    text = sprintf ('%d to %d', range(1), range(2));
  end
end

% The value, briefly: a number as it is, text quoted, anything else by its
% size and class.
function text = shown (value)
  if ((isnumeric (value) || islogical (value)) && isscalar (value))
    text = num2str (value);
  elseif (ischar (value) && size (value, 1) == 1 && numel (value) <= 40)
    text = ['''', value, ''''];
  elseif (isa (value, 'function_handle'))
    text = ['the function handle ', func2str(value)];
  else
    shape = sprintf ('%dx', size (value));
    text = sprintf ('a %s %s', shape(1:end - 1), class (value));
  end
end
