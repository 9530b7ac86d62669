#!/usr/bin/env bash
# Installs, from Debian's packages, the packages of the groups given (see
# scripts/packages.txt, the project's one list); does nothing for packages
# already present. With no group: build and test.
#   bash scripts/install-deps.sh build octave
set -euo pipefail
list="$(dirname "${BASH_SOURCE[0]}")/packages.txt"
groups=("$@")
((${#groups[@]})) || groups=(build test)

known=" $(grep -v '^#' "$list" | awk '{ for (i = 2; i <= NF; i++) print $i }' | sort -u | tr '\n' ' ') "
for group in "${groups[@]}"; do
  [[ $known == *" $group "* ]] || { echo "install-deps: no group '$group' in $list (groups:$known)" >&2; exit 2; }
done

packages=()
while read -r package rest; do
  [[ -z $package || $package == \#* ]] && continue
  for group in "${groups[@]}"; do
    if [[ " $rest " == *" $group "* ]]; then packages+=("$package"); break; fi
  done
done < "$list"

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "install-deps (${groups[*]}): installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
