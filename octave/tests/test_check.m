## colljac_check agrees with the analytic Jacobians of the test systems
## (every block far below its tolerance), for cyclemat with 0, 1 and 2
## active parameters and for cyclemat_wide, and names the block a wrong
## handle spoils: a sign slip in one entry of the state Jacobian, a state
## Jacobian taken at the wrong point, swapped parameter columns, a scaled
## parameter column.
function test_check ()
  failures = {};
  checks = 0;
  # plugin, n, N, m, a
  right = {
    "cyclemat",      1, 3, 2, 1;
    "cyclemat",      2, 4, 3, 0;
    "cyclemat",      3, 3, 3, 2;
    "cyclemat_wide", 2, 3, 4, 2;
    "cyclemat_wide", 3, 2, 2, 0};
  for k = 1:rows (right)
    [plugin, n, N, m, a] = right{k, :};
    P = colljac_test_problem (plugin, n, N, m, a);
    label = sprintf ("%s n=%d N=%d m=%d a=%d", plugin, n, N, m, a);
    report = colljac_check (colljac_test_inputs (P){:}, "plugin", plugin, "quiet", true);
    checks += 1;
    if (! report.ok || report.worst > 1e-8)
      failures{end + 1} = sprintf ("%s: analytic Jacobians judged wrong (worst %.3g)",
                                   label, report.worst);
    endif
    expected_blocks = 1 + (strcmp (plugin, "cyclemat_wide") || a == 1) + a;
    got_blocks = 1 + ! isnan (report.period) + numel (report.params);
    if (got_blocks != expected_blocks)
      failures{end + 1} = sprintf ("%s: %d blocks reported, %d expected", label,
                                   got_blocks, expected_blocks);
    endif
  endfor

  # Wrong handles on a 3-dimensional problem with two active parameters
  # (1 and 3) and the period free: plugin, handle to spoil, spoiled handle,
  # the blocks that must fail.
  sys = colljac_test_system (3);
  sign_slip = @(t, x, varargin) sys.jac (t, x, varargin{:}) .* [1 1 1; 1 1 1; 1 -1 1];
  wrong_point = @(t, x, varargin) sys.jac (t, x + 0.01, varargin{:});
  swapped = @(t, x, varargin) sys.pjac (t, x, varargin{:})(:, [3 2 1]);
  scaled = @(t, x, varargin) sys.pjac (t, x, varargin{:}) .* [1 1 1.001];
  wrong = {
    "cyclemat_wide", "jac",  sign_slip,   {"state columns"};
    "cyclemat_wide", "jac",  wrong_point, {"state columns"};
    "cyclemat_wide", "pjac", swapped,     {"parameter 1 column", "parameter 3 column"};
    "cyclemat_wide", "pjac", scaled,      {"parameter 3 column"};
    "cyclemat",      "jac",  sign_slip,   {"state columns"};
    "cyclemat",      "pjac", scaled,      {"parameter 3 column"}};
  for k = 1:rows (wrong)
    [plugin, which, handle, blocks] = wrong{k, :};
    P = colljac_test_problem (plugin, 3, 3, 3, 2);
    P.(which) = handle;
    label = sprintf ("%s with a wrong %s (%s)", plugin, which, func2str (handle));
    report = colljac_check (colljac_test_inputs (P){:}, "plugin", plugin, "quiet", true);
    checks += 1;
    if (report.ok)
      failures{end + 1} = sprintf ("%s: not caught (worst %.3g)", label, report.worst);
    elseif (! isequal (sort (report.failed), sort (blocks)))
      failures{end + 1} = sprintf ("%s: failed blocks {%s}, expected {%s}", label,
                                   strjoin (report.failed, ", "), strjoin (blocks, ", "));
    endif
  endfor

  # Without an output the check prints its table and warns on a wrong one.
  P = colljac_test_problem ("cyclemat", 2, 2, 2, 1);
  P.jac = sign_slip_2d (colljac_test_system (2));
  checks += 1;
  lastwarn ("");
  text = evalc ("colljac_check (colljac_test_inputs (P){:})");
  [~, id] = lastwarn ();
  if (isempty (strfind (text, "WRONG")) || ! strcmp (id, "colljac:check"))
    failures{end + 1} = "the printed check neither shows WRONG nor warns colljac:check";
  endif
  colljac_test_report (failures, checks);
endfunction

function handle = sign_slip_2d (sys)
  handle = @(t, x, varargin) sys.jac (t, x, varargin{:}) .* [1 -1; 1 1];
endfunction
