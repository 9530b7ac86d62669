function colljac_param_numbers (caller, which, K)
% colljac_param_numbers (caller, which, K)
%
% Raises caller's error unless every number in `which` is a whole number in
% 1..K, a parameter of param_list.

  if (any (which < 1 | which > K | which ~= fix (which)))
    error (['colljac:' caller], ...
           '%s: parameter numbers must be whole numbers in 1..%d (the parameters in param_list)', ...
           caller, K);
  end
end
