function where = colljac_example_paths ()
% where = colljac_example_paths ()
%
% Puts the colljac plug-ins and host functions on the path for the
% examples, from the first of:
%   1. the folders in COLLJAC_OCTAVE_MEX (plug-ins) and COLLJAC_OCTAVE_INST
%      (functions), when set;
%   2. this source tree: octave/inst and the newest build*/octave/mex below
%      the project root (in MATLAB: build*/mex, where the .mexa64 files
%      are);
%   3. in Octave, the installed package (pkg load colljac).
% Returns where the plug-ins were found.

  root = fileparts (fileparts (fileparts (mfilename ('fullpath'))));
  mex_dir = getenv ('COLLJAC_OCTAVE_MEX');
  inst_dir = getenv ('COLLJAC_OCTAVE_INST');
  if (isempty (inst_dir))
    inst_dir = fullfile (root, 'octave', 'inst');
  end
  if (~isempty (mex_dir))
    addpath (inst_dir);
    addpath (mex_dir);
    where = mex_dir;
    return;
  end
  if (exist ('OCTAVE_VERSION', 'builtin'))
    below_build = fullfile ('octave', 'mex');
  else
    below_build = 'mex';
  end
  probe = ['cyclemat.' mexext()];
  newest = -Inf;
  builds = dir (fullfile (root, 'build*'));
  for k = 1:numel (builds)
    candidate = fullfile (root, builds(k).name, below_build);
    listing = dir (fullfile (candidate, probe));
    if (builds(k).isdir && numel (listing) == 1 && listing.datenum > newest)
      mex_dir = candidate;
      newest = listing.datenum;
    end
  end
  if (isempty (mex_dir))
    if (exist ('OCTAVE_VERSION', 'builtin'))
      installed = pkg ('list', 'colljac');
      if (~isempty (installed))
        pkg ('load', 'colljac');
        where = sprintf ('the installed package colljac %s', installed{1}.version);
        return;
      end
    end
    error ('colljac:example', ...
           ['no plug-ins (%s) found. Build them with\n' ...
            '  cmake -S %s -B %s/build -DCOLLJAC_BUILD_OCTAVE=ON && cmake --build %s/build -j\n' ...
            'or set COLLJAC_OCTAVE_MEX to the folder holding %s.'], ...
           probe, root, root, root, probe);
  end
  addpath (inst_dir);
  addpath (mex_dir);
  where = mex_dir;
end
