#!/usr/bin/env bash
# Runs one Windows program under Wine in a prefix of its own, cloned from the
# template with hard links, with its own wineserver; the prefix is removed after.
# Tests may therefore use the product's real registry keys, mutex names and folders
# and still run in parallel. CMake uses this script as the cross-compiling emulator.
#
# Environment:
#   Z9_WINE_ROOT             folder of the template prefix and the clones
#                            (default: the build tree's wine/ folder beside bin/)
#   Z9_TEST_PRIVATE_DISPLAY  1: run on an Xvfb of its own (for pixel tests)
#   Z9_KEEP_PREFIX           1: keep the clone of a failed run for inspection
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"

[ $# -ge 1 ] || { echo "usage: run-in-wine.sh PROGRAM.exe [ARG...]" >&2; exit 2; }
program=$1; shift
root=${Z9_WINE_ROOT:-$(cd "$(dirname "$program")/.." && pwd)/wine}
template="$root/template"
mkdir -p "$root"

xvfb_pid=
clone=
cleanup() {
  # A Ctrl+C reaches every test of a ctest run, and may do so again while one is
  # already cleaning up: finish, or its prefix is left behind.
  trap '' INT TERM
  if [ -n "$clone" ]; then
    WINEPREFIX="$clone" "$Z9_WINESERVER" -k >/dev/null 2>&1
    if [ "${Z9_KEEP_PREFIX:-0}" = 1 ] && [ "${status:-1}" != 0 ]; then
      echo "run-in-wine: prefix kept at $clone" >&2
    else
      rm -rf "$clone"
    fi
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "${Z9_TEST_PRIVATE_DISPLAY:-0}" = 1 ]; then
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 20 number < "$fifo" || { echo "run-in-wine: private Xvfb did not start" >&2; exit 1; }
  rm -f "$fifo"
  export DISPLAY=":$number"
fi
[ -n "${DISPLAY:-}" ] || { echo "run-in-wine: DISPLAY is not set; run the tests through scripts/test.sh" >&2; exit 1; }

# One template per build tree, made by the first test that needs it.
if [ ! -e "$template/.ready" ]; then
  exec 8>"$root/template.lock"
  flock 8
  if [ ! -e "$template/.ready" ]; then
    "$here/make-template-prefix.sh" "$template" || { echo "run-in-wine: could not make the template prefix" >&2; exit 1; }
  fi
  flock -u 8
fi

clone=$(mktemp -d "$root/run.XXXXXX")
cp -al "$template/." "$clone/"
# The registry files are rewritten by the wineserver: copies, never links.
for reg in "$clone"/*.reg; do
  cp --remove-destination "$template/$(basename "$reg")" "$reg"
done
rm -f "$clone/.ready"
for user in "$clone"/drive_c/users/*/; do
  mkdir -p "$user"{Desktop,Documents,Downloads,Music,Pictures,Videos,Templates}
done
export WINEPREFIX="$clone"
export HOME="$clone/home"

"$Z9_WINE" "$program" "$@"
status=$?
exit $status
