## The body of test_out_of_memory.sh, run with the address space limited to
## 1.5 GB: a cyclemat call whose output needs 1.7 GB (some 10^8 entries from
## small inputs: 7000 intervals of 40 points) fails five times with
## cyclemat:outOfMemory, the process's address space (VmSize) stays where it
## was before them (the whole failed capacity, 850 MB, was lost at the first
## failure when mxCreateSparse allocated it; the C library's allocator may
## reserve one arena of 64 MB when the trial fails), and a small call
## afterwards is right.
function colljac_test_out_of_memory ()
  small = colljac_test_inputs (colljac_test_problem ("cyclemat", 2, 3, 2, 1));
  expected = cyclemat (small{:});
  big = colljac_test_inputs (colljac_test_problem ("cyclemat", 3, 7000, 40, 1));
  failures = {};
  before = vm_kib ("VmSize");
  sizes = zeros (1, 5);
  for k = 1:5
    try
      cyclemat (big{:});
      failures{end + 1} = "the call that cannot fit returned";
    catch err
      if (! strcmp (err.identifier, "cyclemat:outOfMemory"))
        failures{end + 1} = sprintf ("call %d: %s (%s)", k, err.identifier, err.message);
      endif
    end_try_catch
    sizes(k) = vm_kib ("VmSize");
  endfor
  printf ("VmSize before %d KiB, after each failing call: %s\n", before, num2str (sizes));
  if (sizes(end) - before > 131072)
    failures{end + 1} = sprintf ("the address space grew by %d KiB", sizes(end) - before);
  endif
  if (! isequal (cyclemat (small{:}), expected))
    failures{end + 1} = "the small call after the failures differs";
  endif
  failures = [failures, cyclemult_scratch()];
  colljac_test_report (failures, 9);
endfunction

## cyclemult's scratch past the limit: the condensed pairs of 30000
## intervals of dimension 60 (1.7 GB) are cyclemult:outOfMemory naming the
## bytes, not Octave's own error from mxCalloc (no identifier), three times
## with the address space flat; a small call afterwards is right.
function failures = cyclemult_scratch ()
  failures = {};
  small = cycle_inputs (2, 3);
  expected = cyclemult (small{:});
  big = cycle_inputs (60, 30000);
  before = vm_kib ("VmSize");
  for k = 1:3
    try
      cyclemult (big{:});
      failures{end + 1} = "the cyclemult call that cannot fit returned";
    catch err
      if (! strcmp (err.identifier, "cyclemult:outOfMemory") || isempty (strfind (err.message, "bytes")))
        failures{end + 1} = sprintf ("cyclemult call %d: '%s' (%s)", k, err.identifier, err.message);
      endif
    end_try_catch
  endfor
  after = vm_kib ("VmSize");
  printf ("cyclemult: VmSize before %d KiB, after the failing calls %d KiB\n", before, after);
  if (after - before > 131072)
    failures{end + 1} = sprintf ("cyclemult: the address space grew by %d KiB", after - before);
  endif
  if (! isequal (cyclemult (small{:}), expected))
    failures{end + 1} = "the small cyclemult call after the failures differs";
  endif
endfunction

function inputs = cycle_inputs (n, N)
  A = -eye (n);
  [rec, mesh] = colljac_mesh (n, N, 2);
  rec.basis_derivatives = full (rec.basis_derivatives);
  params = [0.3; 0.8; -0.45];
  inputs = {@(t, x, varargin) A * x, zeros(mesh.G, 1), params, 1, [], [], rec, ...
            num2cell(params), @(t, x, varargin) A};
endfunction

function kib = vm_kib (key)
  status = fileread ("/proc/self/status");
  kib = str2double (regexp (status, [key ':\s*(\d+)'], "tokens", "once"){1});
endfunction
