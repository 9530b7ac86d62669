function test_bifurcation_example (name)
% test_bifurcation_example (name)
%
% Runs examples/<name>.m as a user runs it, in its own octave-cli process:
% the example checks its located bifurcation against the known values
% itself and exits with an error when one is off, so a wrong border, a
% test function with the wrong sign or a multiplier out of place fails
% here. Then its two PNG pictures must be in the folder named on its
% command line, and its output must name them.

  octave = getenv ('COLLJAC_OCTAVE_CLI');
  script = fullfile (getenv ('COLLJAC_SOURCE_DIR'), 'examples', [name '.m']);
  scratch = getenv ('COLLJAC_OCTAVE_SCRATCH');
  if (isempty (scratch))
    scratch = tempdir ();
  end
  folder = fullfile (scratch, [name '-out']);
  if (exist (folder, 'dir'))
    confirm_recursive_rmdir (false, 'local');
    rmdir (folder, 's');
  end
  command = sprintf ('''%s'' --no-gui --norc --no-history --no-window-system ''%s'' ''%s'' 2>&1', ...
                     octave, script, folder);
  [status, output] = system (command);
  fprintf ('%s', output);
  failures = {};
  if (status ~= 0)
    failures{end + 1} = sprintf ('the example exited with status %d', status);
  end
  if (isempty (strfind (output, 'all checks passed')))
    failures{end + 1} = 'the example did not pass its own checks';
  end
  prefix = regexprep (name, '_(flip|cycles)$', '');
  pictures = {[prefix '_branch.png'], [prefix '_multipliers.png']};
  png_signature = uint8 ([137 80 78 71 13 10 26 10]);
  for k = 1:numel (pictures)
    file = fullfile (folder, pictures{k});
    fid = fopen (file, 'r');
    if (fid < 0)
      failures{end + 1} = sprintf ('%s was not written', pictures{k});
      continue;
    end
    head = fread (fid, 8, 'uint8=>uint8')';
    fseek (fid, 0, 'eof');
    bytes = ftell (fid);
    fclose (fid);
    if (~isequal (head, png_signature) || bytes < 2000)
      failures{end + 1} = sprintf ('%s is not a PNG picture (%d bytes)', pictures{k}, bytes);
    end
    if (isempty (strfind (output, file)))
      failures{end + 1} = sprintf ('the example does not name %s', file);
    end
  end
  colljac_test_report (failures, 2 + 2 * numel (pictures));
end
