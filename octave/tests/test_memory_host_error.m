## 20,000 calls in one Octave process, each ended by an error that a host
## function raises midway, keep the resident set (VmRSS) flat: per point and
## batched, in three plug-ins, the error raised in the Jacobian handle (under
## "cjac") or in the vector field (Octave's own "feval"), at a call that
## moves over the walk. Octave reclaims what such a call left, but keeps a
## 40-byte record of every mxCalloc block it reclaims itself until it exits:
## a plug-in leaving its scratch to Octave there grows by over 100 bytes a
## call, 2.5 MB over these calls. Then a Jacobian handle that runs the same
## plug-in, whose Jacobian raises: the error passes through both calls, each
## freeing only its own blocks. The call after the failures stays right.
function test_memory_host_error ()
  # plug-in, batched, the handle that raises
  flat = failing_calls ({
    "cyclemat", false, "jac";
    "cyclemat", true,  "f";
    "foldmat",  false, "f";
    "foldmat",  true,  "jac";
    "torusmat", false, "jac";
    "torusmat", true,  "jac"});
  # The Jacobian handle calls the plug-in whose own Jacobian raises.
  nested = failing_calls ({"cyclemat", false, "nested"});

  failures = {};
  failures = run_failing (failures, flat, 2000);
  [failures, growth] = measured (failures, flat, 20000, "calls ended by a host function's error");
  # Two records of 40 bytes a call would be 1.5 MiB.
  if (growth > 1024)
    failures{end + 1} = sprintf ("memory grew by %d KiB over 20000 calls ended by a host error",
                                 growth);
  endif
  # Fewer: each runs the plug-in up to 7 times. Left to Octave, the blocks
  # of both calls would add over 100 bytes a call.
  failures = run_failing (failures, nested, 300);
  [failures, growth] = measured (failures, nested, 1500, "nested calls ended by the inner call's error");
  if (growth > 128)
    failures{end + 1} = sprintf ("memory grew by %d KiB over 1500 nested calls ended by a host error",
                                 growth);
  endif
  colljac_test_report (failures, 21800);
endfunction

function [failures, growth] = measured (failures, set, total, what)
  before = colljac_test_resident_kib ();
  failures = run_failing (failures, set, total);
  after = colljac_test_resident_kib ();
  growth = after - before;
  printf ("%d %s: VmRSS %d KiB before, %d KiB after, growth %d KiB (%.1f bytes a call)\n",
          total, what, before, after, growth, growth * 1024 / total);
endfunction

## Each case's inputs, its matrix and the number of calls of the handle that
## raises, counted in a call where it does not.
function set = failing_calls (cases)
  # 0-based position of the options input: after the last input read.
  option_position = struct ("cyclemat", 11, "foldmat", 9, "torusmat", 10);
  count = rows (cases);
  set = struct ("plugin", cases(:, 1), "inputs", {{}}, "expected", [], "calls", 0, "label", "");
  for c = 1:count
    [plugin, batched, failing] = cases{c, :};
    P = colljac_test_problem (plugin, 2, 3, 2, 1);
    sys = P.sys;
    if (batched)
      P.sys.f = sys.fv;
      P.jac = sys.jacv;
      P.pjac = sys.pjacv;
    endif
    if (strcmp (failing, "f"))
      P.sys.f = @(varargin) fail_at_call (P.sys.f, varargin{:});
    elseif (strcmp (failing, "nested"))
      Q = P;
      Q.jac = @(varargin) fail_at_call (P.jac, varargin{:});
      P.jac = @(varargin) nested_jac (P.jac, plugin, colljac_test_inputs (Q), varargin{:});
    else
      P.jac = @(varargin) fail_at_call (P.jac, varargin{:});
    endif
    in = colljac_test_inputs (P);
    if (batched)
      # Small batches: several host calls, the error between them.
      in(end + 1:option_position.(plugin)) = {[]};
      in{option_position.(plugin) + 1} = struct ("batch", true, "batch_bytes", 1);
    endif
    set(c).inputs = in;
    fail_at_call ("arm", 0);
    set(c).expected = feval (plugin, in{:});
    set(c).calls = fail_at_call ("calls");
    set(c).label = sprintf ("%s %s, %s raising", plugin,
                            colljac_test_either (batched, "batched", "per point"), failing);
    if (set(c).calls < 2)
      error ("%s: %d host calls, too few to fail midway", set(c).label, set(c).calls);
    endif
  endfor
endfunction

function failures = run_failing (failures, set, total)
  count = numel (set);
  for k = 1:total
    c = set(mod (k - 1, count) + 1);
    # Every call of the handle in turn, the first and the last included.
    at = 1 + mod (floor ((k - 1) / count), c.calls);
    fail_at_call ("arm", at);
    try
      feval (c.plugin, c.inputs{:});
      failures{end + 1} = sprintf ("%s: no error with the handle raising at call %d", c.label, at);
    catch err
      if (! strcmp (err.identifier, "colljac_test:hostError"))
        failures{end + 1} = sprintf ("%s, raising at call %d: %s (%s)", c.label, at,
                                     err.identifier, err.message);
      endif
    end_try_catch
    if (fail_at_call ("calls") != at)
      failures{end + 1} = sprintf ("%s: the handle was called again after it raised", c.label);
    endif
    if (mod (k, 500) < count)
      fail_at_call ("arm", 0);
      if (! isequal (feval (c.plugin, c.inputs{:}), c.expected))
        failures{end + 1} = sprintf ("%s: the call after the failures differs", c.label);
      endif
    endif
    if (numel (failures) > 20)
      return;
    endif
  endfor
endfunction

## The Jacobian, after a call of `plugin` with `inputs`.
function J = nested_jac (jac, plugin, inputs, varargin)
  feval (plugin, inputs{:});
  J = jac (varargin{:});
endfunction

## The wrapped handle's value, or at the armed call since arming an error.
##   fail_at_call ("arm", k)     # k = 0: never
##   n = fail_at_call ("calls")  # calls since arming
function out = fail_at_call (handle, varargin)
  persistent at calls;
  if (isempty (at))
    at = 0;  calls = 0;
  endif
  if (ischar (handle))
    if (strcmp (handle, "arm"))
      at = varargin{1};  calls = 0;
    else
      out = calls;
    endif
    return;
  endif
  calls += 1;
  if (calls == at)
    error ("colljac_test:hostError", "the handle raises at call %d", calls);
  endif
  out = handle (varargin{:});
endfunction
