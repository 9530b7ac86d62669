## One step of the interrupt test (test_interrupt.sh), which feeds these
## lines to an interactive octave-cli: Ctrl+C ends the statement running and
## Octave returns to its prompt, where the next line is read.
##
##   colljac_test_interrupt ("setup")     # the inputs of every plug-in
##   colljac_test_interrupt ("self", k)   # call k: SIGINT from inside "cjac"
##   colljac_test_interrupt ("outside", k)  # call k: "cjac" waits, SIGINT from another process
##   colljac_test_interrupt ("mark")      # VmRSS from here on
##   colljac_test_interrupt ("report")    # prints the counts; exits 1 on a failure
function colljac_test_interrupt (what, k)
  persistent plugins inputs calls started finished mark;
  switch (what)
    case "setup"
      plugins = {"cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", ...
                 "branchmat", "branchmat_full"};
      inputs = cell (size (plugins));
      calls = zeros (size (plugins));
      for p = 1:numel (plugins)
        inputs{p} = colljac_test_midway ("inputs", plugins{p}, 3, 12, 4);
        colljac_test_midway ("arm", 0, "none");
        feval (plugins{p}, inputs{p}{:});
        calls(p) = colljac_test_midway ("calls");
      endfor
      started = 0;  finished = 0;  mark = colljac_test_resident_kib ();
    case {"self", "outside"}
      p = mod (k - 1, numel (plugins)) + 1;
      started += 1;
      # The call point moves over the walk, 7 points on at each round.
      at = 1 + mod (floor ((k - 1) / numel (plugins)) * 7, calls(p));
      if (strcmp (what, "self"))
        colljac_test_midway ("arm", at, "interrupt");
      else
        colljac_test_midway ("arm", at, "wait");
        system (sprintf ("sleep 0.05; kill -INT %d", getpid ()), false, "async");
      endif
      feval (plugins{p}, inputs{p}{:});
      finished += 1;
      printf ("NOT INTERRUPTED: %s, call %d\n", plugins{p}, k);
    case "mark"
      mark = colljac_test_resident_kib ();
    case "report"
      growth = colljac_test_resident_kib () - mark;
      printf ("RESULT started %d finished %d VmRSS growth %d KiB\n", started, finished, growth);
      if (finished != 0 || growth > 2048)
        exit (1);
      endif
  endswitch
endfunction
