function h = colljac_next_step (h, iterations, most)
% h = colljac_next_step (h, iterations, most)
%
% The next arclength step of a continuation after a point that Newton's
% method reached in `iterations` steps: longer (by 1.3, up to `most`)
% after a quick convergence, halved after a slow one.

  if (iterations <= 3)
    h = min (h * 1.3, most);
  elseif (iterations >= 6)
    h = h / 2;
  end
end
