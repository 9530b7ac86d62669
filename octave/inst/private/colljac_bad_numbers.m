function colljac_bad_numbers (caller, K)
% colljac_bad_numbers (caller, K)
%
% Raises caller's error for parameter numbers that are not whole numbers in
% 1..K, the parameters of param_list.

  error (['colljac:' caller], ...
         '%s: parameter numbers must be whole numbers in 1..%d (the parameters in param_list)', ...
         caller, K);
end
