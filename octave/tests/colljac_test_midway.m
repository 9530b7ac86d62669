## Host functions that end a plug-in call midway, for the tests of the
## host's own errors: a Jacobian handle wrapping the test system's that, at
## its k-th call after arming, raises an error, sends SIGINT to this Octave
## process (Ctrl+C) or waits up to 20 s for a SIGINT from elsewhere. The
## signal reaches the interpreter a little later; the wait makes sure that
## it is taken inside the call.
##
##   colljac_test_midway ("arm", k, action)   # "error", "interrupt", "wait" or "none"
##   n = colljac_test_midway ("calls")        # calls since arming
##   J = colljac_test_midway (jac, t, x, p1, ..., pK)   # as the Jacobian handle
##   in = colljac_test_midway ("inputs", plugin, n, N, m)  # a call's inputs using it
function out = colljac_test_midway (what, varargin)
  persistent at action calls;
  if (isempty (at))
    at = 0;  action = "none";  calls = 0;
  endif
  if (ischar (what))
    switch (what)
      case "arm"
        at = varargin{1};  action = varargin{2};  calls = 0;
      case "calls"
        out = calls;
      case "inputs"
        P = colljac_test_problem (varargin{1}, varargin{2:4}, 1);
        jac = P.sys.jac;
        P.jac = @(t, x, varargin) colljac_test_midway (jac, t, x, varargin{:});
        out = colljac_test_inputs (P);
    endswitch
    return;
  endif
  calls += 1;
  if (calls == at)
    switch (action)
      case "error"
        error ("colljac_test:midway", "the Jacobian fails at call %d", calls);
      case "interrupt"
        kill (getpid (), 2);
        wait_for_signal (0);
      case "wait"
        wait_for_signal (0.001);
    endswitch
  endif
  out = what (varargin{:});
endfunction

## Octave takes an interrupt between statements; pause alone would take it
## only at its next 50 ms step.
function wait_for_signal (step)
  start = tic ();
  while (toc (start) < 20)
    if (step > 0)
      pause (step);
    endif
  endwhile
endfunction
