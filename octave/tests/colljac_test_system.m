## The nonlinear test systems of dimension n = 1, 2, 3, each with three
## parameters: the vector field f (t, x, p1, p2, p3), its state Jacobian and
## its parameter Jacobian (n-by-3). tests/standin_dump.cpp implements the
## same expressions, operation for operation, so that the stand-in host and
## Octave hand the plug-ins the same doubles.
##
## fv, jacv and pjacv are the vectorised forms: for the n-by-M states in the
## columns of X they return n-by-M, n-by-n-by-M and n-by-3-by-M, each column
## by the same operations as f, jac and pjac at that state alone, so bit for
## bit the same values.
function sys = colljac_test_system (n)
  switch (n)
    case 1
      f = @(t, x, p1, p2, p3) p1*x(1) - p2*x(1)*x(1)*x(1) + p3;
      jac = @(t, x, p1, p2, p3) p1 - 3*p2*x(1)*x(1);
      pjac = @(t, x, p1, p2, p3) [x(1), -x(1)*x(1)*x(1), 1];
    case 2
      f = @(t, x, p1, p2, p3) field2 (x, p1, p2, p3);
      jac = @(t, x, p1, p2, p3) jacobian2 (x, p1, p2, p3);
      pjac = @(t, x, p1, p2, p3) pjacobian2 (x);
    case 3
      f = @(t, x, p1, p2, p3) [p1*x(1) - x(2) + p2*x(1)*x(3);
                               x(1) + p1*x(2) - x(2)*x(3);
                               x(1)*x(2) - p3*x(3) + p2*x(3)*x(3)];
      jac = @(t, x, p1, p2, p3) [p1 + p2*x(3), -1, p2*x(1);
                                 1, p1 - x(3), -x(2);
                                 x(2), x(1), 2*p2*x(3) - p3];
      pjac = @(t, x, p1, p2, p3) [x(1), x(1)*x(3), 0;
                                  x(2), 0, 0;
                                  0, x(3)*x(3), -x(3)];
    otherwise
      error ("colljac_test_system: no system of dimension %d", n);
  endswitch
  sys = struct ("n", n, "f", f, "jac", jac, "pjac", pjac);
  sys.fv = @(t, X, p1, p2, p3) field_columns (n, X, p1, p2, p3);
  sys.jacv = @(t, X, p1, p2, p3) jacobian_columns (n, X, p1, p2, p3);
  sys.pjacv = @(t, X, p1, p2, p3) pjacobian_columns (n, X, p1, p2, p3);
endfunction

function v = field_columns (n, X, p1, p2, p3)
  x1 = X(1, :);
  switch (n)
    case 1
      v = p1*x1 - p2*x1.*x1.*x1 + p3;
    case 2
      x2 = X(2, :);
      s = x1.*x1 + x2.*x2;
      v = [p1*x1 - x2 - p2*x1.*s; x1 + p1*x2 - p2*x2.*s + p3*x1.*x2];
    case 3
      x2 = X(2, :);  x3 = X(3, :);
      v = [p1*x1 - x2 + p2*x1.*x3;
           x1 + p1*x2 - x2.*x3;
           x1.*x2 - p3*x3 + p2*x3.*x3];
  endswitch
endfunction

## Entries in column-major order of each point's matrix, one row per entry.
function J = jacobian_columns (n, X, p1, p2, p3)
  M = columns (X);
  x1 = X(1, :);
  switch (n)
    case 1
      entries = p1 - 3*p2*x1.*x1;
    case 2
      x2 = X(2, :);
      s = x1.*x1 + x2.*x2;
      entries = [p1 - p2*s - p2*x1.*(2*x1); 1 - p2*x2.*(2*x1) + p3*x2;
                 -1 - p2*x1.*(2*x2); p1 - p2*s - p2*x2.*(2*x2) + p3*x1];
    case 3
      x2 = X(2, :);  x3 = X(3, :);
      entries = [p1 + p2*x3; ones(1, M); x2;
                 -ones(1, M); p1 - x3; x1;
                 p2*x1; -x2; 2*p2*x3 - p3];
  endswitch
  J = reshape (entries, n, n, M);
endfunction

function Jp = pjacobian_columns (n, X, p1, p2, p3)
  M = columns (X);
  x1 = X(1, :);
  switch (n)
    case 1
      entries = [x1; -x1.*x1.*x1; ones(1, M)];
    case 2
      x2 = X(2, :);
      s = x1.*x1 + x2.*x2;
      entries = [x1; x2; -(x1.*s); -(x2.*s); zeros(1, M); x1.*x2];
    case 3
      x2 = X(2, :);  x3 = X(3, :);
      entries = [x1; x2; zeros(1, M); x1.*x3; zeros(1, M); x3.*x3;
                 zeros(1, M); zeros(1, M); -x3];
  endswitch
  Jp = reshape (entries, n, 3, M);
endfunction

function v = field2 (x, p1, p2, p3)
  x1 = x(1);  x2 = x(2);
  s = x1*x1 + x2*x2;
  v = [p1*x1 - x2 - p2*x1*s; x1 + p1*x2 - p2*x2*s + p3*x1*x2];
endfunction

function J = jacobian2 (x, p1, p2, p3)
  x1 = x(1);  x2 = x(2);
  s = x1*x1 + x2*x2;
  J = [p1 - p2*s - p2*x1*(2*x1), -1 - p2*x1*(2*x2);
       1 - p2*x2*(2*x1) + p3*x2, p1 - p2*s - p2*x2*(2*x2) + p3*x1];
endfunction

function Jp = pjacobian2 (x)
  x1 = x(1);  x2 = x(2);
  s = x1*x1 + x2*x2;
  Jp = [x1, -(x1*s), 0; x2, -(x2*s), x1*x2];
endfunction
