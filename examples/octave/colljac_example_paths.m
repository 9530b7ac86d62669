## Puts the colljac plug-ins and host functions on Octave's path for the
## examples, from the first of:
##   1. the folders in COLLJAC_OCTAVE_MEX (plug-ins) and COLLJAC_OCTAVE_INST
##      (functions), when set;
##   2. this source tree: octave/inst and the newest build*/octave/mex below
##      the project root;
##   3. the installed package (pkg load colljac).
## Returns where the plug-ins were found.
function where = colljac_example_paths ()
  root = fileparts (fileparts (fileparts (mfilename ("fullpath"))));
  mex_dir = getenv ("COLLJAC_OCTAVE_MEX");
  inst_dir = getenv ("COLLJAC_OCTAVE_INST");
  if (isempty (inst_dir))
    inst_dir = fullfile (root, "octave", "inst");
  endif
  if (! isempty (mex_dir))
    addpath (inst_dir);
    addpath (mex_dir);
    where = mex_dir;
    return;
  endif
  candidates = glob (fullfile (root, "build*", "octave", "mex", "cyclemat.mex"));
  if (isempty (candidates))
    installed = pkg ("list", "colljac");
    if (! isempty (installed))
      pkg ("load", "colljac");
      where = sprintf ("the installed package colljac %s", installed{1}.version);
      return;
    endif
    error ("colljac:example",
           ["no Octave plug-ins found. Build them with\n" ...
            "  cmake -S %s -B %s/build -DCOLLJAC_BUILD_OCTAVE=ON && cmake --build %s/build -j\n" ...
            "or set COLLJAC_OCTAVE_MEX to the folder holding cyclemat.mex."],
           root, root, root);
  endif
  newest = 1;
  for k = 2:numel (candidates)
    if (stat (candidates{k}).mtime > stat (candidates{newest}).mtime)
      newest = k;
    endif
  endfor
  mex_dir = fileparts (candidates{newest});
  addpath (inst_dir);
  addpath (mex_dir);
  where = mex_dir;
endfunction
