## text = colljac_test_either (condition, yes, no)
## yes where condition holds, else no: for the labels of test cases.
function text = colljac_test_either (condition, yes, no)
  if (condition)
    text = yes;
  else
    text = no;
  endif
endfunction
