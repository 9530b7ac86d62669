## "cjac" failing midway through a call, at points that move over the walk,
## 350 times over the seven plug-ins: each call ends with the error of
## the function itself (Octave's own identifier passes through), Octave goes
## on, the next call is right, and the resident set (VmRSS) stays flat. The
## plug-ins free nothing at a host error; Octave reclaims the call's arrays
## and blocks, tens of KiB per call here (the output alone holds some 2500
## entries), which 350 lost calls would show.
function test_host_error_midway ()
  plugins = {"cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", ...
             "branchmat", "branchmat_full"};
  inputs = cell (size (plugins));
  expected = cell (size (plugins));
  calls = zeros (size (plugins));
  for p = 1:numel (plugins)
    inputs{p} = colljac_test_midway ("inputs", plugins{p}, 3, 12, 4);
    colljac_test_midway ("arm", 0, "none");
    expected{p} = feval (plugins{p}, inputs{p}{:});
    calls(p) = colljac_test_midway ("calls");
  endfor

  failures = {};
  run_failing (plugins, inputs, calls, 350);
  before = colljac_test_resident_kib ();
  [failures, count] = run_failing (plugins, inputs, calls, 350, expected);
  after = colljac_test_resident_kib ();
  printf ("%d calls failing midway: VmRSS %d KiB before, %d KiB after, growth %d KiB\n",
          count, before, after, after - before);
  if (after - before > 2048)
    failures{end + 1} = sprintf ("memory grew by %d KiB over %d failing calls", after - before, count);
  endif
  # A host function that sets no output: the plug-in's own badResult, which
  # says so.
  for p = [1, 3]
    in = inputs{p};
    in{1} = @no_output;
    count += 1;
    try
      feval (plugins{p}, in{:});
      failures{end + 1} = sprintf ("%s: no error with a field that returns nothing", plugins{p});
    catch err
      if (! strcmp (err.identifier, [plugins{p}, ":badResult"]) || isempty (strfind (err.message, "returned no result")))
        failures{end + 1} = sprintf ("%s, a field returning nothing: %s (%s)", plugins{p}, err.identifier, err.message);
      endif
    end_try_catch
  endfor
  colljac_test_report (failures, count);
endfunction

function varargout = no_output (t, x, varargin)
endfunction

function [failures, count] = run_failing (plugins, inputs, calls, total, expected)
  failures = {};
  count = 0;
  for k = 1:total
    p = mod (k - 1, numel (plugins)) + 1;
    at = 1 + mod (floor ((k - 1) / numel (plugins)) * 7, calls(p));
    colljac_test_midway ("arm", at, "error");
    try
      feval (plugins{p}, inputs{p}{:});
      failures{end + 1} = sprintf ("%s: no error with cjac failing at call %d", plugins{p}, at);
    catch err
      if (! strcmp (err.identifier, "colljac_test:midway"))
        failures{end + 1} = sprintf ("%s, cjac failing at call %d: %s (%s)", plugins{p}, at, ...
                                     err.identifier, err.message);
      endif
    end_try_catch
    if (colljac_test_midway ("calls") != at)
      failures{end + 1} = sprintf ("%s: the plug-in called cjac again after it failed", plugins{p});
    endif
    count += 1;
    if (nargin > 4 && mod (k, 50) == 0)
      colljac_test_midway ("arm", 0, "none");
      if (! isequal (feval (plugins{p}, inputs{p}{:}), expected{p}))
        failures{end + 1} = sprintf ("%s: the call after the failures differs", plugins{p});
      endif
    endif
  endfor
endfunction
