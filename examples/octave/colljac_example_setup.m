function output_folder = colljac_example_setup (script, output_folder)
% output_folder = colljac_example_setup (script, output_folder)
%
% What every continuation example does first: no command history in
% Octave, the plug-ins and functions on the path (colljac_example_paths,
% which it prints), and the output folder: the one given, else in Octave
% the last command-line argument of `octave-cli examples/<script>.m
% folder`, else out/.

  if (exist ('OCTAVE_VERSION', 'builtin'))
    history_save (false);
  end
  if (isempty (output_folder))
    output_folder = 'out';
    if (exist ('OCTAVE_VERSION', 'builtin'))
      arguments = argv ();
      if (strcmp (program_name (), [script '.m']) && ~isempty (arguments))
        output_folder = arguments{end};
      end
    end
  end
  fprintf ('colljac plug-ins from %s\n', colljac_example_paths ());
end
