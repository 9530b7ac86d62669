function test_check_bordered ()
% test_check_bordered ()
%
% colljac_check on the five bordered plug-ins: analytic Jacobians pass
% (every block far below its tolerance) over dimensions, meshes, strides
% and active parameters; a wrong state Jacobian fails the state columns
% and nothing else; a wrong parameter Jacobian fails branchmat_full's
% parameter column; the bordering rows and columns are always exact.

  failures = {};
  checks = 0;
  % plugin, n, N, m, a, stride (0: m*n)
  right = {
    'foldmat',        2, 3, 2, 1, 0;
    'foldmat',        3, 2, 3, 0, 0;
    'flipmat',        2, 3, 3, 1, 0;
    'flipmat',        3, 2, 2, 2, 7;
    'torusmat',       2, 3, 2, 1, 0;
    'torusmat',       1, 2, 3, 0, 0;
    'branchmat',      2, 3, 2, 1, 0;
    'branchmat',      3, 2, 2, 1, 8;
    'branchmat',      2, 2, 3, 2, 0;
    'branchmat_full', 2, 3, 2, 1, 0;
    'branchmat_full', 3, 2, 3, 2, 0};
  for k = 1:size (right, 1)
    [plugin, n, N, m, a, stride] = right{k, :};
    if (stride == 0)
      stride = m * n;
    end
    P = colljac_test_problem (plugin, n, N, m, a, 'stride', stride);
    inputs = colljac_test_inputs (P);
    label = sprintf ('%s n=%d N=%d m=%d a=%d stride %d', plugin, n, N, m, a, stride);
    report = colljac_check (inputs{:}, 'plugin', plugin, 'quiet', true);
    checks = checks + 2;
    if (~report.ok || report.worst > 1e-8)
      failures{end + 1} = sprintf ('%s: analytic Jacobians judged wrong (worst %.3g: %s)', ...
                                   label, report.worst, strjoin (report.failed, ', '));
    end
    if (~(report.borders < 1e-15))
      failures{end + 1} = sprintf ('%s: bordering entries differ by %.3g', label, report.borders);
    end
  end

  % A wrong handle fails its own block.
  sys = colljac_test_system (3);
  sign_slip = @(t, x, varargin) sys.jac (t, x, varargin{:}) .* [1 1 1; 1 1 1; 1 -1 1];
  scaled = @(t, x, varargin) sys.pjac (t, x, varargin{:}) .* [1 1.001 1];
  wrong = {
    'foldmat',        'jac',  sign_slip, {'state columns'};
    'flipmat',        'jac',  sign_slip, {'state columns'};
    'torusmat',       'jac',  sign_slip, {'state columns'};
    'branchmat',      'jac',  sign_slip, {'state columns'};
    'branchmat_full', 'jac',  sign_slip, {'state columns'};
    'branchmat_full', 'pjac', scaled,    {'parameter 2 column'}};
  for k = 1:size (wrong, 1)
    [plugin, which, handle, blocks] = wrong{k, :};
    P = colljac_test_problem (plugin, 3, 3, 2, 1);
    P.(which) = handle;
    inputs = colljac_test_inputs (P);
    report = colljac_check (inputs{:}, 'plugin', plugin, 'quiet', true);
    checks = checks + 1;
    if (report.ok || ~isequal (sort (report.failed), sort (blocks)))
      failures{end + 1} = sprintf ('%s with a wrong %s: failed blocks {%s}, expected {%s}', ...
                                   plugin, which, strjoin (report.failed, ', '), ...
                                   strjoin (blocks, ', '));
    end
  end
  colljac_test_report (failures, checks);
end
