function [names, what] = colljac_option_names ()
% [names, what] = colljac_option_names ()
%
% The names of colljac_options in their stored case, and a line for each
% that says what it holds and its default.

  table = {
    'Curve',         '''cycle'' | ''fold'' | ''flip'' | ''torus'' | ''branch'' (''cycle'', or the kind of the start event)'
    'Direction',     '+1 | -1: the way the (first free) parameter goes first (+1)'
    'InitialStep',   'the first arclength step (0.05)'
    'MaxStep',       'the largest arclength step (0.2)'
    'MinStep',       'the smallest arclength step: below it the run ends (1e-6)'
    'MaxSteps',      'the most continuation steps (200)'
    'Range',         '[p_min, p_max]; a curve: one such row per free parameter (no bounds)'
    'Detect',        'cell array of the kinds to look for (cycles: ''fold'', ''flip'', ''torus'', ''branch''; curves: their codimension-two points) (all)'
    'Events',        'stop Beyond steps after this many events are located (Inf)'
    'Beyond',        'steps taken after the Events-th event (3)'
    'Verbose',       'print one line per step (false)'
    'Tolerance',     'Newton''s tolerance on the step, relative to the point''s size (1e-11)'
    'MaxIterations', 'the most Newton steps per point (12)'};
  names = table(:, 1)';
  what = table(:, 2)';
end
