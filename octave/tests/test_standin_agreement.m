## Each Octave plug-in returns, inside Octave, the matrix that the same
## plug-in built for the stand-in host returns on the same problem: same
## shape and capacity, same column starts and row indices, and the same
## values bit for bit (explicit zeros, signs of zero and NaN included).
function test_standin_agreement ()
  if (isempty (getenv ("COLLJAC_STANDIN_DUMP")))
    printf ("the stand-in host is not built: skipped\n");
    exit (77);
  endif
  # plugin, n, N, m, a, overrides
  cases = {
    "cyclemat",       1, 1, 1, 1, {};
    "cyclemat",       2, 3, 2, 1, {};
    "cyclemat",       3, 2, 3, 0, {};
    "cyclemat",       2, 4, 3, 2, {};
    "cyclemat",       2, 2, 2, 1, {"period", 0};
    "cyclemat_wide",  2, 3, 2, 1, {};
    "cyclemat_wide",  3, 2, 2, 2, {};
    "cyclemat_wide",  1, 3, 2, 0, {};
    "foldmat",        2, 3, 2, 1, {};
    "foldmat",        3, 1, 3, 2, {};
    "flipmat",        2, 3, 2, 1, {};
    "flipmat",        2, 2, 2, 1, {"stride", 6};
    "torusmat",       2, 3, 2, 1, {};
    "torusmat",       1, 2, 2, 1, {"kappa", 0};
    "branchmat",      2, 3, 2, 1, {};
    "branchmat",      3, 2, 2, 1, {"stride", 7};
    "branchmat_full", 2, 3, 2, 1, {};
    "branchmat_full", 3, 2, 3, 2, {"branch_params", 3};
    # No mesh interval: only what does not depend on the walk.
    "cyclemat",       2, 0, 2, 1, {};
    "foldmat",        2, 0, 2, 1, {};
    "flipmat",        2, 0, 2, 1, {};
    "torusmat",       2, 0, 2, 1, {};
    "branchmat_full", 2, 0, 2, 1, {};
  };
  problems = cell (rows (cases), 1);
  for k = 1:rows (cases)
    problems{k} = colljac_test_problem (cases{k, 1:5}, cases{k, 6}{:});
  endfor
  expected = colljac_test_standin (problems);

  failures = {};
  for k = 1:numel (problems)
    P = problems{k};
    label = sprintf ("%s n=%d N=%d m=%d a=%d", P.plugin, P.n, P.N, P.m, P.a);
    inputs = colljac_test_inputs (P);
    S = feval (P.plugin, inputs{:});
    got = colljac_test_parts (S);
    want = expected{k};
    if (! isempty (want.error))
      failures{end + 1} = sprintf ("%s: the stand-in call failed with %s", label, want.error);
      continue;
    endif
    problem = compare (got, want);
    if (! isempty (problem))
      failures{end + 1} = sprintf ("%s: %s", label, problem);
    else
      printf ("%-40s %5d entries agree\n", label, numel (got.bits));
    endif
  endfor
  colljac_test_report (failures, numel (problems));
endfunction

function problem = compare (got, want)
  problem = "";
  if (got.rows != want.rows || got.columns != want.columns)
    problem = sprintf ("shape %dx%d, stand-in %dx%d", got.rows, got.columns,
                       want.rows, want.columns);
  elseif (max (got.capacity, 1) != max (want.capacity, 1))
    # Octave gives a sparse matrix room for one entry at least.
    problem = sprintf ("capacity %d, stand-in %d", got.capacity, want.capacity);
  elseif (! isequal (got.starts(:), want.starts(:)))
    k = find (got.starts(:) != want.starts(:), 1);
    problem = sprintf ("column start %d is %d, stand-in %d", k - 1, got.starts(k),
                       want.starts(k));
  elseif (! isequal (got.rows_of(:), want.rows_of(:)))
    k = find (got.rows_of(:) != want.rows_of(:), 1);
    problem = sprintf ("entry %d in row %d, stand-in row %d", k - 1, got.rows_of(k),
                       want.rows_of(k));
  else
    differ = find (! strcmpi (got.bits, want.bits), 1);
    if (! isempty (differ))
      problem = sprintf ("entry %d (row %d) has bits %s, stand-in %s", differ - 1,
                         got.rows_of(differ), got.bits{differ}, want.bits{differ});
    endif
  endif
endfunction
