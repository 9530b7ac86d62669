## colljac_mesh: the collocation data are exact for polynomials of the
## interpolant's degree (values and derivatives at the Gauss points, the
## integral of the mesh-point weights), the fields sit at their numbered
## positions, the mesh times follow the widths, and the record as built,
## bordering zeros included, is accepted by every plug-in.
function test_mesh ()
  failures = {};
  checks = 0;
  for m = 1:6
    n = 2;
    [record, mesh] = colljac_mesh (n, 3, m);
    s = mesh.nodes;
    c = mesh.gauss;
    for degree = 0:m
      checks += 1;
      values = record.basis_values' * s .^ degree;
      slopes = record.basis_derivatives(1:n:end, 1:n:end) * s .^ degree;
      integral = mesh.point_weights' * s .^ degree;
      e = max ([abs(values - c .^ degree); abs(slopes - degree * c .^ max(degree - 1, 0));
                abs(integral - 1 / (degree + 1))]);
      if (e > 1e-12)
        failures{end + 1} = sprintf ("m=%d: degree %d reproduced to %.3g only", m, degree, e);
      endif
    endfor
    # Gauss points: the m-point rule integrates degree 2m-1 exactly.
    checks += 1;
    if (abs (mesh.gauss_weights' * c .^ (2 * m - 1) - 1 / (2 * m)) > 1e-13)
      failures{end + 1} = sprintf ("m=%d: the Gauss rule is not of degree 2m-1", m);
    endif
    # Each coordinate sees only its own unknowns.
    checks += 1;
    D = record.basis_derivatives;
    if (any (any (D(1:n:end, 2:n:end))) || ! isequal (D(2:n:end, 2:n:end), D(1:n:end, 1:n:end)))
      failures{end + 1} = sprintf ("m=%d: basis_derivatives mixes coordinates", m);
    endif
  endfor

  widths = [0.5; 0.3; 0.2];
  [record, mesh] = colljac_mesh (3, 3, 2, "widths", widths, "active_params", [2, 1]);
  values = struct2cell (record);
  expected = {10, 3; 11, [2; 1]; 13, 3; 14, 2; 17, 7; 18, 21; 24, widths; 34, 6};
  for k = 1:rows (expected)
    checks += 1;
    if (! isequal (values{expected{k, 1} + 1}, expected{k, 2}))
      failures{end + 1} = sprintf ("field %d holds %s", expected{k, 1},
                                   mat2str (values{expected{k, 1} + 1}));
    endif
  endfor
  checks += 1;
  if (max (abs (mesh.t - [0; 0.25; 0.5; 0.65; 0.8; 0.9; 1])) > 1e-15 || numel (mesh.tc) != 6)
    failures{end + 1} = "mesh times do not follow the widths";
  endif

  sys = colljac_test_system (2);
  [record, mesh] = colljac_mesh (2, 3, 2, "active_params", 1, "branch_params", 2);
  X = [cos(2 * pi * mesh.t'); sin(2 * pi * mesh.t')];
  p = [0.3; 0.8; -0.45];
  common = {sys.f, X(:), p, 2, [], [], record, num2cell(p), sys.jac, [], sys.pjac};
  calls = {
    "cyclemat",       @() cyclemat(common{:});
    "cyclemat_wide",  @() cyclemat_wide(common{:});
    "foldmat",        @() foldmat(common{1:9});
    "flipmat",        @() flipmat(common{1:9});
    "torusmat",       @() torusmat(sys.f, X(:), p, 2, 0.5, [], [], record, num2cell(p), sys.jac);
    "branchmat",      @() branchmat(common{1:9});
    "branchmat_full", @() branchmat_full(common{:})};
  for k = 1:rows (calls)
    checks += 1;
    try
      calls{k, 2} ();
    catch err
      failures{end + 1} = sprintf ("%s rejects colljac_mesh's record: %s", calls{k, 1},
                                   err.message);
    end_try_catch
  endfor

  # Sizes past what the plug-ins count (2^31 - 1 state unknowns, mesh
  # points, intervals) are refused before anything is allocated: n = 3e9
  # once grew Octave past 24 GB.
  too_large = {
    "n = 3e9",             {3e9, 1, 1};
    "N = 3e9",             {1, 3e9, 1};
    "m = 3e9",             {1, 1, 3e9};
    "G = 2*(2^30 + 1)",    {2, 2^30, 1};
    "P = 2^31",            {1, 2^30, 2};
    "n*P = 2^31, N = 0",   {2^31, 0, 1}};
  for k = 1:rows (too_large)
    checks += 1;
    try
      colljac_mesh (too_large{k, 2}{:});
      failures{end + 1} = sprintf ("%s: accepted", too_large{k, 1});
    catch err
      if (! strcmp (err.identifier, "colljac:tooLarge") || isempty (strfind (err.message, "2147483647")))
        failures{end + 1} = sprintf ("%s: %s (%s)", too_large{k, 1}, err.message, err.identifier);
      endif
    end_try_catch
  endfor
  colljac_test_report (failures, checks);
endfunction
