#!/usr/bin/env bash
# Checks the include rule, sets up what is missing, builds everything and runs every test under Wine.
# Usage: scripts/test.sh [ctest arguments...]
. "$(dirname "$0")/lib.sh"
trap stop_display EXIT

mkdir -p "$Z9_ROOT/build"
step "check includes" bash "$Z9_ROOT/scripts/check-includes.sh"
step "install packages" install_packages
step "configure" configure
step "build" build
step "start display" start_display
print_step_times
# ctest's own summary closes the output; its total time is the time of this step.
echo "==> run tests"
cd "$Z9_ROOT" || exit 1
ctest --preset mingw -j "$(nproc)" "$@"
