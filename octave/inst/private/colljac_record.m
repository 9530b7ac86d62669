function d = colljac_record (record)
% d = colljac_record (record)
%
% The collocation data of a problem record, read by field position as the
% plug-ins read it (field k, 0-based, is the (k+1)-th field), with the
% sizes derived from it and the phase row of the cycle system.

  if (~(isstruct (record) && numel (record) >= 1))
    error ('colljac:record', 'the problem record must be a structure');
  end
  values = struct2cell (record(1));
  if (numel (values) < 42)
    error ('colljac:record', 'the problem record has %d fields; at least 42 are read', ...
           numel (values));
  end
  whole = @(k) fix (double (values{k + 1}(1)));
  d.n = whole (10);                                 % dim
  d.active = fix (double (values{12}(:).'));        % active_params
  d.a = numel (d.active);
  d.N = whole (13);                                 % mesh_intervals
  d.m = whole (14);                                 % colloc_points
  d.P = whole (17);                                 % time_points
  d.G = whole (18);                                 % coord_count
  d.R = (d.P - 1) * d.n;
  if (d.P ~= d.N * d.m + 1 || d.G ~= d.P * d.n)
    error ('colljac:record', 'time_points must be N*m + 1 and coord_count P*n');
  end
  d.widths = double (values{25}(:));                % interval_widths
  d.ref_derivative = double (values{26}(:));        % ref_derivative
  d.basis_values = reshape (double (values{30}), d.m + 1, d.m);  % basis_values
  d.stored_period = double (values{32}(1));         % stored_period
  d.basis_derivatives = reshape (double (values{40}), d.m * d.n, (d.m + 1) * d.n);  % basis_derivatives
  d.phase_weights = double (values{42}(:));         % phase_weights

  % Phase row: interval i adds h_i * ref_derivative(g) * phase_weights(q) to
  % the state unknown g = i*m*n + q of each of its local unknowns q.
  % All intervals at once (column i + 1 of g the unknowns of interval i);
  % a mesh point two intervals share gets the sum of their two terms.
  mn = d.m * d.n;
  g = (1:mn + d.n).' + (0:d.N - 1) * mn;
  terms = (reshape (d.ref_derivative(g(:)), size (g)) .* d.widths(:).') .* d.phase_weights(1:mn + d.n);
  row = zeros (d.G, 1);
  inner = g(1:mn, :);
  row(inner(:)) = reshape (terms(1:mn, :), [], 1);
  shared = g(mn + 1:end, :);
  row(shared(:)) = row(shared(:)) + reshape (terms(mn + 1:end, :), [], 1);
  d.phase_row = row.';
end
