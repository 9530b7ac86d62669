function names = colljac_codim2_names (kind)
% names = colljac_codim2_names (kind)
%
% The codimension-two points looked for on a curve of cycle bifurcations
% of kind ('fold', 'flip' or 'torus'), as a column cell array in the order
% of the values of colljac_codim2_tests. Any other kind of curve has none
% (a 0-by-1 cell array).
%
%   fold   fold_flip      a multiplier at -1 besides the double 1
%          fold_torus     a complex pair on the unit circle
%          resonance_1_1  a third multiplier at 1
%   flip   fold_flip      a second multiplier at 1
%          flip_torus     a complex pair on the unit circle
%          resonance_1_2  a second multiplier at -1 (kappa = -1)
%   torus  resonance_1_1 (kappa = 1), resonance_1_2 (kappa = -1),
%          resonance_1_3 (kappa = -1/2), resonance_1_4 (kappa = 0),
%          fold_torus     a second multiplier at 1
%          flip_torus     a multiplier at -1
%          torus_torus    a second pair on the unit circle
%
% See also: colljac_codim2_tests, colljac_codim2_locate

  switch kind
    case 'fold'
      names = {'fold_flip'; 'fold_torus'; 'resonance_1_1'};
    case 'flip'
      names = {'fold_flip'; 'flip_torus'; 'resonance_1_2'};
    case 'torus'
      names = {'resonance_1_1'; 'resonance_1_2'; 'resonance_1_3'; 'resonance_1_4'; ...
               'fold_torus'; 'flip_torus'; 'torus_torus'};
    otherwise
      names = cell (0, 1);
  end
end
