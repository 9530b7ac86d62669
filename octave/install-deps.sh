#!/usr/bin/env bash
# Installs what the GNU Octave side of colljac needs on Debian: the
# interpreter (octave-cli), mkoctfile with Octave's headers, and a plotting
# path that works without a display (gnuplot's pngcairo terminal and the
# fonts Octave's text renderer loads): the groups build and octave of
# scripts/packages.txt. Safe to run again: packages already present are
# left alone and nothing is fetched.
set -euo pipefail

# Octave writes its command history to ~/.local/share/octave/history at
# every exit, and where it cannot make that folder (a new account has no
# ~/.local/share) every run ends with "error: ignoring const
# execution_exception& while preparing to exit".
mkdir -p "${XDG_DATA_HOME:-$HOME/.local/share}/octave"

bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/install-deps.sh" build octave
