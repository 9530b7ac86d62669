## 10,000 consecutive calls in one Octave process keep its memory flat:
## every plug-in in turn on a small problem, with a failing call (a host
## function raising an error halfway through the walk) every tenth time.
## The resident set (VmRSS) after the calls is compared with the one after a
## warm-up of the same mix; a plug-in leaving one host array or block behind
## per call would add megabytes.
function test_memory ()
  plugins = {"cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", ...
             "branchmat", "branchmat_full"};
  inputs = cell (size (plugins));
  failing = cell (size (plugins));
  for p = 1:numel (plugins)
    P = colljac_test_problem (plugins{p}, 2, 3, 2, 1);
    inputs{p} = colljac_test_inputs (P);
    position = 9 + strcmp (plugins{p}, "torusmat");
    failing{p} = inputs{p};
    failing{p}{position} = @(t, x, varargin) fail_on_negative (P.sys.jac (t, x, varargin{:}), x);
  endfor

  run_calls (plugins, inputs, failing, 1000);
  before = colljac_test_resident_kib ();
  total = 10000;
  failed = run_calls (plugins, inputs, failing, total);
  after = colljac_test_resident_kib ();
  growth = after - before;
  printf ("%d calls (%d failing): VmRSS %d KiB before, %d KiB after, growth %d KiB\n",
          total, failed, before, after, growth);
  if (failed == 0)
    error ("the failing calls did not fail");
  endif
  if (growth > 2048)
    error ("memory grew by %d KiB over %d calls", growth, total);
  endif
endfunction

function failed = run_calls (plugins, inputs, failing, count)
  failed = 0;
  for k = 1:count
    p = mod (k - 1, numel (plugins)) + 1;
    if (mod (k, 10) == 0)
      try
        feval (plugins{p}, failing{p}{:});
      catch err
        if (! strcmp (err.identifier, "memory:test"))
          rethrow (err);
        endif
        failed += 1;
      end_try_catch
    else
      S = feval (plugins{p}, inputs{p}{:});
    endif
  endfor
endfunction

## The Jacobian, or an error at states whose first coordinate is negative:
## some collocation points of the test cycle, so the call fails midway.
function J = fail_on_negative (J, x)
  if (x(1) < 0)
    error ("memory:test", "failing on purpose");
  endif
endfunction
