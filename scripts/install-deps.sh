#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing needs; does
# nothing for packages already present.
set -euo pipefail
packages=(g++ cmake make binutils libgtest-dev libgmock-dev libbenchmark-dev valgrind "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
