#!/usr/bin/env bash
# Runs commands as on a fresh Debian machine: makes a clean root of this
# machine's Debian release (mmdebstrap --variant=apt: the essential packages
# and apt, nothing more) from this machine's own Debian apt sources, copies a
# clean clone of the commit checked out here into it (uncommitted changes
# are not in it), mounts /proc, /sys and /dev, runs the commands there as
# root from the clone's folder, and copies their logs and pictures out.
#
#   sudo bash scripts/fresh-machine.sh [options] [--] [command ...]
#
# Without a command: the README's two commands, the main job and then the
# tests ("bash scripts/example.sh" "bash scripts/test.sh"). Each command is
# one shell line, run with bash inside the root, in order, each timed; the
# first that fails ends the run. Their output goes to the terminal and to
# <out>/command.log; the exit status is the failing command's, or 0.
#
# Options:
#   --out DIR    where the logs and pictures go (default fresh-machine-out/,
#                emptied first)
#   --keep       leave the root in place afterwards (it is still unmounted)
#
# Safety: everything mounted is unmounted on success, failure and interrupt
# alike (the commands run in a mount namespace of their own as well, so even
# a killed run leaves no mount behind); the root is deleted only after no
# mount under it remains, and then with rm --one-file-system.
#
# Environment: COLLJAC_FRESH_TMP, the folder the root is made in (default
# /var/tmp: a root with the test builds takes about 10 GB);
# COLLJAC_FRESH_MIRROR, the apt source to make it from instead of this
# machine's own (a mirror URI or a sources file).
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# ---- inside the mount namespace: mount, run, unmount ---------------------
if [[ ${1:-} == --inside ]]; then
  root=$2 log=$3 command=$4
  mounted=()
  unmount_all() {
    local i
    # Whatever still runs in the root holds its mounts: end it first.
    for proc in /proc/[0-9]*; do
      [[ $(readlink "$proc/root" 2>/dev/null) == "$root" ]] && kill -KILL "${proc#/proc/}" 2>/dev/null
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" || true
    done
    mounted=()
  }
  trap 'unmount_all' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # Nothing mounted here reaches the machine's own mount table.
  mount --make-rprivate /
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mount --rbind /dev "$root/dev" && mounted+=("$root/dev")
  mount --make-rslave "$root/dev"
  status=0
  # In the background, so that a signal is handled at once, not when the
  # command ends.
  chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /work/colljac || exit 1"$'\n'"$command" > >(tee "$log") 2>&1 < /dev/null &
  wait $! || status=$?
  exit "$status"
fi

