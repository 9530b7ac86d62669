## Bad inputs raise Octave errors with the plug-in's identifier, a host
## function's own error reaches the caller with its own identifier, and
## after each Octave goes on: the next good call returns the same matrix,
## bit for bit, as before any error.
function test_errors ()
  plugins = {"cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", ...
             "branchmat", "branchmat_full"};
  calls_feval = {"cyclemat", "cyclemat_wide", "foldmat", "branchmat_full"};
  strided = {"flipmat", "branchmat"};
  # Cases for every plug-in: label, change to the inputs, reason.
  common = {
    "too few inputs",          @(in) in(1:3),                                  "nargin";
    "record not a structure",  @(in) set_record(in, 5),                       "notStruct";
    "record of 5 fields",      @(in) set_record(in, first_fields(record_of(in), 5)), "missingField";
    "state as text",           @(in) set_input(in, 2, char(65 * ones(1, 40))), "wrongClass";
    "state as int32",          @(in) set_input(in, 2, int32(in{2})),         "wrongClass";
    "state complex",           @(in) set_input(in, 2, in{2} * (1 + 1i)),      "wrongClass";
    "state sparse",            @(in) set_input(in, 2, sparse(in{2})),        "wrongClass";
    "state too short",         @(in) set_input(in, 2, in{2}(1:end-1)),      "tooShort";
    "dim NaN",                 @(in) set_field(in, "dim", NaN),               "badCount";
    "dim 0",                   @(in) set_field(in, "dim", 0),                 "badCount";
    "mesh_intervals -1",       @(in) set_field(in, "mesh_intervals", -1),     "badCount";
    "colloc_points empty",     @(in) set_field(in, "colloc_points", []),      "badCount";
    "time_points off by one",  @(in) set_field(in, "time_points", record_of(in).time_points + 1), "sizeMismatch";
    "basis_values transposed", @(in) set_field(in, "basis_values", record_of(in).basis_values'), "badShape";
    "interval_widths short",   @(in) set_field(in, "interval_widths", 1),     "tooShort";
    "interval_widths logical", @(in) set_field(in, "interval_widths", record_of(in).interval_widths > 0), "wrongClass"};
  cases = {};
  for p = 1:numel (plugins)
    for k = 1:rows (common)
      cases(end + 1, :) = {plugins{p}, common{k, :}};
    endfor
  endfor
  for p = 1:numel (calls_feval)
    cases(end + 1, :) = {calls_feval{p}, "field of the wrong length", ...
                         @(in) set_input(in, 1, @(t, x, varargin) x(1)), "badResult"};
    cases(end + 1, :) = {calls_feval{p}, "field as text", ...
                         @(in) set_input(in, 1, @(t, x, varargin) "ab"), "badResult"};
  endfor
  for p = 1:numel (strided)
    cases(end + 1, :) = {strided{p}, "stride past the column", ...
                         @(in) set_field(in, "border_stride", 1000), "badStride"};
    cases(end + 1, :) = {strided{p}, "stride negative", ...
                         @(in) set_field(in, "border_stride", -1), "badCount"};
  endfor
  cases = [cases; {
    "cyclemat",       "active_params NaN",    @(in) set_field(in, "active_params", NaN), "badActiveParams";
    "cyclemat",       "ref_derivative short", @(in) set_field(in, "ref_derivative", [1; 2]), "tooShort";
    "cyclemat",       "period empty",         @(in) set_input(in, 4, []),                "tooShort";
    "foldmat",        "fold_border_row short", @(in) set_field(in, "fold_border_row", 1), "tooShort";
    "torusmat",       "no torus coefficient", @(in) set_input(in, 5, []),                "tooShort";
    "torusmat",       "torus_border_row2 short", @(in) set_field(in, "torus_border_row2", [1; 2]), "tooShort";
    "branchmat_full", "two branch parameters", @(in) set_field(in, "branch_params", [1; 2]), "branchParams";
    "branchmat_full", "branch parameter NaN", @(in) set_field(in, "branch_params", NaN), "branchParams"}];

  failures = {};
  checks = 0;
  reference = struct ();
  problems = struct ();
  for p = 1:numel (plugins)
    P = colljac_test_problem (plugins{p}, 2, 3, 2, 1);
    problems.(plugins{p}) = colljac_test_inputs (P);
    reference.(plugins{p}) = colljac_test_parts (feval (plugins{p}, problems.(plugins{p}){:}));
  endfor

  for k = 1:rows (cases)
    [plugin, label, change, reason] = cases{k, :};
    inputs = change (problems.(plugin));
    expected = [plugin ":" reason];
    checks += 1;
    failures = expect_error (failures, sprintf ("%s, %s", plugin, label), expected,
                             @() feval (plugin, inputs{:}));
    failures = still_right (failures, plugin, problems, reference, label);
  endfor

  # Two outputs asked for, and a host function's own error.
  for p = 1:numel (plugins)
    plugin = plugins{p};
    inputs = problems.(plugin);
    checks += 2;
    failures = expect_error (failures, [plugin ", two outputs"], [plugin ":nargout"],
                             @() two_outputs (plugin, inputs));
    failing = set_input (inputs, jacobian_position (plugin),
                         @(varargin) error ("user:jacobian", "the user's Jacobian failed"));
    failures = expect_error (failures, [plugin ", failing Jacobian handle"], "user:jacobian",
                             @() feval (plugin, failing{:}));
    failures = still_right (failures, plugin, problems, reference, "a host function's error");
  endfor
  colljac_test_report (failures, checks);
endfunction

function failures = expect_error (failures, label, expected, call)
  try
    call ();
    failures{end + 1} = sprintf ("%s: no error (expected %s)", label, expected);
  catch err
    if (! strcmp (err.identifier, expected))
      failures{end + 1} = sprintf ("%s: error '%s' (%s), expected %s", label,
                                   err.identifier, err.message, expected);
    elseif (isempty (strtrim (err.message)))
      failures{end + 1} = sprintf ("%s: %s without a message", label, expected);
    endif
  end_try_catch
endfunction

function failures = still_right (failures, plugin, problems, reference, after)
  again = colljac_test_parts (feval (plugin, problems.(plugin){:}));
  if (! isequal (again, reference.(plugin)))
    failures{end + 1} = sprintf ("%s after '%s': the next good call differs", plugin, after);
  endif
endfunction

function two_outputs (plugin, inputs)
  [a, b] = feval (plugin, inputs{:});
endfunction

function position = record_position (in)
  position = find (cellfun (@isstruct, in), 1);
endfunction

function position = jacobian_position (plugin)
  position = 9 + strcmp (plugin, "torusmat");
endfunction

function record = record_of (in)
  record = in{record_position (in)};
endfunction

function in = set_input (in, position, value)
  in{position} = value;
endfunction

function in = set_record (in, value)
  in{record_position (in)} = value;
endfunction

function in = set_field (in, name, value)
  position = record_position (in);
  in{position}.(name) = value;
endfunction

function short = first_fields (record, count)
  names = fieldnames (record);
  values = struct2cell (record);
  short = cell2struct (values(1:count), names(1:count), 1);
endfunction
