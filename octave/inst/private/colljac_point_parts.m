function [x, T, params, plist, X] = colljac_point_parts (prob, u)
% [x, T, params, plist, X] = colljac_point_parts (prob, u)
%
% colljac_point without the checks of its arguments, for the toolbox's
% own calls (several per Newton step) with a prob and u already checked.

  x = u(1:prob.G);
  T = u(prob.G + 1);
  params = prob.params;
  params(prob.free(1)) = u(prob.G + 2);
  plist = num2cell (params.');
  X = reshape (x, prob.n, prob.P);
end
