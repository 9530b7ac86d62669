## cjac, cjacp and cjacbr: the analytic handles are passed through as they
## are, the finite differences taken for an empty handle agree with them,
## the active and branch numbers pick the parameter columns, and handles of
## the wrong size are reported. Through cyclemat, empty handles give the
## Jacobian of the analytic ones to finite-difference accuracy.
function test_host_functions ()
  failures = {};
  checks = 0;
  params = {0.3, 0.8, -0.45};
  for n = 1:3
    sys = colljac_test_system (n);
    x = 0.2 + 0.7 * cos ((1:n)' + 0.4);
    J = sys.jac (0, x, params{:});
    Jp = sys.pjac (0, x, params{:});
    cases = {
      "cjac analytic",        cjac(sys.f, sys.jac, x, params, [1; 3]),              J;
      "cjac differences",     cjac(sys.f, [], x, params, [1; 3]),                   J;
      "cjac differences, numeric list",cjac(sys.f, [], x, cell2mat(params), 1),             J;
      "cjacp analytic",       cjacp(sys.f, sys.pjac, x, params, [3; 1]),            Jp(:, [3 1]);
      "cjacp differences",    cjacp(sys.f, [], x, params, [3; 1]),                  Jp(:, [3 1]);
      "cjacp no parameter",   cjacp(sys.f, sys.pjac, x, params, zeros(0, 1)),       zeros(n, 0);
      "cjacp none by diffs",  cjacp(sys.f, [], x, params, zeros(0, 1)),             zeros(n, 0);
      "cjacbr analytic",      cjacbr(sys.f, sys.pjac, x, params, [1; 3], 2),        Jp(:, 2);
      "cjacbr differences",   cjacbr(sys.f, [], x, params, [1; 3], [2; 3]),         Jp(:, [2 3])};
    for k = 1:rows (cases)
      [label, got, want] = cases{k, :};
      checks += 1;
      if (! isequal (size (got), size (want)))
        failures{end + 1} = sprintf ("n=%d %s: size %s, expected %s", n, label,
                                     mat2str (size (got)), mat2str (size (want)));
      elseif (any (strfind (label, "differences")) && max (abs (got(:) - want(:))) > 1e-8)
        failures{end + 1} = sprintf ("n=%d %s: off by %.3g", n, label,
                                     max (abs (got(:) - want(:))));
      elseif (! any (strfind (label, "differences")) && ! isequal (got, want))
        failures{end + 1} = sprintf ("n=%d %s: not the handle's values", n, label);
      endif
    endfor
  endfor

  # Handles of the wrong size, and parameter numbers outside the list.
  sys = colljac_test_system (2);
  x = [0.3; -0.6];
  bad = {
    "cjac 1x1 Jacobian",       @() cjac(sys.f, @(varargin) 1, x, params, 1),             "colljac:cjac";
    "cjac 2x3 Jacobian",       @() cjac(sys.f, @(varargin) ones(2, 3), x, params, 1),   "colljac:cjac";
    "cjacp n-by-a, not n-by-K", @() cjacp(sys.f, @(varargin) ones(2, 1), x, params, 1), "colljac:cjacp";
    "cjacp parameter 4 of 3",  @() cjacp(sys.f, sys.pjac, x, params, 4),                "colljac:cjacp";
    "cjacp parameter 0",       @() cjacp(sys.f, [], x, params, 0),                      "colljac:cjacp";
    "cjacbr parameter 1.5",    @() cjacbr(sys.f, sys.pjac, x, params, 1, 1.5),          "colljac:cjacbr"};
  for k = 1:rows (bad)
    [label, call, identifier] = bad{k, :};
    checks += 1;
    try
      call ();
      failures{end + 1} = sprintf ("%s: no error", label);
    catch err
      if (! strcmp (err.identifier, identifier))
        failures{end + 1} = sprintf ("%s: error %s (%s), expected %s", label,
                                     err.identifier, err.message, identifier);
      endif
    end_try_catch
  endfor

  # Through the plug-in: empty handles make cjac and cjacp difference f.
  for a = 0:2
    P = colljac_test_problem ("cyclemat", 2, 3, 3, a);
    analytic = feval ("cyclemat", colljac_test_inputs (P){:});
    P.jac = [];
    P.pjac = [];
    differenced = feval ("cyclemat", colljac_test_inputs (P){:});
    checks += 1;
    scale = max (abs (analytic(:)));
    if (! isequal (size (analytic), size (differenced)))
      failures{end + 1} = sprintf ("cyclemat a=%d with empty handles: size differs", a);
    elseif (max (abs (analytic(:) - differenced(:))) > 1e-8 * scale)
      failures{end + 1} = sprintf ("cyclemat a=%d with empty handles: off by %.3g", a,
                                   max (abs (analytic(:) - differenced(:))) / scale);
    endif
  endfor
  [failures, checks] = batches (failures, checks);
  [failures, checks] = batch_errors (failures, checks);
  [failures, checks] = plugin_batches (failures, checks);
  colljac_test_report (failures, checks);
endfunction

function [failures, checks] = batches (failures, checks)
  params = {0.3, 0.8, -0.45};
  counted = @(handle) @(varargin) call_counter ("call", handle, varargin{:});
  for n = 1:3
    sys = colljac_test_system (n);
    for M = [1, 5]
      # Coordinates on both sides of 1 in size: steps differ from state to state.
      X = 0.4 + 1.5 * cos ((1:n)' + 0.9 * (1:M));
      # What the per-point path returns at each state, stacked.
      J = per_state (@(x) cjac (sys.f, sys.jac, x, params, 1), X);
      Jp = per_state (@(x) cjacp (sys.f, sys.pjac, x, params, [3; 1]), X);
      Jb = per_state (@(x) cjacbr (sys.f, sys.pjac, x, params, 1, 2), X);
      D = per_state (@(x) cjac (sys.f, [], x, params, 1), X);
      Dp = per_state (@(x) cjacp (sys.f, [], x, params, [3; 1]), X);
      Db = per_state (@(x) cjacbr (sys.f, [], x, params, 1, [2; 3]), X);
      again = 1 + (M > 1) * M;     # a handle that is not vectorised: probe, then each state
      # A sparse batch stays two-dimensional: the states' blocks side by side.
      sparse_of = @(handle) @(varargin) sparse (reshape (handle (varargin{:}), n, []));
      # label, call (with counted handles), expected result, expected calls
      cases = {
        "cjac vectorised",             @() cjac(sys.fv, counted(sys.jacv), X, params, 1),        J,  1;
        "cjac not vectorised",         @() cjac(sys.fv, counted(sys.jac), X, params, 1),         J,  again;
        "cjac colljac_pointwise",      @() cjac(sys.fv, colljac_pointwise(counted(sys.jac)), X, params, 1), J, M;
        "cjac numeric list",           @() cjac(sys.fv, counted(sys.jacv), X, cell2mat(params), 1), J, 1;
        "cjacp vectorised",            @() cjacp(sys.fv, counted(sys.pjacv), X, params, [3; 1]), Jp, 1;
        "cjacp not vectorised",        @() cjacp(sys.fv, counted(sys.pjac), X, params, [3; 1]),  Jp, again;
        "cjacp no parameter",          @() cjacp(sys.fv, counted(sys.pjacv), X, params, zeros(0, 1)), zeros(n, 0, M), 0;
        "cjac sparse",                 @() cjac(sys.fv, counted(sparse_of(sys.jacv)), X, params, 1), reshape(J, n, []), 1;
        "cjacp sparse",                @() cjacp(sys.fv, counted(sparse_of(sys.pjacv)), X, params, [3; 1]), reshape(Jp, n, []), 1;
        "cjacbr sparse",               @() cjacbr(sys.fv, counted(sparse_of(sys.pjacv)), X, params, 1, 2), reshape(Jb, n, []), 1;
        "cjacbr vectorised",           @() cjacbr(sys.fv, counted(sys.pjacv), X, params, 1, 2),  Jb, 1;
        "cjacbr not vectorised",       @() cjacbr(sys.fv, counted(sys.pjac), X, params, 1, 2),   Jb, again;
        "cjac differences",            @() cjac(counted(sys.fv), [], X, params, 1),              D,  2 * n;
        "cjac differences, f not vectorised", @() cjac(counted(sys.f), [], X, params, 1),       D,  2 * n * M + (M > 1);
        "cjacp differences",           @() cjacp(counted(sys.fv), [], X, params, [3; 1]),        Dp, 4;
        "cjacp differences, f not vectorised", @() cjacp(counted(sys.f), [], X, params, [3; 1]), Dp, 4 * M + (M > 1);
        "cjacbr differences",          @() cjacbr(counted(sys.fv), [], X, params, 1, [2; 3]),    Db, 4};
      for k = 1:rows (cases)
        [label, call, want, calls] = cases{k, :};
        checks += 1;
        call_counter ("reset");
        got = call ();
        made = call_counter ("count");
        label = sprintf ("n=%d M=%d %s", n, M, label);
        if (! isequal (size (got), size (want)))
          failures{end + 1} = sprintf ("%s: size %s, expected %s", label, mat2str (size (got)),
                                       mat2str (size (want)));
        elseif (! isequal (got, want))
          failures{end + 1} = sprintf ("%s: not bit for bit the per-state results (off by %.3g)",
                                       label, max (abs (got(:) - want(:))));
        elseif (made != calls)
          failures{end + 1} = sprintf ("%s: %d handle calls, expected %d", label, made, calls);
        elseif (issparse (got) != any (strfind (label, "sparse")))
          failures{end + 1} = sprintf ("%s: sparse %d, the handle's sparse %d", label,
                                       issparse (got), any (strfind (label, "sparse")));
        endif
      endfor
    endfor
  endfor
endfunction

## Each plug-in with batch true against its per-point call with the
## per-point handles: same column starts, rows and value bits (the capacity
## may be smaller: a batched call knows its entries before it creates the
## output).
function [failures, checks] = plugin_batches (failures, checks)
  plugins = {"cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", ...
             "branchmat", "branchmat_full"};
  # 0-based position of the options input: after the last input read.
  option_position = struct ("cyclemat", 11, "cyclemat_wide", 11, "branchmat_full", 11,
                            "foldmat", 9, "flipmat", 9, "branchmat", 9, "torusmat", 10);
  counted = @(handle) @(varargin) call_counter ("call", handle, varargin{:});
  # label, handles (f, jac, pjac) from the test system, options; the first
  # makes one call of each host function, the last several
  forms = {
    "vectorised handles",     {"fv", "jacv", "pjacv"}, struct("batch", true);
    "not vectorised",         {"fv", "jac", "pjac"},   struct("batch", true);
    "differences",            {"fv", "", ""},          struct("batch", true);
    "several batches",        {"fv", "jacv", "pjacv"}, struct("batch", true, "batch_bytes", 1)};
  for p = 1:numel (plugins)
    plugin = plugins{p};
    for shape = {[2, 3, 2, 1], [3, 2, 3, 2], [1, 4, 2, 1]}
      [n, N, m, a] = num2cell (shape{1}){:};
      for k = 1:rows (forms)
        [label, names, options] = forms{k, :};
        P = colljac_test_problem (plugin, n, N, m, a);
        if (isempty (names{2}))
          P.jac = [];
          P.pjac = [];
        endif
        want = colljac_test_parts (feval (plugin, colljac_test_inputs (P){:}));
        sys = P.sys;
        P.sys.f = sys.(names{1});
        if (! isempty (names{2}))
          P.jac = counted (sys.(names{2}));
          P.pjac = sys.(names{3});
        endif
        inputs = colljac_test_inputs (P);
        inputs(end + 1:option_position.(plugin)) = {[]};
        inputs{option_position.(plugin) + 1} = options;
        call_counter ("reset");
        got = colljac_test_parts (feval (plugin, inputs{:}));
        calls = call_counter ("count");
        checks += 1;
        case_label = sprintf ("%s n=%d N=%d m=%d a=%d, %s", plugin, n, N, m, a, label);
        if (! (isequal (got.starts, want.starts) && isequal (got.rows_of, want.rows_of)
               && isequal (got.bits, want.bits)))
          failures{end + 1} = sprintf ("%s: the batched matrix differs from the per-point one",
                                       case_label);
        elseif (k == 1 && calls != 1)
          failures{end + 1} = sprintf ("%s: %d Jacobian calls, not one for the batch", case_label,
                                       calls);
        elseif (k == rows (forms) && calls < 2)
          failures{end + 1} = sprintf ("%s: %d Jacobian call for several batches", case_label,
                                       calls);
        endif
      endfor
    endfor
  endfor
endfunction

## Handles of the wrong size for a batch, and a handle's own error.
function [failures, checks] = batch_errors (failures, checks)
  params = {0.3, 0.8, -0.45};
  sys = colljac_test_system (2);
  X = [0.3, -0.2, 0.5, 0.1; -0.6, 0.4, 0.2, 0.9];
  one_state_wrong = @(t, x, varargin) ones (2, 2 + (columns (x) == 1));
  bad = {
    "cjac 2x2x3 for 4 states",   @() cjac(sys.fv, @(varargin) ones(2, 2, 3), X, params, 1),  "colljac:cjac",   "2x2x3";
    "cjac 2x3 for 4 states",     @() cjac(sys.fv, @(varargin) ones(2, 3), X, params, 1),     "colljac:cjac",   "2x3";
    "cjac one state 2x3",        @() cjac(sys.fv, one_state_wrong, X, params, 1),            "colljac:cjac",   "2x3";
    "cjacp n-by-a-by-M",         @() cjacp(sys.fv, @(varargin) ones(2, 1, 4), X, params, 1), "colljac:cjacp",  "2x1x4";
    "cjacbr 2x3x5 for 4 states", @() cjacbr(sys.fv, @(varargin) ones(2, 3, 5), X, params, 1, 2), "colljac:cjacbr", "2x3x5";
    "cjacp parameter 4 of 3",    @() cjacp(sys.fv, sys.pjacv, X, params, 4),                 "colljac:cjacp",  "1..3";
    "differences of 3 values",   @() cjac(@(t, x, varargin) zeros(3, columns(x)), [], X, params, 1), "colljac:cjac", "12 values";
    "the handle's own error",    @() cjac(sys.fv, @(varargin) error("user:jac", "no Jacobian here"), X, params, 1), "user:jac", "no Jacobian here"};
  for k = 1:rows (bad)
    [label, call, identifier, text] = bad{k, :};
    checks += 1;
    try
      call ();
      failures{end + 1} = sprintf ("%s: no error", label);
    catch err
      if (! strcmp (err.identifier, identifier) || isempty (strfind (err.message, text)))
        failures{end + 1} = sprintf ("%s: error %s (%s), expected %s naming %s", label,
                                     err.identifier, err.message, identifier, text);
      endif
    end_try_catch
  endfor
endfunction

## The results of one_state at each column of X, stacked along the third
## dimension (as a batch returns them).
function R = per_state (one_state, X)
  R = [];
  for j = 1:columns (X)
    R = cat (3, R, one_state (X(:, j)));
  endfor
endfunction

## Calls of counted handles: "call" forwards to the handle and counts,
## "count" returns the count since the last "reset".
function varargout = call_counter (action, varargin)
  persistent calls = 0;
  switch (action)
    case "reset"
      calls = 0;
    case "count"
      varargout{1} = calls;
    case "call"
      calls += 1;
      varargout{1} = feval (varargin{:});
  endswitch
endfunction
