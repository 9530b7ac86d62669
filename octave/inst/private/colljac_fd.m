function D = colljac_fd (caller, system_ref, X, param_list, which)
% D = colljac_fd (caller, system_ref, X, param_list, which)
%
% Central finite differences of the vector field f (t, x, p1, ..., pK) at
% t = 0 and the states in the columns of X (n-by-M): in the state when
% `which` is empty (D n-by-n-by-M), otherwise in the parameters numbered in
% `which` (D n-by-numel(which)-by-M). The step of a value v is
% eps^(1/3) * max (1, |v|), and the quotient divides by the difference of
% the two perturbed values actually used, so that the rounding of v + h
% does not enter it.
%
% For M > 1 each step is taken for all M states in one call of f. Every
% operation is elementwise, so column j of a batch is, bit for bit, what
% the differences give at X(:, j) alone. A vector field that answers an
% n-by-M X with the n values of a single state is not vectorised: the
% differences are then taken state by state.

  [n, M] = size (X);
  scale = eps ^ (1 / 3);
  if (M == 1)
    % One state: the per-point path, kept as short as it can be.
    if (isempty (which))
      D = zeros (n, n);
      for k = 1:n
        h = scale * max (1, abs (X(k)));
        xp = X;  xp(k) = X(k) + h;
        xm = X;  xm(k) = X(k) - h;
        fp = feval (system_ref, 0, xp, param_list{:});
        fm = feval (system_ref, 0, xm, param_list{:});
        D(:, k) = (fp(:) - fm(:)) / (xp(k) - xm(k));
      end
    else
      D = zeros (n, numel (which));
      for q = 1:numel (which)
        j = which(q);
        p = param_list{j};
        h = scale * max (1, abs (p));
        pp = param_list;  pp{j} = p + h;
        pm = param_list;  pm{j} = p - h;
        fp = feval (system_ref, 0, X, pp{:});
        fm = feval (system_ref, 0, X, pm{:});
        D(:, q) = (fp(:) - fm(:)) / (pp{j} - pm{j});
      end
    end
    return;
  end
  if (isempty (which))
    D = zeros (n, n, M);
    for k = 1:n
      h = scale * max (1, abs (X(k, :)));
      Xp = X;  Xp(k, :) = X(k, :) + h;
      Xm = X;  Xm(k, :) = X(k, :) - h;
      column = batch_difference (caller, system_ref, Xp, param_list, Xm, param_list, Xp(k, :) - Xm(k, :), n, M);
      if (isempty (column))
        D = state_by_state (caller, system_ref, X, param_list, which, n);
        return;
      end
      D(:, k, :) = column;
    end
  else
    D = zeros (n, numel (which), M);
    for q = 1:numel (which)
      j = which(q);
      p = param_list{j};
      h = scale * max (1, abs (p));
      pp = param_list;  pp{j} = p + h;
      pm = param_list;  pm{j} = p - h;
      column = batch_difference (caller, system_ref, X, pp, X, pm, pp{j} - pm{j}, n, M);
      if (isempty (column))
        D = state_by_state (caller, system_ref, X, param_list, which, n);
        return;
      end
      D(:, q, :) = column;
    end
  end
end

% (f (Xp, pp) - f (Xm, pm)) ./ step for M states at once, n-by-1-by-M;
% empty when f answers with the n values of a single state (not
% vectorised).
function column = batch_difference (caller, system_ref, Xp, pp, Xm, pm, step, n, M)
  column = [];
  fp = feval (system_ref, 0, Xp, pp{:});
  if (numel (fp) == n)
    return;
  end
  fm = feval (system_ref, 0, Xm, pm{:});
  if (numel (fp) ~= n * M || numel (fm) ~= n * M)
    wrong_count (caller, fp, fm, n, M);
  end
  column = reshape ((reshape (fp, n, M) - reshape (fm, n, M)) ./ step, n, 1, M);
end

% The differences at each state alone, for a vector field that is not
% vectorised.
function D = state_by_state (caller, system_ref, X, param_list, which, n)
  M = size (X, 2);
  width = n;
  if (~isempty (which))
    width = numel (which);
  end
  D = zeros (n, width, M);
  for j = 1:M
    D(:, :, j) = colljac_fd (caller, system_ref, X(:, j), param_list, which);
  end
end

function wrong_count (caller, fp, fm, n, M)
  count = numel (fp);
  if (count == n * M)
    count = numel (fm);
  end
  error (['colljac:' caller], ...
         '%s: the vector field returned %d values for %d state(s) of %d values; %d expected', ...
         caller, count, M, n, n * M);
end
