function w = colljac_curve_weights (prob, y)
% w = colljac_curve_weights (prob, y)
%
% The weights of the arclength norm on a curve's unknowns y: the state
% as its mean square over the mesh (so that refining the mesh leaves the
% step alone), the period, the two parameters and kappa as they are.

  w = [ones(prob.G, 1) / prob.P; ones(numel (y) - prob.G, 1)];
end
