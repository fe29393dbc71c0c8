# Shared by scripts/run.sh, scripts/test.sh and scripts/bench.sh: named, timed steps,
# package set-up, configure and build, and the virtual display.
set -uo pipefail

Z9_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Z9_BUILD="$Z9_ROOT/build/mingw"
Z9_PACKAGES=(cmake ninja-build python3 mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
             binutils-mingw-w64-x86-64 googletest wine wine64 xvfb xauth x11-apps imagemagick
             fonts-wine fonts-liberation2 fonts-dejavu-core libgl1-mesa-dri clang libclang-rt-14-dev)
Z9_STEP_TIMES=()

# step NAME COMMAND...: runs one step, prints how long it took, and stops the script
# with the step's name when it fails.
step() {
  local name=$1; shift
  local start=$SECONDS
  echo "==> $name"
  "$@"
  local status=$?
  local took=$((SECONDS - start))
  Z9_STEP_TIMES+=("$(printf '%-28s %4ss' "$name" "$took")")
  if [ $status -ne 0 ]; then
    echo "FAILED at step \"$name\" (exit code $status, after ${took}s)." >&2
    exit $status
  fi
  echo "    done in ${took}s"
}

print_step_times() {
  echo "Step times:"
  local line
  for line in "${Z9_STEP_TIMES[@]}"; do echo "  $line"; done
}

install_packages() {
  local missing=() package
  for package in "${Z9_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "    all packages present"
    return 0
  fi
  echo "    installing: ${missing[*]}"
  local sudo=
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; return 1; }
    sudo=sudo
  fi
  $sudo apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

configure() {
  cmake --preset mingw -S "$Z9_ROOT" >"$Z9_ROOT/build/configure.log" 2>&1 || { cat "$Z9_ROOT/build/configure.log" >&2; return 1; }
}

build() {
  cmake --build "$Z9_BUILD" "$@"
}

# Starts a virtual display when none is set (or when asked to with Z9_OWN_DISPLAY=1);
# the script's exit trap calls stop_display. Sets DISPLAY before any Wine command
# runs: a Wine started without it leaves a desktop with no graphics driver behind.
# The display runs in a session of its own, so a Ctrl+C in the terminal reaches the
# script and the programs it started but not the display, which then outlives them
# and is stopped last.
Z9_XVFB_PID=
start_display() {
  if [ -n "${DISPLAY:-}" ] && [ "${Z9_OWN_DISPLAY:-0}" != 1 ]; then
    echo "    using DISPLAY=$DISPLAY"
    return 0
  fi
  local fifo
  fifo=$(mktemp -u); mkfifo "$fifo" || return 1
  # Without job control a background child leads no process group, so setsid makes
  # the new session without forking: $! is Xvfb itself.
  setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  Z9_XVFB_PID=$!
  local number
  if ! read -r -t 20 number <"$fifo"; then
    rm -f "$fifo"
    echo "Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$number"
  Z9_STARTED_DISPLAY=1
  echo "    started Xvfb on DISPLAY=$DISPLAY (1920x1080x24)"
}

# Stops the display start_display started, and waits until it has gone.
stop_display() {
  if [ -n "$Z9_XVFB_PID" ] && kill "$Z9_XVFB_PID" 2>/dev/null; then
    wait "$Z9_XVFB_PID" 2>/dev/null
  fi
  Z9_XVFB_PID=
}
