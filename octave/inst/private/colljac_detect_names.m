function names = colljac_detect_names (kind)
% names = colljac_detect_names (kind)
%
% What a run of kind ('cycle', a curve's kind, or 'all' for the union)
% can look for: the bifurcations of cycles along a family of cycles, the
% codimension-two points along a curve.

  cycle = {'fold', 'flip', 'torus', 'branch'};
  points = {'fold_flip', 'fold_torus', 'flip_torus', 'resonance_1_1', 'resonance_1_2', ...
            'resonance_1_3', 'resonance_1_4', 'torus_torus'};
  switch kind
    case 'cycle'
      names = cycle;
    case 'all'
      names = [cycle, points];
    otherwise
      names = points;
  end
end
