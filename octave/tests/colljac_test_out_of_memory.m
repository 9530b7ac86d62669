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
  colljac_test_report (failures, 6);
endfunction

function kib = vm_kib (key)
  status = fileread ("/proc/self/status");
  kib = str2double (regexp (status, [key ':\s*(\d+)'], "tokens", "once"){1});
endfunction
