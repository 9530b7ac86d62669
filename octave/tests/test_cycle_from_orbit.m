## colljac_cycle_from_orbit makes a first point of a family from an
## integrated orbit. On the Bautin normal form, whose stable outer cycle
## has the radius r^2 = (b2 + sqrt (b2^2 + 4 b1)) / 2 and period 2 pi, the
## point's period and states are that cycle's to the integration's
## accuracy, at the mesh times from a phase of its own, and Newton's
## method takes it as it is (a correction below 1e-6). An orbit that
## settles on an equilibrium does not return: the error noReturn.
function test_cycle_from_orbit ()
  addpath (fullfile (getenv ("COLLJAC_SOURCE_DIR"), "examples", "octave"));
  failures = {};
  count = 0;
  cases = {-0.1, 1,   [0.6; 0];
           0.2,  0.5, [2; 1];
           -0.2, 1,   [0; -1.2]};
  for k = 1:rows (cases)
    [b1, b2, x0] = cases{k, :};
    prob = colljac_problem (bautin_system (), [b1; b2], 1, 2, 16, 4);
    u = colljac_cycle_from_orbit (prob, x0, 60);
    X = reshape (u(1:prob.G), 2, prob.P);
    radius = sqrt ((b2 + sqrt (b2 ^ 2 + 4 * b1)) / 2);
    count += 1;
    if (! (abs (u(end - 1) - 2 * pi) < 1e-6 && max (abs (sqrt (sum (X .^ 2, 1)) - radius)) < 1e-6
           && u(end) == b1))
      failures{end + 1} = sprintf ("b1 = %g, b2 = %g: T = %.10f, radius off by %.2e", b1, b2, ...
                                   u(end - 1), max (abs (sqrt (sum (X .^ 2, 1)) - radius)));
    endif
    ## The states follow the orbit's own time: angle 2 pi t from the first.
    angle = unwrap (atan2 (X(2, :), X(1, :)));
    count += 1;
    if (max (abs (angle - angle(1) - 2 * pi * prob.mesh.t')) > 1e-6)
      failures{end + 1} = sprintf ("b1 = %g: the states are not at the mesh times", b1);
    endif
    e = [zeros(prob.G + 1, 1); 1];
    [v, ok] = colljac_correct (prob, u, e, u);
    count += 1;
    if (! ok || norm (v - u, Inf) > 1e-6)
      failures{end + 1} = sprintf ("b1 = %g: Newton moves the point by %.2e (converged %d)", b1, ...
                                   norm (v - u, Inf), ok);
    endif
  endfor

  ## b1 < 0, b2 < 0: every orbit goes to the origin.
  prob = colljac_problem (bautin_system (), [-0.5; -1], 1, 2, 16, 4);
  count += 1;
  try
    colljac_cycle_from_orbit (prob, [0.5; 0], 20);
    failures{end + 1} = "an orbit to the equilibrium gave a cycle";
  catch err
    if (! strcmp (err.identifier, "colljac:colljac_cycle_from_orbit:noReturn"))
      failures{end + 1} = sprintf ("to the equilibrium: %s (%s)", err.message, err.identifier);
    endif
  end_try_catch
  colljac_test_report (failures, count);
endfunction
