function colljac_usage (name)
% colljac_usage (name)
%
% The error of a call of the public function name with a wrong number of
% arguments: Octave's print_usage, which quotes the usage lines of the
% function's help text; MATLAB has no print_usage, so there the same
% lines (the help text up to its first empty line) go into the message.

  if (exist ('OCTAVE_VERSION', 'builtin'))
    print_usage (name);
  end
  text = help (name);
  lines = regexp (text, '\n', 'split');
  usage = {};
  for k = 1:numel (lines)
    line = strtrim (lines{k});
    if (isempty (line))
      if (~isempty (usage))
        break;
      end
      continue;
    end
    usage{end + 1} = ['  ' line];
  end
  error (['colljac:' name ':nargin'], 'Invalid call to %s.  Correct usage is:\n%s', ...
         name, sprintf ('%s\n', usage{:}));
end
