## Runs the problems (a cell array of colljac_test_problem structures)
## through the stand-in host and the MATLAB-flavour plug-ins, and returns for
## each the matrix as a structure (rows, columns, capacity, starts, rows_of,
## bits: hex strings of the values) or the error identifier in .error.
function results = colljac_test_standin (problems)
  dump = getenv ("COLLJAC_STANDIN_DUMP");
  mexa64 = getenv ("COLLJAC_MEXA64_DIR");
  scratch = getenv ("COLLJAC_OCTAVE_SCRATCH");
  if (isempty (scratch))
    scratch = tempdir ();
  endif
  if (! isfolder (scratch))
    mkdir (scratch);
  endif
  problems_file = fullfile (scratch, "standin-problems.txt");
  results_file = fullfile (scratch, "standin-results.txt");

  fid = fopen (problems_file, "w");
  for k = 1:numel (problems)
    write_problem (fid, problems{k});
  endfor
  fclose (fid);

  command = sprintf ("'%s' '%s' '%s' '%s'", dump, mexa64, problems_file, results_file);
  [status, output] = system (command);
  if (status != 0)
    error ("colljac_test_standin: %s failed (%d): %s", dump, status, output);
  endif

  text = strsplit (fileread (results_file), "\n", "collapsedelimiters", false);
  results = cell (size (problems));
  line = 1;
  for k = 1:numel (problems)
    words = strsplit (strtrim (text{line}), " ");
    line += 1;
    if (strcmp (words{1}, "error"))
      results{k} = struct ("error", words{2});
      continue;
    endif
    sizes = str2double (words(2:5));
    starts = sscanf (text{line}, "%d");  line += 1;
    rows_of = sscanf (text{line}, "%d");  line += 1;
    bits = strsplit (strtrim (text{line}), " ");  line += 1;
    if (sizes(4) == 0)
      bits = {};
      rows_of = zeros (0, 1);
    endif
    results{k} = struct ("error", "", "rows", sizes(1), "columns", sizes(2),
                         "capacity", sizes(3), "starts", starts, "rows_of", rows_of,
                         "bits", {bits(:)});
  endfor
endfunction

function write_problem (fid, P)
  fprintf (fid, "problem %s\n", P.plugin);
  if (strcmp (P.plugin, "torusmat"))
    layout = {0, "handle", "system"; 1, "double", P.state; 2, "double", P.params;
              3, "double", P.period; 4, "double", P.kappa; 7, "record", P.record;
              8, "double", P.params; 9, "handle", "analytic"};
  else
    layout = {0, "handle", "system"; 1, "double", P.state; 2, "double", P.params;
              3, "double", P.period; 6, "record", P.record; 7, "double", P.params;
              8, "handle", "analytic"; 10, "handle", "analytic_p"};
  endif
  for k = 1:rows (layout)
    [position, kind, value] = layout{k, :};
    switch (kind)
      case "handle"
        fprintf (fid, "input %d handle %s\n", position, value);
      case "double"
        fprintf (fid, "input %d double ", position);
        write_matrix (fid, value);
      case "record"
        names = fieldnames (value);
        fprintf (fid, "input %d record %d\n", position, numel (names));
        for f = 1:numel (names)
          fprintf (fid, "field %d ", f - 1);
          write_matrix (fid, value.(names{f}));
        endfor
    endswitch
  endfor
  fprintf (fid, "end\n");
endfunction

function write_matrix (fid, value)
  fprintf (fid, "%d %d", rows (value), columns (value));
  fprintf (fid, " %.17g", value);
  fprintf (fid, "\n");
endfunction
