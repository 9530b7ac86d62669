function out = colljac_timing (action, varargin)
% timed_prob = colljac_timing ('on', prob)
% parts = colljac_timing ('off')
%
% A timing hook of the helpers, off by default. 'on' starts counting and
% returns prob with its handles f, jac and pjac wrapped so that their time
% is counted as host calls; the plug-in calls and residuals of the helpers
% count as assembly (less the host calls made inside them) and
% colljac_solve's factorisations and solves, with their backward-error
% checks, as solve. 'off' stops and returns the seconds since 'on' in a
% structure with the fields host, assembly, solve, host_calls (the count
% of host calls) and total (the wall time since 'on'). Plug-in level: for
% measuring; while it is off the helpers only ask whether it is on.
%
%   timed = colljac_timing ('on', prob);
%   colljac_continue (timed, u, colljac_options ('MaxSteps', 1));
%   parts = colljac_timing ('off')
%
% See also: colljac_continue

  persistent on host assembly solve calls started
  if (isempty (on))
    on = false;
  end
  out = [];
  switch action
    case 'mark'
      % Where a helper's own part starts: [] while the hook is off.
      if (on)
        out = [toc(started), host];
      end
    case 'assembly'
      mark = varargin{1};
      if (on && ~isempty (mark))
        assembly = assembly + (toc (started) - mark(1)) - (host - mark(2));
      end
    case 'solve'
      mark = varargin{1};
      if (on && ~isempty (mark))
        solve = solve + (toc (started) - mark(1)) - (host - mark(2));
      end
    case 'call'
      % A wrapped handle's call: varargin is {handle, its arguments}.
      if (on)
        t0 = toc (started);
        out = feval (varargin{1}, varargin{2}{:});
        host = host + (toc (started) - t0);
        calls = calls + 1;
      else
        out = feval (varargin{1}, varargin{2}{:});
      end
    case 'on'
      on = true;
      host = 0;
      assembly = 0;
      solve = 0;
      calls = 0;
      started = tic;
      prob = varargin{1};
      out = prob;
      out.f = wrap (prob.f);
      out.jac = wrap (prob.jac);
      out.pjac = wrap (prob.pjac);
    case 'off'
      out = struct ('host', host, 'assembly', assembly, 'solve', solve, ...
                    'host_calls', calls, 'total', toc (started));
      on = false;
    otherwise
      error ('colljac:timing', 'colljac_timing: the action is ''on'' or ''off''');
  end
end

function h = wrap (handle)
  h = handle;
  if (~isempty (handle))
    h = @(varargin) colljac_timing ('call', handle, varargin);
  end
end
