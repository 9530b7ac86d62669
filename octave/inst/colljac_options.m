function opts = colljac_options (varargin)
% opts = colljac_options ('Name', value, ...)
% opts = colljac_options (old, 'Name', value, ...)
% colljac_options
%
% The options of colljac_continue as a structure: every name below is a
% field, [] where it is not set (colljac_continue then takes the
% default). Names are matched without regard to case and stored as
% written here; an unknown name or a value of the wrong kind is an error
% that names it (colljac:colljac_options:<Name>, unknown names
% colljac:colljac_options:name). With a structure old first, its values
% are kept and the pairs after it replace theirs. Without arguments and
% outputs the names are listed with their defaults.
%
%   Curve          'cycle' (a family of cycles in one parameter) or the
%                  bifurcation curve in two parameters: 'fold', 'flip',
%                  'torus', 'branch'; default 'cycle', or the kind of
%                  the start event
%   Direction      +1 or -1: the way the (first free) parameter goes first
%   InitialStep    the first arclength step (0.05)
%   MaxStep        the largest step (0.2); MinStep the smallest (1e-6)
%   MaxSteps       the most steps (200)
%   Range          [p_min, p_max]: the run ends when the free parameter
%                  leaves it; a curve: a 2-by-2 matrix, a row per free
%                  parameter
%   Detect         cell array of what to look for: for cycles 'fold',
%                  'flip', 'torus', 'branch' (all four); along a curve its
%                  codimension-two points 'fold_flip', 'fold_torus',
%                  'flip_torus', 'resonance_1_1', 'resonance_1_2',
%                  'resonance_1_3', 'resonance_1_4', 'torus_torus'
%   Events         stop Beyond (3) steps after this many events (Inf)
%   Verbose        true: one line per step (false)
%   Tolerance      Newton's tolerance on the step, relative to the size
%                  of the point (1e-11)
%   MaxIterations  the most Newton steps per point (12)
%
%   opts = colljac_options ('Detect', {'flip'}, 'Events', 1);
%   opts = colljac_options (opts, 'maxstep', 0.1);    % MaxStep
%
% See also: colljac_continue, colljac_problem

  names = colljac_option_names ();
  if (nargin == 0)
    if (nargout == 0)
      [names, what] = colljac_option_names ();
      fprintf ('colljac_options:\n');
      for k = 1:numel (names)
        fprintf ('  %-14s %s\n', names{k}, what{k});
      end
    else
      opts = colljac_option_apply ('colljac_options', [], {});
    end
    return;
  end
  old = [];
  pairs = varargin;
  if (isstruct (varargin{1}))
    old = varargin{1};
    pairs = varargin(2:end);
  end
  if (mod (numel (pairs), 2) ~= 0)
    colljac_usage ('colljac_options');
  end
  opts = colljac_option_apply ('colljac_options', old, pairs);
end
