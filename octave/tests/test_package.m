## The package tarball installs with pkg into a temporary prefix (Octave's
## own lists untouched), pkg load puts the seven plug-ins and the functions
## on the path from there, and the installed cyclemat returns, bit for bit,
## the matrix of the plug-in built by CMake.
function test_package ()
  tarball = getenv ("COLLJAC_OCTAVE_PACKAGE");
  if (isempty (tarball) || ! exist (tarball, "file"))
    error ("no package at '%s': build the octave-package target first", tarball);
  endif
  P = colljac_test_problem ("cyclemat", 2, 3, 2, 1);
  inputs = colljac_test_inputs (P);
  built = colljac_test_parts (cyclemat (inputs{:}));

  prefix = tempname ();
  mkdir (prefix);
  cleanup = onCleanup (@() remove_prefix (prefix));
  pkg ("prefix", prefix, prefix);
  pkg ("local_list", fullfile (prefix, "octave_packages"));
  pkg ("global_list", fullfile (prefix, "global_packages"));
  # The plug-ins have no help text for the documentation cache.
  warning ("off", "all", "local");
  pkg ("install", "-local", tarball);
  warning ("on", "all", "local");

  # Out with the build tree's plug-ins and functions, in with the package.
  rmpath (getenv ("COLLJAC_OCTAVE_MEX"));
  rmpath (getenv ("COLLJAC_OCTAVE_INST"));
  clear ("cyclemat", "cjac", "cjacp");
  pkg ("load", "colljac");

  failures = {};
  names = {"cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", "branchmat", ...
           "branchmat_full", "cjac", "cjacp", "cjacbr", "colljac_mesh", "colljac_check", ...
           "colljac_residual", "colljac_pointwise", "colljac_problem", "colljac_options", ...
           "colljac_continue", "colljac_cycle_from_orbit", "cyclemult"};
  for k = 1:numel (names)
    where = which (names{k});
    if (isempty (where) || ! strncmp (where, prefix, numel (prefix)))
      failures{end + 1} = sprintf ("%s is not from the package (%s)", names{k}, where);
    endif
  endfor
  ## The way in works from the package, its private helpers with it.
  opts = colljac_options ("maxstep", 0.1);
  if (! (isequal (opts.MaxStep, 0.1) && isempty (opts.Curve)))
    failures{end + 1} = "colljac_options from the package";
  endif
  installed = colljac_test_parts (cyclemat (inputs{:}));
  if (! isequal (installed, built))
    failures{end + 1} = "the installed cyclemat returns another matrix than the built one";
  endif
  report = colljac_check (inputs{:}, "quiet", true);
  if (! report.ok)
    failures{end + 1} = "colljac_check from the package fails on right Jacobians";
  endif
  pkg ("unload", "colljac");
  colljac_test_report (failures, numel (names) + 3);
endfunction

function remove_prefix (prefix)
  pkg ("unload", "colljac");
  confirm_recursive_rmdir (false, "local");
  rmdir (prefix, "s");
endfunction
