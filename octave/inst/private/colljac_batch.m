function options = colljac_batch (prob)
% options = colljac_batch (prob)
%
% The plug-in options for the problem's handles, to be put after the last
% input a plug-in reads: {struct ('batch', true)} when prob.vectorized says
% the handles take a batch of states, else {} (one host call per point).

  options = {};
  if (isfield (prob, 'vectorized') && prob.vectorized)
    options = {struct('batch', true)};
  end
end
