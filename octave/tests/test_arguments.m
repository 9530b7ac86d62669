## Every public function of octave/inst checks its arguments: one table of
## calls, each with one bad argument (count, class, size, finiteness,
## range) and the identifier colljac:<function>:<argument> expected, with
## words the message must contain (the argument's name and what it must
## be). A few good calls at the edges of what is allowed must still work.
##
## The fixture is the Hopf normal form x' = b x - y - x r^2,
## y' = x + b y - y r^2, whose cycle r = sqrt (b), T = 2 pi is known.
function test_arguments ()
  f = @(t, x, b) [b * x(1, :) - x(2, :) - x(1, :) .* (x(1, :) .^ 2 + x(2, :) .^ 2);
                  x(1, :) + b * x(2, :) - x(2, :) .* (x(1, :) .^ 2 + x(2, :) .^ 2)];
  jac = @(t, x, b) [b - 3 * x(1) ^ 2 - x(2) ^ 2, -1 - 2 * x(1) * x(2);
                    1 - 2 * x(1) * x(2), b - x(1) ^ 2 - 3 * x(2) ^ 2];
  pjac = @(t, x, b) [x(1); x(2)];
  sys = struct ("f", f, "jac", jac, "pjac", pjac);
  prob = colljac_problem (sys, 1, 1, 2, 10, 3);
  G = prob.G;
  t = prob.mesh.t;
  u = [reshape([cos(2 * pi * t'); sin(2 * pi * t')], [], 1); 2 * pi; 1];
  e = [zeros(G + 1, 1); 1];
  x1 = [0.7; -0.3];
  pl = {1};
  short = u(1:end - 3);
  with_nan = u;  with_nan(5) = NaN;
  b_fold = colljac_border_update ("fold", prob, u, []);
  rec = prob.record;
  check_in = {f, u(1:G), 1, 2 * pi, [], [], rec, pl, jac, [], pjac};
  zero_at = @(s) deal (s - 0.3, s);
  check_in_10x = check_in;
  check_in_10x{9} = @(t, x, b) 10 * jac (t, x, b);

  ## label, call, identifier expected, words of the message
  cases = {
    ## host functions: named only once the call has failed
    "cjac, jacobian_ref a number",   @() cjac (f, 5, x1, pl, 1),              "colljac:cjac:jacobian_ref", {"jacobian_ref", "handle"};
    "cjac, system_ref a number (differences)", @() cjac (5, [], x1, pl, 1),   "colljac:cjac:system_ref", {"system_ref", "handle"};
    "cjac, param_list a structure",  @() cjac (f, jac, x1, {struct("b", 1)}, 1), "colljac:cjac:param_list", {"param_list", "real"};
    "cjac, three arguments",         @() cjac (f, jac, x1),                   "colljac:cjac:nargin", {"3 arguments", "4 to 5"};
    "cjac, the handle's own error",  @() cjac (f, @(varargin) error ("my:own", "own"), x1, pl, 1), "my:own", {"own"};
    "cjacp, param_jacobian_ref a cell", @() cjacp (f, {pjac}, x1, pl, 1),     "colljac:cjacp:param_jacobian_ref", {"param_jacobian_ref"};
    "cjacp, system_ref a number (differences)", @() cjacp (5, [], x1, pl, 1), "colljac:cjacp:system_ref", {"system_ref"};
    "cjacp, no active",              @() cjacp (f, pjac, x1, pl),             "colljac:cjacp:nargin", {"4 arguments", "5"};
    "cjacp, parameter 2 of 1 (kept)", @() cjacp (f, pjac, x1, pl, 2),         "colljac:cjacp", {"1..1"};
    "cjacbr, no branch",             @() cjacbr (f, pjac, x1, pl, 1),         "colljac:cjacbr:nargin", {"5 arguments", "6"};
    "cjacbr, param_jacobian_ref a number", @() cjacbr (f, 7, x1, pl, 1, 1),   "colljac:cjacbr:param_jacobian_ref", {"param_jacobian_ref"};
    ## colljac_problem
    "problem, system a handle",      @() colljac_problem (@(t, x) x, 1, 1, 2, 10, 3), "colljac:colljac_problem:system", {"system", "structure", "field f"};
    "problem, system without f",     @() colljac_problem (struct ("jac", jac), 1, 1, 2, 10, 3), "colljac:colljac_problem:system", {"system", "field f"};
    "problem, system.f a number",    @() colljac_problem (struct ("f", 3), 1, 1, 2, 10, 3), "colljac:colljac_problem:system", {"system.f", "handle"};
    "problem, system.jac a number",  @() colljac_problem (struct ("f", f, "jac", 3), 1, 1, 2, 10, 3), "colljac:colljac_problem:system", {"system.jac", "empty"};
    "problem, param_values NaN",     @() colljac_problem (sys, NaN, 1, 2, 10, 3), "colljac:colljac_problem:param_values", {"param_values", "finite"};
    "problem, param_values a cell",  @() colljac_problem (sys, {1}, 1, 2, 10, 3), "colljac:colljac_problem:param_values", {"param_values", "real"};
    "problem, param_values empty",   @() colljac_problem (sys, [], 1, 2, 10, 3), "colljac:colljac_problem:param_values", {"param_values", "vector"};
    "problem, free 2 of 1",          @() colljac_problem (sys, 1, 2, 2, 10, 3), "colljac:colljac_problem:free", {"free", "[1, 1]"};
    "problem, free 0.5",             @() colljac_problem (sys, [1; 2], 0.5, 2, 10, 3), "colljac:colljac_problem:free", {"free", "whole"};
    "problem, n 0",                  @() colljac_problem (sys, 1, 1, 0, 10, 3), "colljac:colljac_problem:n", {"n must", "positive"};
    "problem, N 2.5",                @() colljac_problem (sys, 1, 1, 2, 2.5, 3), "colljac:colljac_problem:N", {"N must", "whole"};
    "problem, N 0",                  @() colljac_problem (sys, 1, 1, 2, 0, 3), "colljac:colljac_problem:N", {"N must", "positive"};
    "problem, m NaN",                @() colljac_problem (sys, 1, 1, 2, 10, NaN), "colljac:colljac_problem:m", {"m must", "finite"};
    "problem, m as text",            @() colljac_problem (sys, 1, 1, 2, 10, "3"), "colljac:colljac_problem:m", {"m must", "real"};
    "problem, five arguments",       @() colljac_problem (sys, 1, 1, 2, 10), "Octave:invalid-fun-call", {"Invalid call to colljac_problem", "prob = colljac_problem (system, param_values, free, n, N, m)"};
    "problem, free of three",        @() colljac_problem (sys, [1; 2; 3], [1, 2, 3], 2, 10, 3), "colljac:colljac_problem:free", {"free", "two different"};
    "problem, free twice the same",  @() colljac_problem (sys, [1; 2], [2, 2], 2, 10, 3), "colljac:colljac_problem:free", {"free", "two different"};
    "problem, unknown option (kept)", @() colljac_problem (sys, 1, 1, 2, 10, 3, "width", 1), "colljac:mesh", {"width", "widths, active_params"};
    ## colljac_mesh
    "mesh, widths negative",         @() colljac_mesh (2, 2, 3, "widths", [1.5; -0.5]), "colljac:colljac_mesh:widths", {"widths", "positive"};
    "mesh, widths NaN",              @() colljac_mesh (2, 2, 3, "widths", [NaN; 0.5]), "colljac:colljac_mesh:widths", {"widths", "finite"};
    "mesh, widths summing to 0.9",   @() colljac_mesh (2, 2, 3, "widths", [0.4; 0.5]), "colljac:colljac_mesh:widths", {"widths", "summing to 1", "0.9"};
    "mesh, widths as text",          @() colljac_mesh (2, 2, 3, "widths", "ab"), "colljac:colljac_mesh:widths", {"widths", "real"};
    "mesh, 3 widths for 2 (kept)",   @() colljac_mesh (2, 2, 3, "widths", [0.2; 0.3; 0.5]), "colljac:mesh", {"3 widths"};
    "mesh, active_params 0",         @() colljac_mesh (2, 2, 3, "active_params", 0), "colljac:colljac_mesh:active_params", {"active_params", "positive"};
    "mesh, active_params 1.5",       @() colljac_mesh (2, 2, 3, "active_params", 1.5), "colljac:colljac_mesh:active_params", {"active_params", "whole"};
    "mesh, stored_period a pair",    @() colljac_mesh (2, 2, 3, "stored_period", [1, 2]), "colljac:colljac_mesh:stored_period", {"stored_period", "real number"};
    "mesh, branch_params empty",     @() colljac_mesh (2, 2, 3, "branch_params", []), "colljac:colljac_mesh:branch_params", {"branch_params", "positive"};
    "mesh, unknown option (kept)",   @() colljac_mesh (2, 2, 3, "width", [0.5; 0.5]), "colljac:mesh", {"'width'", "widths, active_params, stored_period, branch_params, sparse"};
    "mesh, n 0 (kept)",              @() colljac_mesh (0, 2, 3), "colljac:mesh", {"n must"};
    ## colljac_point and the functions of a point
    "point, u 3 values short",       @() colljac_point (prob, short), "colljac:colljac_point:u", {"u must", "64 values", "a 61x1 double"};
    "point, u with NaN",             @() colljac_point (prob, with_nan), "colljac:colljac_point:u", {"u must", "finite"};
    "point, u complex",              @() colljac_point (prob, u * 1i), "colljac:colljac_point:u", {"u must", "real"};
    "point, prob a number",          @() colljac_point (5, u), "colljac:colljac_point:prob", {"prob must", "colljac_problem"};
    "point, prob a record",          @() colljac_point (rec, u), "colljac:colljac_point:prob", {"prob must", "colljac_problem"};
    "point, one argument",           @() colljac_point (prob), "colljac:colljac_point:nargin", {"1 arguments", "takes 2"};
    "cycle_jacobian, record 5",      @() colljac_cycle_jacobian (prob, u, 5), "colljac:colljac_cycle_jacobian:record", {"record must", "structure"};
    "cycle_jacobian, u short",       @() colljac_cycle_jacobian (prob, short, rec), "colljac:colljac_cycle_jacobian:u", {"u must", "64"};
    "multipliers, u short",          @() colljac_multipliers (prob, short), "colljac:colljac_multipliers:u", {"u must", "64"};
    "multipliers, prob without record", @() colljac_multipliers (rmfield (prob, "record"), u), "colljac:colljac_multipliers:prob", {"prob must"};
    "phase, reference short",        @() colljac_phase (prob, short), "colljac:colljac_phase:reference", {"reference must", "64"};
    "phase, reference a cell",       @() colljac_phase (prob, num2cell (u)), "colljac:colljac_phase:reference", {"reference must", "real"};
    "tangent, previous short",       @() colljac_tangent (prob, u, e(1:end - 1), u), "colljac:colljac_tangent:previous", {"previous must", "64"};
    "tangent, u short",              @() colljac_tangent (prob, short, e, u), "colljac:colljac_tangent:u", {"u must"};
    "tangent, reference NaN",        @() colljac_tangent (prob, u, e, with_nan), "colljac:colljac_tangent:reference", {"reference must", "finite"};
    "correct, tangent zero",         @() colljac_correct (prob, u, 0 * e, u), "colljac:colljac_correct:tangent", {"tangent must", "not all zero"};
    "correct, tolerance 0",          @() colljac_correct (prob, u, e, u, 0), "colljac:colljac_correct:tolerance", {"tolerance must", "positive"};
    "correct, tolerance as text",    @() colljac_correct (prob, u, e, u, "1"), "colljac:colljac_correct:tolerance", {"tolerance must", "real"};
    "correct, three arguments",      @() colljac_correct (prob, u, e), "colljac:colljac_correct:nargin", {"3 arguments", "4 to 6"};
    "correct, reference short",      @() colljac_correct (prob, u, e, short), "colljac:colljac_correct:reference", {"reference must"};
    ## colljac_continue and its options (names in any case)
    "continue, step NaN",            @() continue_with (prob, u, "InitialStep", NaN), "colljac:colljac_continue:InitialStep", {"InitialStep must", "finite"};
    "continue, step 0",              @() continue_with (prob, u, "initialstep", 0), "colljac:colljac_continue:InitialStep", {"InitialStep must", "positive"};
    "continue, step -0.1",           @() continue_with (prob, u, "InitialStep", -0.1), "colljac:colljac_continue:InitialStep", {"InitialStep must", "positive"};
    "continue, step a pair",         @() continue_with (prob, u, "InitialStep", [0.1, 0.2]), "colljac:colljac_continue:InitialStep", {"InitialStep must", "number"};
    "continue, direction 0",         @() continue_with (prob, u, "Direction", 0), "colljac:colljac_continue:Direction", {"Direction must", "nonzero"};
    "continue, direction NaN",       @() continue_with (prob, u, "DIRECTION", NaN), "colljac:colljac_continue:Direction", {"Direction must", "finite"};
    "continue, unknown option",      @() continue_with (prob, u, "stpe", 0.1), "colljac:colljac_continue:name", {"'stpe'", "Curve, Direction, InitialStep, MaxStep, MinStep, MaxSteps, Range, Detect, Events, Beyond, Verbose, Tolerance, MaxIterations"};
    "continue, old option name",     @() continue_with (prob, u, "step", 0.1), "colljac:colljac_continue:name", {"'step'", "InitialStep"};
    "continue, range 5",             @() continue_with (prob, u, "Range", 5), "colljac:colljac_continue:Range", {"Range must", "[p_min, p_max]"};
    "continue, range reversed",      @() continue_with (prob, u, "Range", [2, 0]), "colljac:colljac_continue:Range", {"Range must", "p_min <= p_max"};
    "continue, range with NaN",      @() continue_with (prob, u, "Range", [NaN, 2]), "colljac:colljac_continue:Range", {"Range must"};
    "continue, curve range of a cycle", @() continue_with (prob, u, "Range", [0, 1; 0, 1]), "colljac:colljac_continue:Range", {"Range must", "2 values"};
    "continue, max_step 0",          @() continue_with (prob, u, "MaxStep", 0), "colljac:colljac_continue:MaxStep", {"MaxStep must", "positive"};
    "continue, min_step above max_step", @() continue_with (prob, u, "MinStep", 1), "colljac:colljac_continue:MinStep", {"MinStep must", "at most MaxStep"};
    "continue, steps -1",            @() continue_with (prob, u, "MaxSteps", -1), "colljac:colljac_continue:MaxSteps", {"MaxSteps must", "nonnegative"};
    "continue, steps 2.5",           @() continue_with (prob, u, "MaxSteps", 2.5), "colljac:colljac_continue:MaxSteps", {"MaxSteps must", "whole"};
    "continue, steps Inf",           @() continue_with (prob, u, "MaxSteps", Inf), "colljac:colljac_continue:MaxSteps", {"MaxSteps must", "finite"};
    "continue, detect unknown kind", @() continue_with (prob, u, "Detect", {"fold", "hopf"}), "colljac:colljac_continue:Detect", {"Detect must", "'fold', 'flip', 'torus', 'branch'"};
    "continue, detect of a curve",   @() continue_with (prob, u, "Detect", {"fold_flip"}), "colljac:colljac_continue:Detect", {"Detect must", "'fold', 'flip', 'torus', 'branch'"};
    "continue, detect as text",      @() continue_with (prob, u, "Detect", "fold"), "colljac:colljac_continue:Detect", {"Detect must", "cell array"};
    "continue, events NaN",          @() continue_with (prob, u, "Events", NaN), "colljac:colljac_continue:Events", {"Events must", "whole"};
    "continue, beyond -1",           @() continue_with (prob, u, "Beyond", -1), "colljac:colljac_continue:Beyond", {"Beyond must", "nonnegative"};
    "continue, verbose 'yes'",       @() continue_with (prob, u, "Verbose", "yes"), "colljac:colljac_continue:Verbose", {"Verbose must", "true or false"};
    "continue, tolerance 0",         @() continue_with (prob, u, "Tolerance", 0), "colljac:colljac_continue:Tolerance", {"Tolerance must", "positive"};
    "continue, iterations 0",        @() continue_with (prob, u, "MaxIterations", 0), "colljac:colljac_continue:MaxIterations", {"MaxIterations must", "positive"};
    "continue, curve of one free",   @() continue_with (prob, u, "Curve", "fold"), "colljac:colljac_continue:prob", {"prob must", "two free parameters"};
    "continue, options a number",    @() colljac_continue (prob, u, 5), "colljac:colljac_continue:options", {"options must", "structure"};
    "continue, start short",         @() colljac_continue (prob, short), "colljac:colljac_continue:start", {"start must", "64"};
    "continue, prob missing",        @() colljac_continue (u), "Octave:invalid-fun-call", {"Invalid call to colljac_continue", "result = colljac_continue (prob, start)"};
    ## colljac_locate and colljac_bracket_zero
    "locate, step 0",                @() colljac_locate (prob, u, e, 0, @(v) 1, -1, 1), "colljac:colljac_locate:step", {"step must", "nonzero"};
    "locate, step NaN",              @() colljac_locate (prob, u, e, NaN, @(v) 1, -1, 1), "colljac:colljac_locate:step", {"step must", "finite"};
    "locate, t0 zero",               @() colljac_locate (prob, u, 0 * e, 0.1, @(v) 1, -1, 1), "colljac:colljac_locate:t0", {"t0 must", "not all zero"};
    "locate, u0 short",              @() colljac_locate (prob, short, e, 0.1, @(v) 1, -1, 1), "colljac:colljac_locate:u0", {"u0 must"};
    "locate, test a number",         @() colljac_locate (prob, u, e, 0.1, 1, -1, 1), "colljac:colljac_locate:test", {"test must", "handle"};
    "locate, g0 NaN",                @() colljac_locate (prob, u, e, 0.1, @(v) 1, NaN, 1), "colljac:colljac_locate:g0", {"g0 must", "finite"};
    "locate, g1 as text",            @() colljac_locate (prob, u, e, 0.1, @(v) 1, -1, "1"), "colljac:colljac_locate:g1", {"g1 must", "real"};
    "locate, no sign change (kept)", @() colljac_locate (prob, u, e, 0.1, @(v) 1, 1, 1), "colljac:locate", {"does not change sign"};
    "locate, six arguments",         @() colljac_locate (prob, u, e, 0.1, @(v) 1, -1), "colljac:colljac_locate:nargin", {"6 arguments", "7"};
    "bracket_zero, trial a number",  @() colljac_bracket_zero (3, 0, -1, 1, 1, 1e-9, 10), "colljac:colljac_bracket_zero:trial", {"trial must", "handle"};
    "bracket_zero, s_lo NaN",        @() colljac_bracket_zero (zero_at, NaN, -1, 1, 1, 1e-9, 10), "colljac:colljac_bracket_zero:s_lo", {"s_lo must", "finite"};
    "bracket_zero, g_hi same sign",  @() colljac_bracket_zero (zero_at, 0, -1, 1, -2, 1e-9, 10), "colljac:colljac_bracket_zero:g_hi", {"g_hi must", "other sign than g_lo"};
    "bracket_zero, tolerance -1",    @() colljac_bracket_zero (zero_at, 0, -1, 1, 1, -1, 10), "colljac:colljac_bracket_zero:tolerance", {"tolerance must", "nonnegative"};
    "bracket_zero, most 0",          @() colljac_bracket_zero (zero_at, 0, -1, 1, 1, 1e-9, 0), "colljac:colljac_bracket_zero:most", {"most must", "positive"};
    "bracket_zero, most Inf",        @() colljac_bracket_zero (zero_at, 0, -1, 1, 1, 1e-9, Inf), "colljac:colljac_bracket_zero:most", {"most must", "finite"};
    ## colljac_pointwise, colljac_residual, colljac_check
    "pointwise, handle a number",    @() colljac_pointwise (4), "colljac:colljac_pointwise:handle", {"handle must", "function handle"};
    "pointwise, no argument",        @() colljac_pointwise (), "colljac:colljac_pointwise:nargin", {"0 arguments", "1"};
    "residual, system_ref a number", @() colljac_residual (5, u, 1, 2 * pi, rec), "colljac:colljac_residual:system_ref", {"system_ref must"};
    "residual, state_values short",  @() colljac_residual (f, u(1:G - 1), 1, 2 * pi, rec), "colljac:colljac_residual:state_values", {"state_values must", "at least G = 62"};
    "residual, period as text",      @() colljac_residual (f, u, 1, "T", rec), "colljac:colljac_residual:period", {"period must", "real number"};
    "residual, record 5",            @() colljac_residual (f, u, 1, 2 * pi, 5), "colljac:colljac_residual:record", {"record must", "structure"};
    "residual, interval 10 of 0..9", @() colljac_residual (f, u, 1, 2 * pi, rec, 10), "colljac:colljac_residual:intervals", {"intervals must", "[0, 9]"};
    "residual, param_values a cell", @() colljac_residual (f, u, {1}, 2 * pi, rec), "colljac:colljac_residual:param_values", {"param_values must"};
    "check, tolerance as text",      @() colljac_check (check_in_10x{:}, "tolerance", "1", "quiet", true), "colljac:colljac_check:tolerance", {"tolerance must", "real"};
    "check, tolerance NaN",          @() colljac_check (check_in{:}, "tolerance", NaN), "colljac:colljac_check:tolerance", {"tolerance must", "nonnegative"};
    "check, quiet 'no'",             @() colljac_check (check_in{:}, "quiet", "no"), "colljac:colljac_check:quiet", {"quiet must", "true or false"};
    "check, plugin a number",        @() colljac_check (check_in{:}, "plugin", 3), "colljac:colljac_check:plugin", {"plugin must", "character string"};
    "check, unknown option (kept)",  @() colljac_check (check_in{:}, "tol", 1), "colljac:check", {"'tol'", "plugin, tolerance, quiet"};
    ## the bordered matrices and their test functions
    "test_function, kind 'hopf'",    @() colljac_test_function ("hopf", prob, u, b_fold), "colljac:colljac_test_function:kind", {"kind must", "'fold', 'flip', 'torus', 'branch', 'branch_full'"};
    "test_function, borders 5",      @() colljac_test_function ("fold", prob, u, 5), "colljac:colljac_test_function:borders", {"borders must", "colljac_border_update"};
    "test_function, borders without outer", @() colljac_test_function ("branch", prob, u, b_fold), "colljac:colljac_test_function:borders", {"borders must", "outer"};
    "test_function, kappa NaN",      @() colljac_test_function ("torus", prob, u, b_fold, NaN), "colljac:colljac_test_function:kappa", {"kappa must", "finite"};
    "test_function, u short",        @() colljac_test_function ("fold", prob, short, b_fold), "colljac:colljac_test_function:u", {"u must"};
    "border_update, kind a number",  @() colljac_border_update (1, prob, u, []), "colljac:colljac_border_update:kind", {"kind must", "character string"};
    "border_update, borders without record", @() colljac_border_update ("fold", prob, u, struct ("a", 1)), "colljac:colljac_border_update:borders", {"borders must", "record"};
    "border_update, M not square",   @() colljac_border_update ("fold", prob, u, b_fold, [], ones (3, 2)), "colljac:colljac_border_update:M", {"M must", "square"};
    "border_update, three arguments", @() colljac_border_update ("fold", prob, u), "colljac:colljac_border_update:nargin", {"3 arguments", "4 to 6"};
    "bordered, kind 'fold2'",        @() colljac_bordered ("fold2", prob, u, b_fold.record), "colljac:colljac_bordered:kind", {"kind must", "'fold'"};
    "bordered, record 5",            @() colljac_bordered ("fold", prob, u, 5), "colljac:colljac_bordered:record", {"record must", "structure"};
    "bordered, torus without kappa", @() colljac_bordered ("torus", prob, u, b_fold.record), "colljac:colljac_bordered:kappa", {"kappa must", "finite real number"};
    "bordered, u short",             @() colljac_bordered ("fold", prob, short, b_fold.record), "colljac:colljac_bordered:u", {"u must"};
    "borders, kind 'x'",             @() colljac_borders ("x", rec, ones (G + 1, 1), ones (G + 1, 1)), "colljac:colljac_borders:kind", {"kind must"};
    "borders, record 5",             @() colljac_borders ("fold", 5, ones (G + 1, 1), ones (G + 1, 1)), "colljac:colljac_borders:record", {"record must"};
    "borders, column a cell",        @() colljac_borders ("fold", rec, {1}, ones (G + 1, 1)), "colljac:colljac_borders:column", {"column must", "real"};
    "borders, row as text",          @() colljac_borders ("fold", rec, ones (G + 1, 1), "ab"), "colljac:colljac_borders:row", {"row must", "real"};
    "borders, zero row (kept)",      @() colljac_borders ("fold", rec, ones (G + 1, 1), zeros (G + 1, 1)), "colljac:zeroBorder", {"fold_border_row"};
    "borders, three arguments",      @() colljac_borders ("fold", rec, ones (G + 1, 1)), "colljac:colljac_borders:nargin", {"3 arguments", "4"}};

  failures = {};
  for k = 1:rows (cases)
    [label, call, id, words] = cases{k, :};
    try
      call ();
      failures{end + 1} = sprintf ("%s: accepted, %s expected", label, id);
      continue;
    catch err
    end_try_catch
    if (! strcmp (err.identifier, id))
      failures{end + 1} = sprintf ("%s: %s expected, got '%s' (%s)", label, id, err.identifier, err.message);
      continue;
    endif
    missing = words(cellfun (@(w) isempty (strfind (err.message, w)), words));
    if (! isempty (missing))
      failures{end + 1} = sprintf ("%s: the message '%s' lacks '%s'", label, err.message, strjoin (missing, "', '"));
    endif
  endfor

  ## Good calls at the edges of what is allowed.
  good = 0;
  try
    r = colljac_continue (prob, u, colljac_options ("MaxSteps", 2, "Direction", -2, "Verbose", 0));
    good += 1;
    if (! (columns (r.points) == 3 && all (diff (r.p) < 0)))
      failures{end + 1} = sprintf ("continue with direction -2: p = %s, two steps down expected", num2str (r.p));
    endif
    r = colljac_continue (prob, u, colljac_options ("maxsteps", 0));
    if (columns (r.points) != 1 || abs (r.p - 1) > 1e-12)
      failures{end + 1} = "continue with 0 steps: not the corrected start alone";
    endif
    [record, mesh] = colljac_mesh (2, 3, 2, "widths", [0.25, 0.5, 0.25], "active_params", [], "branch_params", [1, 2]);
    if (abs (mesh.t(end) - 1) > 1e-15 || ! isempty (record.active_params))
      failures{end + 1} = "mesh with row widths and no active parameter: wrong record";
    endif
    colljac_mesh (2, 0, 3);
    if (! isequal (reshape (colljac_point (prob, u.'), [], 1), u(1:G)))
      failures{end + 1} = "colljac_point with a row u: wrong state";
    endif
    if (! isequal (cjac (f, jac, x1, 1, 1), jac (0, x1, 1)) || ! isequal (cjacbr (f, pjac, x1, [1], 1, 1), pjac (0, x1, 1)))
      failures{end + 1} = "cjac / cjacbr with a numeric param_list: wrong result";
    endif
    s = colljac_bracket_zero (zero_at, 0, -0.3, 1, 0.7, 1e-12, 50);
    if (abs (s - 0.3) > 1e-12)
      failures{end + 1} = sprintf ("bracket_zero: %.17g, 0.3 expected", s);
    endif
    right = colljac_check (check_in{:}, "tolerance", 1e-6, "quiet", true);
    wrong = colljac_check (check_in_10x{:}, "quiet", true);
    if (! right.ok || wrong.ok)
      failures{end + 1} = "colljac_check: the right Jacobian refused or the 10x one passed";
    endif
    good += 1;
  catch err
    failures{end + 1} = sprintf ("a good call failed: %s (%s)", err.message, err.identifier);
  end_try_catch

  printf ("test_arguments: %d bad calls, %d groups of good calls\n", rows (cases), good);
  if (! isempty (failures))
    error ("test_arguments: %d failures:\n  %s", numel (failures), strjoin (failures, "\n  "));
  endif
endfunction

## colljac_continue from u with one option set, a few steps at most: a
## plain structure, so that colljac_continue's own checks are the ones met.
function r = continue_with (prob, u, name, value)
  options = struct ("MaxSteps", 2);
  options.(name) = value;
  r = colljac_continue (prob, u, options);
endfunction
