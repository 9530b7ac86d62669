## Puts the Octave plug-ins, the host functions and the test helpers on the
## path, from the locations ctest passes in the environment.
function colljac_test_setup ()
  more off;
  page_screen_output (false);
  for variable = {"COLLJAC_OCTAVE_INST", "COLLJAC_OCTAVE_MEX", "COLLJAC_OCTAVE_TEST_MEX"}
    dir = getenv (variable{1});
    if (isempty (dir) || ! isfolder (dir))
      error ("colljac_test_setup: %s is not set to a folder", variable{1});
    endif
    addpath (dir);
  endfor
  addpath (fileparts (mfilename ("fullpath")));
endfunction
