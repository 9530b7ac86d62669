## The matrix S as the stand-in results describe theirs: sizes, capacity,
## column starts, row indices and the values' bits, explicit zeros included.
function parts = colljac_test_parts (S)
  [starts, rows_of, values] = colljac_sparse_parts (S);
  bits = cellstr (num2hex (values));
  if (isempty (values))
    bits = {};
  endif
  parts = struct ("error", "", "rows", rows (S), "columns", columns (S),
                  "capacity", nzmax (S), "starts", starts, "rows_of", rows_of,
                  "bits", {bits(:)});
endfunction
