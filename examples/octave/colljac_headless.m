function device = colljac_headless ()
% device = colljac_headless ()
%
% The print device for PNG pictures drawn without a display. MATLAB draws
% invisible figures itself ('-dpng'); GNU Octave without a display, or
% without a toolkit that renders off screen, draws with gnuplot and its
% cairo terminal ('-dpngcairo').

  device = '-dpng';
  if (exist ('OCTAVE_VERSION', 'builtin'))
    warning ('off', 'Octave:gnuplot-graphics');
    warning ('off', 'print:nogs');
    toolkits = available_graphics_toolkits ();
    if (isempty (getenv ('DISPLAY')) || ~any (ismember ({'qt', 'fltk'}, toolkits)))
      if (~any (strcmp (toolkits, 'gnuplot')))
        error ('colljac:example', 'no graphics toolkit can draw here; install gnuplot');
      end
      graphics_toolkit ('gnuplot');
      device = '-dpngcairo';
    end
  end
end
