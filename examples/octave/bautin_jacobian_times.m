function times = bautin_jacobian_times (result, N)
% times = bautin_jacobian_times (result, N)
%
% Seconds per cyclemat Jacobian at the fold of result (from examples/bautin_continuation.m),
% on a mesh of N intervals, with the host functions called once per
% collocation point (times.per_point) and once per call (times.batched);
% times.same is true when both matrices are equal bit for bit.

  sys = result.sys;
  n = 2;
  m = result.record.colloc_points;
  [record, mesh] = colljac_mesh (n, N, m, 'active_params', 1);
  r = result.fold.radius;
  X = r * [cos(2 * pi * mesh.t'); sin(2 * pi * mesh.t')];
  T = result.fold.period;
  b1 = result.fold.b1;
  derivative = T * sys.f (0, X, b1, result.b2);
  record.ref_derivative = derivative(:);
  args = {sys.f, X(:), [b1; result.b2], T, [], [], record, {b1, result.b2}, sys.jac, [], sys.pjac};
  one = cyclemat (args{:}, struct ('batch', false));
  all = cyclemat (args{:}, struct ('batch', true));
  times.same = isequal (one, all);
  times.per_point = best_of (@() cyclemat (args{:}, struct ('batch', false)), 3);
  times.batched = best_of (@() cyclemat (args{:}, struct ('batch', true)), 10);
  times.points = N * m;
end

function t = best_of (action, count)
  t = inf;
  for k = 1:count
    started = tic ();
    action ();
    t = min (t, toc (started));
  end
end
