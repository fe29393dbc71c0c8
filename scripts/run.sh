#!/usr/bin/env bash
# Sets up what is missing, builds the player and starts it under Wine.
# Usage: scripts/run.sh [video]
# With no DISPLAY it runs on a virtual display and writes a screenshot a few seconds
# after start. Ctrl+C ends it with exit code 130; closing the window ends it with the
# player's exit code (0).
. "$(dirname "$0")/lib.sh"
. "$Z9_ROOT/tests/wine/wine-env.sh"

prefix="$Z9_BUILD/wine/player"
player_pid=
shot_pid=
stopped_by=
# Stops the player and everything of its Wine prefix first, then the display they
# drew on (it runs apart from the terminal's Ctrl+C, see start_display), so no
# program sees its display vanish. A stop by signal ends with one line of its own.
finish() {
  [ -n "$shot_pid" ] && kill "$shot_pid" 2>/dev/null
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  WINEPREFIX="$prefix" "$Z9_WINESERVER" -k >/dev/null 2>&1
  WINEPREFIX="$prefix" "$Z9_WINESERVER" -w >/dev/null 2>&1
  [ -n "$player_pid" ] && wait "$player_pid" 2>/dev/null
  stop_display
  [ -n "$stopped_by" ] && echo "Stopped by $stopped_by."
}
trap finish EXIT
# The terminal shows ^C without a line break.
trap 'echo; stopped_by=Ctrl+C; exit 130' INT
trap 'stopped_by="a termination signal"; exit 143' TERM

video=${1:-}
if [ -n "$video" ] && [ ! -e "$video" ]; then
  echo "No such file: $video" >&2
  exit 1
fi

mkdir -p "$Z9_ROOT/build"
step "install packages" install_packages
step "configure" configure
# The stand-in libVLC runtime (test equipment) is laid out beside the program so that
# it plays; a real libVLC 4 runtime takes its place on Windows.
step "build" build --target Z9IzevaVuvida standin_runtime
# The stand-in runtime beside the program declares every extension of the player's libVLC build.
cp "$Z9_BUILD/bin/standin-markers/"*.txt "$Z9_BUILD/bin/"
step "start display" start_display
if [ ! -e "$prefix/.ready" ]; then
  step "make Wine prefix" "$Z9_ROOT/tests/wine/make-template-prefix.sh" "$prefix"
fi
export WINEPREFIX="$prefix"
export HOME="$prefix/home"
mkdir -p "$HOME"
# Demo clips of the stand-in engine in the Wine user's Videos folder.
wine_user=$(ls "$prefix/drive_c/users" | grep -vx Public | head -n 1)
if [ -n "$wine_user" ]; then
  mkdir -p "$prefix/drive_c/users/$wine_user/Videos"
  cp -n "$Z9_BUILD/demo-media/"* "$prefix/drive_c/users/$wine_user/Videos/" 2>/dev/null || true
fi

args=()
if [ -n "$video" ]; then
  args+=("$("$Z9_WINE" winepath.exe -w "$(realpath "$video")" 2>/dev/null)")
fi

echo "==> start player"
"$Z9_WINE" "$Z9_BUILD/bin/Z9IzevaVuvida.exe" "${args[@]}" &
player_pid=$!
if [ "${Z9_STARTED_DISPLAY:-0}" = 1 ]; then
  shot="$Z9_ROOT/build/screenshot.png"
  (sleep 6 && import -display "$DISPLAY" -window root "$shot" 2>/dev/null &&
     echo "    The player runs on a virtual display. Screenshot: $shot (Ctrl+C ends the player)") &
  shot_pid=$!
fi
wait "$player_pid"
status=$?
player_pid=
echo "The player exited with code $status."
exit $status
