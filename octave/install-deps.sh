#!/usr/bin/env bash
# Installs what the GNU Octave side of colljac needs on Debian: the
# interpreter (octave-cli), mkoctfile with Octave's headers, and a plotting
# path that works without a display (gnuplot's pngcairo terminal and the
# fonts Octave's text renderer loads). Safe to run again: packages already
# present are left alone and nothing is fetched.
set -euo pipefail

# Octave writes its command history to ~/.local/share/octave/history at
# every exit, and where it cannot make that folder (a new account has no
# ~/.local/share) every run ends with "error: ignoring const
# execution_exception& while preparing to exit".
mkdir -p "${XDG_DATA_HOME:-$HOME/.local/share}/octave"

packages=(octave octave-dev gnuplot-nox fonts-freefont-otf)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "octave dependencies: all present (${packages[*]})"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi

echo "octave dependencies: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# Older releases call the development package liboctave-dev.
if ! apt-cache show octave-dev >/dev/null 2>&1; then
    missing=("${missing[@]/octave-dev/liboctave-dev}")
fi
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
