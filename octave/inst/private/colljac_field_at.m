function V = colljac_field_at (f, X, plist)
% V = colljac_field_at (f, X, plist)
%
% The vector field f (0, x, p1, ..., pK) at every column of the n-by-M
% array X, n-by-M: in one call when f is vectorised, else column by column.

  [n, M] = size (X);
  V = feval (f, 0, X, plist{:});
  if (isequal (size (V), [n, M]))
    return;
  end
  V = zeros (n, M);
  for j = 1:M
    v = feval (f, 0, X(:, j), plist{:});
    V(:, j) = v(1:n);
  end
end
