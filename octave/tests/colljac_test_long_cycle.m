## The inputs of a cyclemult call of dimension n on one interval of 2
## points: its two "cjac" calls come first, and what follows, QZ of an n x n
## pencil above all, runs for seconds with no host call (some 10 s at
## n = 700): x' = A x with a fixed random A.
function inputs = colljac_test_long_cycle (n)
  state = rand ("seed");
  rand ("seed", 3);
  A = rand (n) - 0.5 - 2 * eye (n);
  rand ("seed", state);
  [rec, mesh] = colljac_mesh (n, 1, 2);
  rec.basis_derivatives = full (rec.basis_derivatives);  # cyclemult reads a full D
  params = [0.3; 0.8; -0.45];
  inputs = {@(t, x, varargin) A * x, zeros(mesh.G, 1), params, 1, [], [], rec, ...
            num2cell(params), @(t, x, varargin) A};
endfunction
