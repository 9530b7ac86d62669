function prob = colljac_problem (system, param_values, free, n, N, m, varargin)
% prob = colljac_problem (system, param_values, free, n, N, m)
% prob = colljac_problem (..., name, value, ...)
%
% A family of cycles of x' = f(x, p) in one free parameter, or a curve of
% one of their bifurcations in two, as colljac_continue takes it.
%
%   system        a structure with the handles f (t, x, p1, ..., pK) and,
%                 optionally, jac and pjac (see cjac, cjacp); a missing or
%                 empty jac or pjac means central finite differences.
%   param_values  the K parameter values; the free one is overwritten by
%                 each point of the family.
%   free          the number (1-based) of the free parameter; for a
%                 curve two numbers, the first that of the family of
%                 cycles (the one-parameter run the curve starts from).
%   system.hess   optional, for curves: hess (t, x, p1, ..., pK, v), the
%                 n-by-n matrix d/dx (J(x) v), entry (i, j) the sum over k
%                 of d2 f_i / dx_j dx_k v_k; without it these products come
%                 from differences of the Jacobian along v.
%   system.vectorized  optional, false by default: true says that f, and
%                 jac, pjac and hess where given, take the n-by-M states
%                 of a batch at once (rows x(1, :), elementwise operators)
%                 and answer for all of them, as odeset's Vectorized does.
%                 Every helper then calls each handle once for all the
%                 collocation points: the plug-ins with struct ('batch',
%                 true), the residual with one call of f.
%   n, N, m       state dimension, mesh intervals, collocation points.
%
% Options are passed to colljac_mesh ('widths').
%
% A point of the family is the column u = [x; T; p] of G + 2 values: the
% state at the P mesh points (X(:) for the n-by-P array X), the period and
% the (first) free parameter. prob holds the handles, the parameters,
% free as a row, the record (active_params and branch_params set to
% free(1)), the mesh, the sizes and
% the weights of the arclength norm, in which the state counts as its mean
% square over the mesh so that refining the mesh does not change the step.
%
% See also: colljac_continue, colljac_correct, colljac_mesh

  me = 'colljac_problem';
  if (nargin < 6 || mod (nargin, 2) ~= 0)
    colljac_usage (me);
  end
  colljac_require (me, 'system', system, 'struct', 'holds', ...
                   {@(s) isfield (s, 'f'), 'with the field f (the vector field''s handle)'});
  colljac_require (me, 'system.f', system.f, 'handle');
  for name = {'jac', 'pjac', 'hess'}
    if (isfield (system, name{1}))
      colljac_require (me, ['system.' name{1}], system.(name{1}), 'handle empty');
    end
  end
  if (isfield (system, 'vectorized'))
    colljac_require (me, 'system.vectorized', system.vectorized, 'logical scalar');
  end
  colljac_require (me, 'param_values', param_values, 'real vector finite');
  colljac_require (me, 'free', free, 'real vector integer', 'range', [1, numel(param_values)], ...
                   'holds', {@(v) numel (v) <= 2 && numel (unique (v)) == numel (v), ...
                             'one parameter number, or two different ones'});
  free = free(:).';
  colljac_require (me, 'n', n, 'real scalar finite integer positive');
  colljac_require (me, 'N', N, 'real scalar finite integer positive');
  colljac_require (me, 'm', m, 'real scalar finite integer positive');
  if (~isfield (system, 'jac'))
    system.jac = [];
  end
  if (~isfield (system, 'pjac'))
    system.pjac = [];
  end
  if (~isfield (system, 'hess'))
    system.hess = [];
  end
  [record, mesh] = colljac_mesh (n, N, m, 'active_params', free(1), ...
                                 'branch_params', free(1), varargin{:});
  prob.f = system.f;
  prob.jac = system.jac;
  prob.pjac = system.pjac;
  prob.hess = system.hess;
  prob.vectorized = isfield (system, 'vectorized') && system.vectorized;
  prob.params = param_values(:);
  prob.free = free;
  prob.n = n;
  prob.N = N;
  prob.m = m;
  prob.P = mesh.P;
  prob.G = mesh.G;
  prob.R = mesh.R;
  prob.record = record;
  prob.mesh = mesh;
  prob.weights = [ones(mesh.G, 1) / mesh.P; 1; 1];
end
