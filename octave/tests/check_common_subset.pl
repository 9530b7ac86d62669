#!/usr/bin/env perl
# Fails on GNU Octave syntax and functions that MATLAB does not have, so
# that the .m files we ship run in both hosts.
#
#   perl check_common_subset.pl FILE-OR-FOLDER...   (folders: their .m files, recursively)
#   perl check_common_subset.pl --self-test
#
# Each file is read with a small lexer that knows comments, single- and
# double-quoted text, the quote that transposes, brackets and the `...`
# continuation, so that nothing inside text or comments is judged. A call
# of an Octave-only function is allowed inside the branch of an `if` whose
# condition names OCTAVE_VERSION (the usual exist ('OCTAVE_VERSION',
# 'builtin') guard): MATLAB parses it but never runs it. Syntax is judged
# everywhere, since MATLAB must parse the whole file. Prints one line per
# problem, FILE:LINE: what; exits 1 if there is any.
use strict;
use warnings;
use File::Find;
use File::Temp qw(tempdir);

my %octave_keywords = map { $_ => 1 } qw(
  endfunction endif endfor endwhile endswitch end_try_catch unwind_protect
  unwind_protect_cleanup end_unwind_protect endparfor endspmd until);

# Functions and variables of Octave that MATLAB lacks. Names a MATLAB file
# may use for its own variables (rows, columns) are listed too: shipped
# files do not reuse them, so a hit is a call.
my %octave_functions = map { $_ => 1 } qw(
  columns rows numfields printf puts fputs fdisp print_usage program_name
  program_invocation_name argv make_absolute_filename is_absolute_filename
  canonicalize_file_name glob stat lstat history_save page_screen_output
  page_output_immediately confirm_recursive_rmdir available_graphics_toolkits
  graphics_toolkit pkg index rindex substr ostrsplit postpad prepad vec lookup
  merge ifelse nthargout isargout fflush stdout stderr do_string_escapes
  undo_string_escapes tolower toupper is_function_handle isbool isdigit getpid
  nproc unlink mkstemp OCTAVE_HOME kbhit yes_or_no file_in_loadpath
  file_in_path dir_in_loadpath tilde_expand print_empty_dimensions);

my %block_openers = map { $_ => 1 } qw(if for parfor while switch try function spmd);

