## The example runs to the end as a user runs it, in its own octave-cli
## process: it prints the fold of cycles, which agrees with the analytic
## b1 = -b2^2/4 and radius sqrt(b2/2) to 1e-6, the curve of folds in
## (b1, b2), whose largest distance to the parabola b1 = -b2^2/4 it prints
## (below 1e-9 over b2 in [0.2, 2]), and leaves its ten PNG pictures in the
## folder named on the command line.
function test_example ()
  octave = getenv ("COLLJAC_OCTAVE_CLI");
  script = fullfile (getenv ("COLLJAC_SOURCE_DIR"), "examples", "bautin_continuation.m");
  scratch = getenv ("COLLJAC_OCTAVE_SCRATCH");
  if (isempty (scratch))
    scratch = tempdir ();
  endif
  folder = fullfile (scratch, "example-out");
  if (isfolder (folder))
    confirm_recursive_rmdir (false, "local");
    rmdir (folder, "s");
  endif
  command = sprintf ("'%s' --no-gui --norc --no-history --no-window-system '%s' '%s' 2>&1",
                     octave, script, folder);
  [status, output] = system (command);
  printf ("%s", output);
  failures = {};
  if (status != 0)
    error ("the example exited with status %d", status);
  endif

  # "  fold b1     = <value>   analytic -b2^2/4    = <value>   difference ..."
  lines = {"fold b1", "fold radius"};
  for k = 1:numel (lines)
    found = regexp (output, [lines{k} '\s*=\s*(\S+)\s+analytic[^=]*=\s*(\S+)'], "tokens", "once");
    if (isempty (found))
      failures{end + 1} = sprintf ("no '%s' line in the output", lines{k});
      continue;
    endif
    computed = str2double (found{1});
    analytic = str2double (found{2});
    if (! (abs (computed - analytic) <= 1e-6))
      failures{end + 1} = sprintf ("%s: %.12g against %.12g", lines{k}, computed, analytic);
    endif
  endfor
  if (isempty (failures) && abs (str2double (regexp (output, 'analytic -b2\^2/4\s*=\s*(\S+)', ...
                                                      "tokens", "once"){1}) + 0.25) > 1e-12)
    failures{end + 1} = "the printed analytic b1 is not -b2^2/4 for b2 = 1";
  endif

  found = regexp (output, 'fold curve: (\d+) points over b2 in \[(\S+), (\S+)\].*max \|b1 \+ b2\^2/4\| = (\S+)', ...
                  "tokens", "once");
  if (isempty (found))
    failures{end + 1} = "no fold curve and its distance to the parabola in the output";
  else
    [count, low, high, distance] = num2cell (str2double (found)){:};
    if (! (count >= 10 && low < 0.3 && high > 1.9 && distance <= 1e-9))
      failures{end + 1} = sprintf ("fold curve: %d points over [%g, %g], %g from the parabola", ...
                                   count, low, high, distance);
    endif
  endif

  pictures = [{"bautin_cycles.png", "bautin_branch.png", "bautin_fold_curve.png"}, ...
              strcat("sparsity_", {"cyclemat", "cyclemat_wide", "foldmat", "flipmat", ...
                                    "torusmat", "branchmat", "branchmat_full"}, ".png")];
  png_signature = uint8 ([137 80 78 71 13 10 26 10]);
  for k = 1:numel (pictures)
    file = fullfile (folder, pictures{k});
    fid = fopen (file, "r");
    if (fid < 0)
      failures{end + 1} = sprintf ("%s was not written", pictures{k});
      continue;
    endif
    head = fread (fid, 8, "uint8=>uint8")';
    fseek (fid, 0, "eof");
    bytes = ftell (fid);
    fclose (fid);
    if (! isequal (head, png_signature) || bytes < 2000)
      failures{end + 1} = sprintf ("%s is not a PNG picture (%d bytes)", pictures{k}, bytes);
    endif
  endfor
  if (isempty (strfind (output, folder)))
    failures{end + 1} = "the example does not say where the pictures are";
  endif
  colljac_test_report (failures, numel (lines) + 3 + numel (pictures));
endfunction
