function [K, residual, test] = colljac_curve_system (kind, prob, y, phase, borders)
% [K, residual, test] = colljac_curve_system (kind, prob, y, phase, borders)
%
% The minimally augmented system of a curve of kind at its point y and
% its Jacobian: residual = [F; g], F the cycle equations (collocation,
% periodicity, the phase relative to the point where phase was made,
% phase = struct ('record', ..., 'offset', ...) from colljac_phase) and g
% the test function(s) of the bordered matrix (colljac_curve_test: one
% for fold, flip and branch; for torus the two entries borders.pair of
% the 2-by-2 block). K = d[F; g]/dy over y = [x; T; p_a; p_b] (torus:
% kappa last), F's part from cyclemat in (x, T, p_a) and the column of
% p_b from the batched parameter Jacobian.
%
% test holds g, all the test values (torus: the four entries), their
% gradients, the bordered matrix M and the local data L.

  G = prob.G;
  R = prob.R;
  n = prob.n;
  [F, prob1, u1] = colljac_curve_residual (prob, y, phase);
  J = colljac_cycle_jacobian (prob1, u1, phase.record);
  L = colljac_curve_local (prob, y, kind);
  T = L.T;
  column_b = zeros (G + 1, 1);
  column_b(1:R) = -T * reshape (L.Jpc(:, 2, :), R, 1);
  [values, gradients, M, Gm] = colljac_curve_test (kind, prob, y, borders, L);
  used = 1;
  extra = [];
  if (strcmp (kind, 'torus'))
    used = borders.pair;
    extra = zeros (G + 1, 1);       % F does not depend on kappa
  end
  K = [J, sparse(column_b), sparse(extra); sparse(gradients(used, :))];
  residual = [F; values(used)];
  test = struct ('g', values(used), 'values', values, 'gradients', gradients, 'M', M, ...
                 'Gm', Gm, 'L', L);
end
