function [F, prob1, u1] = colljac_curve_residual (prob, y, phase)
% [F, prob1, u1] = colljac_curve_residual (prob, y, phase)
%
% The cycle equations F (collocation, periodicity, the phase relative to
% the point where phase was made, colljac_phase's record and offset) at
% the curve point y, and the cycle (prob1, u1) y is (colljac_curve_slice).

  [prob1, u1] = colljac_curve_slice (prob, y);
  [x, T, params] = colljac_point_parts (prob1, u1);
  if (~isfield (phase, 'data'))
    phase.data = colljac_record (phase.record);
  end
  F = colljac_residual_values (prob.f, x, params, T, phase.data, 0:phase.data.N - 1, ...
                               colljac_batch (prob));
  F(end) = F(end) - phase.offset;
end
