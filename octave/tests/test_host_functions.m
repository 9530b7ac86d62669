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
  colljac_test_report (failures, checks);
endfunction
