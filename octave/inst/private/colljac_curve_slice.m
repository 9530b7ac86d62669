function [prob1, u1, kappa] = colljac_curve_slice (prob, y)
% [prob1, u1, kappa] = colljac_curve_slice (prob, y)
%
% A point y = [x; T; p_a; p_b] (a torus curve's with kappa after them) of
% a curve in the two free parameters prob.free = [a, b] seen as a cycle of
% the one-parameter family in p_a at the fixed value p_b: prob1 is that
% family (free a, parameter b set from y, a record whose active and branch
% parameter is a) and u1 = [x; T; p_a] its point, so that the cycle
% helpers (colljac_phase, colljac_multipliers, the bordered matrices and
% their border updates) take it as they are.

  G = prob.G;
  free = prob.free;
  prob1 = prob;
  prob1.free = free(1);
  prob1.params(free(2)) = y(G + 3);
  prob1.record.active_params = free(1);
  prob1.record.branch_params = free(1);
  prob1.weights = [ones(G, 1) / prob.P; 1; 1];
  u1 = y(1:G + 2);
  u1 = u1(:);
  kappa = [];
  if (numel (y) > G + 3)
    kappa = y(G + 4);
  end
end
