function R = colljac_points (caller, what, R, n, width, M, handle, X, param_list)
% R = colljac_points (caller, what, R, n, width, M, handle, X, param_list)
%
% The result R of handle (t, X, p1, ..., pK) at the n-by-M states X, made
% n-by-width-by-M full doubles: R itself when it holds n rows and width*M
% columns (a vectorised handle, or M = 1); when it holds the n-by-width
% result of a single state although M > 1, the handle is not vectorised
% and is called again once per state; any other size is an error that
% names it. `what` names the handle in the message.

  [r, c] = size (R);
  if (r == n && c == width * M)
    R = reshape (full (double (R)), n, width, M);
    return;
  end
  if (M > 1 && r == n && c == width)
    R = zeros (n, width, M);
    for j = 1:M
      Rj = feval (handle, 0, X(:, j), param_list{:});
      [r, c] = size (Rj);
      if (r ~= n || c ~= width)
        wrong_size (caller, what, Rj, n, width, 1);
      end
      R(:, :, j) = full (double (Rj));
    end
    return;
  end
  wrong_size (caller, what, R, n, width, M);
end

function wrong_size (caller, what, R, n, width, M)
  shape = sprintf ('%dx', size (R));
  if (M == 1)
    error (['colljac:' caller], ...
           '%s: the %s handle returned a %s array for a state of %d values; it must be %dx%d', ...
           caller, what, shape(1:end - 1), n, n, width);
  end
  error (['colljac:' caller], ...
         ['%s: the %s handle returned a %s array for %d states of %d values; it must be ' ...
          '%dx%dx%d (vectorised) or %dx%d (one state at a time)'], ...
         caller, what, shape(1:end - 1), M, n, n, width, M, n, width);
end