# Problems of one file's text: a list of [line, message].
sub check_text {
  my ($text) = @_;
  my @problems;
  my $problem = sub { push @problems, [$_[0], $_[1]] };
  my @chars = split //, $text;
  my $n = scalar @chars;
  my $line = 1;
  my @brackets;             # open ( [ { with the line each opened on
  my @blocks;               # open blocks: { kind, guarded, condition_guard }
  my $previous = '';        # kind of the previous token: ident, number, close, op, text, keyword
  my $previous_text = '';
  my $at_statement_start = 1;
  my $collecting_condition = undef;  # the block whose condition is being read
  my $condition_text = '';
  my $in_block_comment = 0;
  my $line_start = 1;

  my $guarded = sub { return scalar grep { $_->{guarded} } @blocks };
  my $end_condition = sub {
    return unless $collecting_condition;
    my $names_octave = $condition_text =~ /OCTAVE_VERSION/;
    my $negated = $condition_text =~ /~\s*\(?\s*exist/ || $condition_text =~ /isempty\s*\(\s*ver/;
    $collecting_condition->{guarded} = ($names_octave && !$negated) ? 1 : 0;
    $collecting_condition->{else_guarded} = ($names_octave && $negated) ? 1 : 0;
    $collecting_condition = undef;
    $condition_text = '';
  };

  my $i = 0;
  while ($i < $n) {
    my $c = $chars[$i];
    my $next = $i + 1 < $n ? $chars[$i + 1] : '';

    if ($line_start) {
      # %{ and %} alone on their lines open and close a block comment.
      my $rest = substr($text, $i, index($text . "\n", "\n", $i) - $i);
      if ($rest =~ /^\s*[%#]\{\s*$/) {
        $problem->($line, 'block comment opened with #{') if $rest =~ /#/;
        $in_block_comment++;
      } elsif ($in_block_comment && $rest =~ /^\s*[%#]\}\s*$/) {
        $problem->($line, 'block comment closed with #}') if $rest =~ /#/;
        $in_block_comment--;
        $i += length $rest;
        next;
      }
      $line_start = 0;
    }
    if ($in_block_comment) {
      if ($c eq "\n") { $line++; $line_start = 1; }
      $i++;
      next;
    }

    if ($c eq "\n") {
      if (@brackets && $brackets[-1][0] eq '(') {
        $problem->($line, 'line break inside ( ) without ...');
      }
      $line++;
      $line_start = 1;
      $i++;
      if (!@brackets) {
        $end_condition->();
        $at_statement_start = 1;
      }
      $previous = 'op';
      next;
    }
    if ($c =~ /[ \t\r]/) {
      $previous = 'space' if $previous eq 'ident' || $previous eq 'close' || $previous eq 'number'
                             || $previous eq 'text' || $previous eq 'keyword';
      $i++;
      next;
    }
    if ($c eq '%' || $c eq '#') {
      $problem->($line, 'comment with #') if $c eq '#';
      $i++ while $i < $n && $chars[$i] ne "\n";
      next;
    }
    if ($c eq '.' && $next eq '.' && $i + 2 < $n && $chars[$i + 2] eq '.') {
      # Continuation: the rest of the line is a comment, the line goes on.
      $i++ while $i < $n && $chars[$i] ne "\n";
      $i++;
      $line++;
      $line_start = 1;
      next;
    }
    if ($c eq '"') {
      $problem->($line, 'double-quoted text (MATLAB makes a string object, not char)');
      $i++;
      while ($i < $n && $chars[$i] ne "\n") {
        if ($chars[$i] eq '\\') { $i += 2; next; }
        if ($chars[$i] eq '"') {
          if ($i + 1 < $n && $chars[$i + 1] eq '"') { $i += 2; next; }
          last;
        }
        $i++;
      }
      $i++;
      $condition_text .= '""' if $collecting_condition;
      $previous = 'text';
      $at_statement_start = 0;
      next;
    }
    if ($c eq '.' && $next eq "'") {
      $previous = 'transpose';
      $i += 2;
      next;
    }
    if ($c eq "'") {
      if ($previous eq 'ident' || $previous eq 'close' || $previous eq 'number'
          || $previous eq 'transpose' || ($previous eq 'keyword' && $previous_text eq 'end')) {
        $previous = 'transpose';
        $i++;
        next;
      }
      my $start = $i;
      $i++;
      while ($i < $n && $chars[$i] ne "\n") {
        if ($chars[$i] eq "'") {
          if ($i + 1 < $n && $chars[$i + 1] eq "'") { $i += 2; next; }
          last;
        }
        $i++;
      }
      $problem->($line, 'unterminated text') if $i >= $n || $chars[$i] ne "'";
      $condition_text .= substr($text, $start, $i - $start + 1) if $collecting_condition;
      $i++;
      $previous = 'text';
      $at_statement_start = 0;
      next;
    }
    if ($c =~ /[A-Za-z_]/) {
      my $start = $i;
      $i++ while $i < $n && $chars[$i] =~ /[A-Za-z0-9_]/;
      my $word = substr($text, $start, $i - $start);
      my $is_field = $previous_text eq '.' && $previous eq 'op';
      $condition_text .= " $word " if $collecting_condition;
      if ($word =~ /^_/) {
        $problem->($line, "name $word does not start with a letter");
      }
      if (!$is_field && $octave_keywords{$word} && ($word ne 'until' || $at_statement_start)) {
        $problem->($line, "Octave keyword $word");
      }
      if (!$is_field && !@brackets && $at_statement_start && $word eq 'do') {
        $problem->($line, 'Octave do ... until loop');
      }
      if (!$is_field && $octave_functions{$word} && !$guarded->()) {
        $problem->($line, "Octave-only function $word (outside an OCTAVE_VERSION branch)");
      }
      if (!$is_field && !@brackets && $at_statement_start) {
        if ($block_openers{$word}) {
          my $block = { kind => $word, guarded => 0, else_guarded => 0 };
          push @blocks, $block;
          if ($word eq 'if') { $collecting_condition = $block; $condition_text = ''; }
        } elsif ($word eq 'elseif' && @blocks && $blocks[-1]{kind} eq 'if') {
          $blocks[-1]{guarded} = 0;
          $collecting_condition = $blocks[-1];
          $condition_text = '';
        } elsif ($word eq 'else' && @blocks && $blocks[-1]{kind} eq 'if') {
          $blocks[-1]{guarded} = $blocks[-1]{else_guarded};
        } elsif ($word eq 'end') {
          if (@blocks) { pop @blocks; } else { $problem->($line, 'end without a block'); }
        }
      }
      $previous = ($word eq 'end' && !@brackets) ? 'keyword' : 'ident';
      $previous = 'ident' if @brackets && $word eq 'end';
      $previous_text = $word;
      $at_statement_start = 0;
      next;
    }
    if ($c =~ /[0-9]/ || ($c eq '.' && $next =~ /[0-9]/)) {
      $i++ while $i < $n && $chars[$i] =~ /[0-9.eEij]/
                 || ($i < $n && $chars[$i] =~ /[+-]/ && $chars[$i - 1] =~ /[eE]/);
      $previous = 'number';
      $previous_text = '';
      $at_statement_start = 0;
      next;
    }
    if ($c eq '(' || $c eq '[' || $c eq '{') {
      if (($previous eq 'close' && $previous_text =~ /^[\)\]]$/) && ($c eq '(' || $c eq '{')) {
        $problem->($line, "indexing the result of an expression: $previous_text$c");
      }
      push @brackets, [$c, $line];
      $condition_text .= $c if $collecting_condition;
      $previous = 'op';
      $previous_text = $c;
      $at_statement_start = 0;
      $i++;
      next;
    }
    if ($c eq ')' || $c eq ']' || $c eq '}') {
      pop @brackets;
      $condition_text .= $c if $collecting_condition;
      $previous = 'close';
      $previous_text = $c;
      $i++;
      next;
    }
    # Operators and punctuation.
    my $two = $c . $next;
    if ($two eq '!=' ) { $problem->($line, 'Octave operator != (use ~=)'); $i += 2; }
    elsif ($c eq '!') { $problem->($line, 'Octave operator ! (use ~)'); $i++; }
    elsif ($two =~ /^[-+*\/^|&]=$/ && ($i + 2 >= $n || $chars[$i + 2] ne '=')) {
      $problem->($line, "Octave operator $two"); $i += 2;
    }
    elsif ($two eq '++' || $two eq '--') { $problem->($line, "Octave operator $two"); $i += 2; }
    elsif ($two eq '**') { $problem->($line, 'Octave operator ** (use ^)'); $i += 2; }
    elsif ($c eq '\\' && ($next eq "\n" || substr($text, $i + 1) =~ /^[ \t]*\n/)) {
      $problem->($line, 'Octave continuation \\ (use ...)'); $i++;
    }
    else {
      if (($c eq ',' || $c eq ';') && !@brackets) {
        $end_condition->();
        $i++;
        $at_statement_start = 1;
        $previous = 'op';
        $previous_text = $c;
        next;
      }
      $i++;
    }
    $condition_text .= $c if $collecting_condition;
    $previous = 'op';
    $previous_text = $c;
    $at_statement_start = 0;
  }
  $problem->($line, 'a bracket left open') if @brackets;
  return @problems;
}

sub check_files {
  my @files = @_;
  my $count = 0;
  for my $file (@files) {
    open my $fh, '<', $file or die "cannot read $file: $!\n";
    local $/;
    my $text = <$fh>;
    close $fh;
    for my $p (check_text($text)) {
      print "$file:$p->[0]: $p->[1]\n";
      $count++;
    }
  }
  return $count;
}

sub m_files {
  my @found;
  for my $path (@_) {
    if (-d $path) {
      find({ wanted => sub { push @found, $File::Find::name if /\.m$/ && -f $_ }, no_chdir => 1 },
           $path);
    } else {
      push @found, $path;
    }
  }
  return sort @found;
}

# Snippets that must be flagged (with the word the message must hold) and
# snippets that must pass; the first is the reason this check exists.
sub self_test {
  my @bad = (
    ["if (a != b)\n  x = 1;\nend\n", '!='],
    ["if (! a)\n  x = 1;\nend\n", 'operator !'],
    ["x = 1;  # note\n", 'comment with #'],
    ["## help\nfunction f ()\nend\n", 'comment with #'],
    ["s = \"text\";\n", 'double-quoted'],
    ["x += 1;\n", '+='],
    ["x(2) -= 1;\n", '-='],
    ["k++;\n", '++'],
    ["y = x ** 2;\n", '**'],
    ["function f ()\nendfunction\n", 'endfunction'],
    ["if (a)\n  x = 1;\nendif\n", 'endif'],
    ["for k = 1:3\nendfor\n", 'endfor'],
    ["try\n  x = 1;\ncatch\nend_try_catch\n", 'end_try_catch'],
    ["unwind_protect\n  x = 1;\nunwind_protect_cleanup\n  y = 1;\nend_unwind_protect\n", 'unwind_protect'],
    ["printf ('%d\\n', 3);\n", 'printf'],
    ["n = columns (A);\n", 'columns'],
    ["n = rows (A);\n", 'rows'],
    ["D = __colljac_fd__ (f, x);\n", 'does not start with a letter'],
    ["x = f (a,\n       b);\n", 'line break inside'],
    ["y = f (x)(2);\n", 'indexing the result'],
    ["y = [1 2 3](2);\n", 'indexing the result'],
    ["if (exist ('OCTAVE_VERSION', 'builtin'))\n  x = 1;\nelse\n  printf ('x');\nend\n", 'printf'],
    ["if (~exist ('OCTAVE_VERSION', 'builtin'))\n  printf ('x');\nend\n", 'printf'],
    ["do\n  x = 1;\nuntil (x)\n", 'do'],
  );
  my @good = (
    "x = a';\ny = x.' * b';\nz = {a', 'text'};\nw = v(:).';\nu = 'a'.';\n",
    "s = 'it''s ! != # \"quoted\" ++ +=';\n",
    "x = 1;  % # != ! += in a comment\n",
    "if (a ~= b && ~c)\n  y = x(end)';\nend\n",
    "x = f (a, ...  a comment ! #\n       b);\n",
    "A = [1, 2\n     3, 4];\nc = {'a'\n     'b'};\n",
    "if (exist ('OCTAVE_VERSION', 'builtin'))\n  printf ('x');\n  h = history_save (false);\nend\n",
    "if (~exist ('OCTAVE_VERSION', 'builtin'))\n  x = 1;\nelse\n  page_screen_output (false);\nend\n",
    "%{\nA block comment: # != endif printf\n%}\nx = 1;\n",
    "function y = f (x)\n  y = x{1}(2) + s(2).field;\n  r.rows = 1;\nend\n",
    "x = 1e-3 + 2.5e+2i;\ny = x >= 1 | x <= 2 | x == 3;\n",
  );
  my $failures = 0;
  my $dir = tempdir(CLEANUP => 1);
  for my $case (@bad) {
    my ($text, $word) = @$case;
    my @found = check_text($text);
    unless (grep { index($_->[1], $word) >= 0 } @found) {
      print "NOT FLAGGED ($word): $text";
      $failures++;
    }
  }
  for my $text (@good) {
    for my $p (check_text($text)) {
      print "FLAGGED WRONGLY (line $p->[0]: $p->[1]): $text";
      $failures++;
    }
  }
  # Through the files and the exit status, as ctest runs it.
  my $sample = "$dir/not_equal.m";
  open my $fh, '>', $sample or die;
  print $fh "function y = not_equal (a, b)\n  y = a != b;\nend\n";
  close $fh;
  my $status = system($^X, $0, $sample);
  if ($status == 0) {
    print "a file with != passed the check\n";
    $failures++;
  }
  my $count = @bad + @good + 1;
  print $failures ? "$failures of $count self-test cases failed\n" : "all $count self-test cases agree\n";
  return $failures;
}

if (@ARGV == 1 && $ARGV[0] eq '--self-test') {
  exit(self_test() ? 1 : 0);
}
die "usage: $0 FILE-OR-FOLDER... | --self-test\n" unless @ARGV;
my @files = m_files(@ARGV);
die "no .m files in @ARGV\n" unless @files;
my $count = check_files(@files);
if ($count) {
  print "$count construct(s) MATLAB does not run, in ", scalar(@files), " files\n";
  exit 1;
}
print scalar(@files), " files in the common subset of MATLAB and Octave\n";
exit 0;
