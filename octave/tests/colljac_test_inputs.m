## The inputs of P.plugin in Octave, by position: a cell array to call it
## with, feval (P.plugin, inputs{:}).
function inputs = colljac_test_inputs (P)
  param_list = num2cell (P.params);
  if (strcmp (P.plugin, "torusmat"))
    inputs = {P.sys.f, P.state, P.params, P.period, P.kappa, [], [], P.record, ...
              param_list, P.jac};
  else
    inputs = {P.sys.f, P.state, P.params, P.period, [], [], P.record, param_list, ...
              P.jac, [], P.pjac};
  endif
endfunction