# ---- outside: make the root, run inside, copy out, clean up --------------
out=$project/fresh-machine-out
keep=0
while (($#)); do
  case $1 in
    --out) out=$(realpath -m "$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    --) shift; break ;;
    -*) echo "fresh-machine: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
commands=("$@")
((${#commands[@]})) || commands=("bash scripts/example.sh" "bash scripts/test.sh")
command=""
for one in "${commands[@]}"; do
  quoted=$(printf %q "$one")
  command+="echo fresh-machine: running: $quoted; start=\$SECONDS; { $one; } || { status=\$?; "
  command+="echo fresh-machine: exited with \$status after \$((SECONDS - start)) s: $quoted; exit \$status; }; "
  command+="echo fresh-machine: passed in \$((SECONDS - start)) s: $quoted"$'\n'
done

if [ "$(id -u)" -ne 0 ]; then
  exec sudo bash "${BASH_SOURCE[0]}" --out "$out" $( ((keep)) && echo --keep) -- "${commands[@]}"
fi

bash "$project/scripts/install-deps.sh" fresh
commit=$(git -C "$project" rev-parse HEAD)
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

# This machine's own Debian sources: the active apt source files that name
# Debian's archive keyring (other vendors' keys are not in a clean root).
# COLLJAC_FRESH_MIRROR replaces them (a mirror URI or a sources file).
sources=()
if [ -n "${COLLJAC_FRESH_MIRROR:-}" ]; then
  sources=("$COLLJAC_FRESH_MIRROR")
else
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ] && grep -q '^[^#]*debian-archive-keyring\|^[^#]*deb\.debian\.org' "$file"; then
      sources+=("$file")
    fi
  done
fi
((${#sources[@]})) || { echo "fresh-machine: no Debian apt source on this machine" >&2; exit 1; }

work=$(mktemp -d "${COLLJAC_FRESH_TMP:-/var/tmp}/colljac-fresh.XXXXXX")
root=$work/root
# The output folder is emptied only if this script made it.
if [ -d "$out" ] && [ -n "$(ls -A "$out")" ] && [ ! -f "$out/.fresh-machine-out" ]; then
  echo "fresh-machine: $out is not empty and was not made by this script; choose another --out" >&2
  exit 2
fi
mkdir -p "$out"
find "$out" -xdev -mindepth 1 -delete
touch "$out/.fresh-machine-out"

mounts_under() { findmnt -rn -o TARGET | awk -v root="$work" 'index($0, root) == 1' || true; }
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  set +e
  # Wait for the namespace's end (its own trap unmounts); then nothing of
  # the root may be mounted here.
  [ -n "${inside:-}" ] && { kill -TERM "$inside" 2>/dev/null; wait "$inside" 2>/dev/null; }
  local left
  left=$(mounts_under)
  if [ -n "$left" ]; then
    echo "fresh-machine: still mounted, unmounting: $left" >&2
    while read -r target; do umount -R "$target" 2>/dev/null || umount -R -l "$target"; done <<< "$(sort -r <<< "$left")"
    left=$(mounts_under)
  fi
  if [ -n "$left" ]; then
    echo "fresh-machine: mounts remain under $work; it is left in place: $left" >&2
    status=1
  elif ((keep)); then
    echo "fresh-machine: the root is kept at $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "fresh-machine: making a clean Debian $codename root (mmdebstrap --variant=apt) in $root from ${sources[*]}"
if ! mmdebstrap --variant=apt --quiet "$codename" "$root" "${sources[@]}" > "$out/mmdebstrap.log" 2>&1; then
  cat "$out/mmdebstrap.log" >&2
  echo "fresh-machine: the clean root could not be made (is Debian's package archive reachable?); nothing was run" >&2
  exit 1
fi
mkdir -p "$root/work"
git clone --quiet --no-hardlinks "$project" "$root/work/colljac"
git -C "$root/work/colljac" checkout --quiet --detach "$commit"
packages=$(chroot "$root" dpkg-query -W -f='.\n' | wc -l)
echo "fresh-machine: root ready: $packages packages, commit $commit"

status=0
unshare --mount --propagation private -- bash "${BASH_SOURCE[0]}" --inside "$root" "$out/command.log" "$command" &
inside=$!
wait "$inside" || status=$?
inside=

# What to keep: the commands' pictures and the test logs.
clone=$root/work/colljac
[ -d "$clone/out" ] && cp -r "$clone/out" "$out/pictures"
for dir in build build-asan; do
  if [ -d "$clone/$dir/Testing/Temporary" ]; then
    mkdir -p "$out/$dir"
    cp -r "$clone/$dir/Testing/Temporary/." "$out/$dir/"
  fi
done
if [ -d "$clone/build-fuzz/fuzz-run" ]; then
  mkdir -p "$out/build-fuzz"
  cp "$clone/build-fuzz/fuzz-run"/*.log "$out/build-fuzz/" 2>/dev/null || true
  # A finding's inputs, to replay and commit.
  [ -d "$clone/build-fuzz/fuzz-run/artifacts" ] && cp -r "$clone/build-fuzz/fuzz-run/artifacts" "$out/build-fuzz/"
fi
echo "fresh-machine: the command exited with $status; logs in $out"
exit "$status"
