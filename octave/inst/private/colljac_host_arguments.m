function colljac_host_arguments (caller, err, system_ref, handle_name, handle, x, param_list)
% colljac_host_arguments (caller, err, system_ref, handle_name, handle, x, param_list)
%
% After the error err in the host function caller (cjac, cjacp, cjacbr):
% the argument that caused it, named (colljac:<caller>:<argument>), or err
% itself, unchanged, when the arguments are all of the right kind: then
% it is the handle's own error, or the host function's report of a wrong
% result. The plug-ins call the host functions at every collocation
% point, so their arguments are looked at only once a call has failed.

  if (~strncmp (err.identifier, ['colljac:' caller], numel (caller) + 8))
    colljac_require (caller, 'system_ref', system_ref, 'handle');
    colljac_require (caller, handle_name, handle, 'handle empty');
    colljac_require (caller, 'x', x, 'real');
    colljac_require (caller, 'param_list', param_list, 'cell', 'holds', ...
                     {@(c) all (cellfun (@(v) isnumeric (v) && isreal (v), c(:))), ...
                      'of real values (or a real vector)'});
  end
  rethrow (err);
end
