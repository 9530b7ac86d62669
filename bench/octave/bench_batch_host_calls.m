function bench_batch_host_calls (system, Xc, Xm, name)
% The host calls one batched call makes: at the collocation points Xc
% (and foldmat's mesh points Xm).
  if (strcmp (name, 'foldmat'))
    feval (system.f, 0, Xm, 1, 0);
  end
  if (~strcmp (name, 'torusmat'))
    feval (system.f, 0, Xc, 1, 0);
  end
  cjac (system.f, system.jac, Xc, {1, 0}, 1);
  if (strcmp (name, 'cyclemat'))
    cjacp (system.f, system.pjac, Xc, {1, 0}, 1);
  end
end
