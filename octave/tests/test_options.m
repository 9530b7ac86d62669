## colljac_options makes the option structure of colljac_continue in the
## manner of odeset: names without regard to case, stored in their own
## case; an unknown name or a value of the wrong kind is an error naming
## it; a name without its value, print_usage; a structure first is
## updated, its other values kept. colljac_continue takes what it makes
## (and a plain structure of the same names in any case) and runs as with
## the defaults where a name is unset.
##
## The fixture is the Hopf normal form, whose cycle r = sqrt (b),
## T = 2 pi is known.
function test_options ()
  failures = {};
  count = 0;
  names = {"Curve", "Direction", "InitialStep", "MaxStep", "MinStep", "MaxSteps", "Range", ...
           "Detect", "Events", "Beyond", "Verbose", "Tolerance", "MaxIterations"};

  ## No arguments: every name a field, none set; the listing names them all.
  empty = colljac_options ();
  count += 1;
  if (! isequal (fieldnames (empty)', names) || ! all (structfun (@isempty, empty)))
    failures{end + 1} = sprintf ("colljac_options (): fields %s", strjoin (fieldnames (empty)', ", "));
  endif
  listing = evalc ("colljac_options");
  count += 1;
  missing = names(cellfun (@(n) isempty (regexp (listing, ['\<' n '\>'], "once")), names));
  if (! isempty (missing))
    failures{end + 1} = sprintf ("the listing lacks %s", strjoin (missing, ", "));
  endif

  ## Names in any case land in the stored case, with their values.
  spellings = {"maxstep", "MAXSTEP", "MaxStep", "mAxStEp"};
  for k = 1:numel (spellings)
    opts = colljac_options (spellings{k}, 0.125);
    count += 1;
    if (! isequal (opts.MaxStep, 0.125) || numel (fieldnames (opts)) != numel (names))
      failures{end + 1} = sprintf ("'%s' did not set MaxStep alone", spellings{k});
    endif
  endfor

  ## Update: the old values stay, the pairs replace theirs, [] unsets.
  old = colljac_options ("Detect", {"flip"}, "Events", 1, "MaxStep", 0.1);
  new = colljac_options (old, "maxstep", 0.3, "events", []);
  count += 1;
  if (! (isequal (new.Detect, {"flip"}) && new.MaxStep == 0.3 && isempty (new.Events)
         && old.MaxStep == 0.1 && old.Events == 1))
    failures{end + 1} = "the update of an existing structure";
  endif
  count += 1;
  if (! isequal (colljac_options (old), old))
    failures{end + 1} = "colljac_options (old) is not old";
  endif
  plain = colljac_options (struct ("maxsteps", 4, "VERBOSE", true));
  count += 1;
  if (! (plain.MaxSteps == 4 && plain.Verbose == true))
    failures{end + 1} = "a plain structure's names in another case";
  endif

  ## Bad calls: the identifier and words of the message.
  cases = {
    "unknown name",          @() colljac_options ("MaxStpe", 1),      "colljac:colljac_options:name",        {"'MaxStpe'", "MaxStep"};
    "unknown name, update",  @() colljac_options (old, "step", 1),    "colljac:colljac_options:name",        {"'step'", "InitialStep"};
    "unknown field",         @() colljac_options (struct ("stepp", 1)), "colljac:colljac_options:name",      {"'stepp'"};
    "a number as a name",    @() colljac_options (3, 1),              "colljac:colljac_options:name",        {"argument 1", "name"};
    "Curve a number",        @() colljac_options ("Curve", 2),        "colljac:colljac_options:Curve",       {"Curve must", "character string"};
    "Curve unknown",         @() colljac_options ("curve", "hopf"),   "colljac:colljac_options:Curve",       {"Curve must", "'fold'"};
    "Direction 0",           @() colljac_options ("Direction", 0),    "colljac:colljac_options:Direction",   {"Direction must", "nonzero"};
    "InitialStep text",      @() colljac_options ("InitialStep", "0.1"), "colljac:colljac_options:InitialStep", {"InitialStep must", "real"};
    "MinStep negative",      @() colljac_options ("minstep", -1),     "colljac:colljac_options:MinStep",     {"MinStep must", "positive"};
    "MaxSteps 1.5",          @() colljac_options ("MaxSteps", 1.5),   "colljac:colljac_options:MaxSteps",    {"MaxSteps must", "whole"};
    "Range 3 values",        @() colljac_options ("Range", [1 2 3]),  "colljac:colljac_options:Range",       {"Range must", "[p_min, p_max]"};
    "Range rows reversed",   @() colljac_options ("Range", [0 1; 2 1]), "colljac:colljac_options:Range",     {"Range must", "p_min <= p_max"};
    "Detect text",           @() colljac_options ("Detect", "fold"),  "colljac:colljac_options:Detect",      {"Detect must", "cell array"};
    "Detect unknown",        @() colljac_options ("Detect", {"hopf"}), "colljac:colljac_options:Detect",     {"Detect must", "'resonance_1_2'"};
    "Events -1",             @() colljac_options ("Events", -1),      "colljac:colljac_options:Events",      {"Events must", "nonnegative"};
    "Verbose 'yes'",         @() colljac_options ("Verbose", "yes"),  "colljac:colljac_options:Verbose",     {"Verbose must", "true or false"};
    "Tolerance NaN",         @() colljac_options ("Tolerance", NaN),  "colljac:colljac_options:Tolerance",   {"Tolerance must", "finite"};
    "MaxIterations 0",       @() colljac_options ("MaxIterations", 0), "colljac:colljac_options:MaxIterations", {"MaxIterations must", "positive"};
    "a name without value",  @() colljac_options ("MaxStep"),         "Octave:invalid-fun-call",             {"Invalid call to colljac_options", "opts = colljac_options ('Name', value, ...)"};
    "update, odd pairs",     @() colljac_options (old, "MaxStep", 1, "Events"), "Octave:invalid-fun-call",   {"Invalid call to colljac_options", "opts = colljac_options ('Name', value, ...)"};
    "a structure array",     @() colljac_options (struct ("MaxStep", {1, 2})), "colljac:colljac_options:options", {"one structure"}};
  for k = 1:rows (cases)
    [label, call, id, words] = cases{k, :};
    count += 1;
    try
      call ();
      failures{end + 1} = sprintf ("%s: accepted, %s expected", label, id);
      continue;
    catch err
    end_try_catch
    if (! strcmp (err.identifier, id))
      failures{end + 1} = sprintf ("%s: %s expected, got '%s' (%s)", label, id, err.identifier, err.message);
      continue;
    endif
    missing = words(cellfun (@(w) isempty (strfind (err.message, w)), words));
    if (! isempty (missing))
      failures{end + 1} = sprintf ("%s: the message '%s' lacks '%s'", label, err.message, strjoin (missing, "', '"));
    endif
  endfor

  ## colljac_continue: [] is the defaults; the options made here, a plain
  ## structure in another case and the defaults give the same run where
  ## they ask the same; each option that changes the run changes it.
  f = @(t, x, b) [b * x(1, :) - x(2, :) - x(1, :) .* (x(1, :) .^ 2 + x(2, :) .^ 2);
                  x(1, :) + b * x(2, :) - x(2, :) .* (x(1, :) .^ 2 + x(2, :) .^ 2)];
  prob = colljac_problem (struct ("f", f), 1, 1, 2, 10, 3);
  t = prob.mesh.t;
  u = [reshape([cos(2 * pi * t'); sin(2 * pi * t')], [], 1); 2 * pi; 1];
  runs = {[], colljac_options("MaxSteps", 200, "InitialStep", 0.05, "Range", [-Inf, Inf]), ...
          struct("maxSTEPS", 200, "initialstep", 0.05)};
  same = cell (1, numel (runs));
  for k = 1:numel (runs)
    opts = runs{k};
    if (isempty (opts))
      opts = colljac_options ("Range", [0.5, 1.3]);
    else
      opts.Range = [0.5, 1.3];
    endif
    r = colljac_continue (prob, u, opts);
    same{k} = r.p;
  endfor
  count += 1;
  if (! isequal (same{:}) || ! (max (same{1}) > 1.3 && numel (same{1}) > 3))
    failures{end + 1} = sprintf ("the same run from [], colljac_options and a plain structure: %d, %d, %d points", ...
                                 cellfun (@numel, same));
  endif
  effects = {"Direction", -1,    @(r) all (diff (r.p) < 0);
             "MaxSteps",  2,     @(r) columns (r.points) == 3;
             "InitialStep", 0.01, @(r) abs (abs (r.p(2) - r.p(1)) - 0.01) < 2e-3;
             "MaxStep",   0.02,  @(r) all (abs (diff (r.p)) <= 0.02 * 1.01);
             "MaxIterations", 1, @(r) false};
  for k = 1:rows (effects)
    [name, value, holds] = effects{k, :};
    count += 1;
    try
      r = colljac_continue (prob, u, colljac_options ("Range", [0.8, 1.2], "MaxSteps", 6, name, value));
      if (! holds (r))
        failures{end + 1} = sprintf ("%s = %g has not its effect: p = %s", name, value, mat2str (r.p, 4));
      endif
    catch err
      ## One Newton step does not reach the tolerance: no cycle at the start.
      if (! (strcmp (name, "MaxIterations") && strcmp (err.identifier, "colljac:continue")))
        failures{end + 1} = sprintf ("%s = %g: %s (%s)", name, value, err.message, err.identifier);
      endif
    end_try_catch
  endfor

  ## The start event picks the run: its kind is the curve's unless Curve
  ## says 'cycle' (then its u starts the family); an event of a kind no
  ## single curve has needs Curve.
  addpath (fullfile (getenv ("COLLJAC_SOURCE_DIR"), "examples", "octave"));
  one = colljac_problem (bautin_system (), [-0.2; 1], 1, 2, 10, 4);
  r = sqrt ((1 + sqrt (1 - 0.8)) / 2);
  x = reshape ([r * cos(2 * pi * one.mesh.t'); r * sin(2 * pi * one.mesh.t')], [], 1);
  run = colljac_continue (one, [x; 2 * pi; -0.2], colljac_options ("Direction", -1, "MaxStep", 0.02, ...
                                                                    "Detect", {"fold"}, "Events", 1, "Beyond", 0));
  two = colljac_problem (bautin_system (), [run.events(1).p; 1], [1, 2], 2, 10, 4);
  count += 1;
  quiet = warning ("off", "colljac:curve");
  curve = colljac_continue (two, run.events(1), colljac_options ("MaxSteps", 2));
  warning (quiet);
  if (! (strcmp (curve.kind, "fold") && rows (curve.p) == 2 && columns (curve.p) == 3
         && max (abs (curve.p(1, :) + curve.p(2, :) .^ 2 / 4)) < 1e-9))
    failures{end + 1} = sprintf ("from a fold event: a %s run, p %s", curve.kind, mat2str (curve.p, 6));
  endif
  count += 1;
  ## (from a regular cycle: at the fold itself the family's correction at
  ## fixed b1 is singular)
  regular = struct ("kind", "fold", "u", run.points(:, 1));
  again = colljac_continue (two, regular, colljac_options ("Curve", "cycle", "MaxSteps", 1));
  if (! (strcmp (again.kind, "cycle") && rows (again.p) == 2 && all (again.p(2, :) == 1)
         && abs (again.p(1, 1) + 0.2) < 1e-12))
    failures{end + 1} = sprintf ("Curve 'cycle' from the fold event: a %s run, p %s", again.kind, mat2str (again.p, 6));
  endif
  count += 1;
  point = run.events(1);
  point.kind = "fold_flip";
  try
    colljac_continue (two, point);
    failures{end + 1} = "an event of kind fold_flip without Curve was followed";
  catch err
    if (! strcmp (err.identifier, "colljac:colljac_continue:Curve"))
      failures{end + 1} = sprintf ("fold_flip event without Curve: %s (%s)", err.message, err.identifier);
    endif
  end_try_catch
  colljac_test_report (failures, count);
endfunction
