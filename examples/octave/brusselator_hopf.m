function hopf = brusselator_hopf (system, a)
% hopf = brusselator_hopf (system, a)
%
% The Hopf bifurcation of the homogeneous steady state u = a, v = b / a of
% brusselator_system in b, from the eigenvalues of the steady state's
% sparse Jacobian A(b). The eigenvalues nearest 0 (eigs with shift 0, a
% sparse LU of A) hold those of the slowest spatial modes, where the
% instability starts: the high modes are damped by diffusion, real part
% about -d q^2. The rightmost of them, a complex pair lambda = g(b) +- i w,
% has a real part g(b) linear in b while it is complex (the trace of each
% mode's 2-by-2 block is linear in b), so the secant method on g finds the
% crossing in a few steps.
%
% hopf has the fields b (the crossing), omega, period (2 pi / omega),
% vector (the eigenvector of i omega, scaled so that its u part has
% largest modulus 1 and is real there), steady (the steady state), A (the
% Jacobian at b), and next (the real part of the next eigenvalue on the
% right, below 0 when the Hopf is the first instability).

  wanted = 12;
  steady = @(b) system.steady (a, b);
  jacobian = @(b) system.jac (0, steady (b), a, b);
  rightmost = @(b) pick (eigs (jacobian (b), wanted, 0));
  b0 = 1 + a ^ 2;                % the uniform mode's Hopf, below the first mode's
  b1 = b0 + 0.5;
  g0 = real (rightmost (b0));
  g1 = real (rightmost (b1));
  for step = 1:20
    b2 = b1 - g1 * (b1 - b0) / (g1 - g0);
    b0 = b1;
    g0 = g1;
    b1 = b2;
    g1 = real (rightmost (b1));
    if (abs (b1 - b0) < 1e-14 * abs (b1))
      break;
    end
  end
  A = jacobian (b1);
  [V, E] = eigs (A, wanted, 0);
  lambda = diag (E);
  [ignored, order] = sort (real (lambda), 'descend');
  critical = order(find (imag (lambda(order)) > 0, 1));
  phi = V(:, critical);
  [ignored, top] = max (abs (phi(1:system.K)));
  phi = phi / phi(top);
  others = lambda(abs (lambda - lambda(critical)) > 1e-8 & abs (lambda - conj (lambda(critical))) > 1e-8);

  hopf.b = b1;
  hopf.omega = imag (lambda(critical));
  hopf.period = 2 * pi / hopf.omega;
  hopf.real_part = real (lambda(critical));
  hopf.vector = phi;
  hopf.steady = steady (b1);
  hopf.A = A;
  hopf.next = max (real (others));
end

% The eigenvalue of largest real part, the one of positive imaginary part
% in a complex pair.
function lambda = pick (values)
  [ignored, order] = sort (real (values), 'descend');
  values = values(order);
  lambda = values(1);
  if (numel (values) > 1 && abs (values(2) - conj (lambda)) < 1e-10 * abs (lambda))
    lambda = max (values(1), values(2));
  end
end
