## Ends a test: prints the failures and raises an error if there are any.
function colljac_test_report (failures, count)
  for k = 1:numel (failures)
    printf ("FAILED: %s\n", failures{k});
  endfor
  if (! isempty (failures))
    error ("%d of %d cases failed", numel (failures), count);
  endif
  printf ("all %d cases agree\n", count);
endfunction
