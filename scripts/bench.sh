#!/usr/bin/env bash
# Builds and runs every benchmark under Wine; each prints its ratios to the bare
# platform calls it measured in the same run.
. "$(dirname "$0")/lib.sh"
trap stop_display EXIT

mkdir -p "$Z9_ROOT/build"
step "install packages" install_packages
step "configure" configure
step "build benchmarks" build --target benchmarks
step "start display" start_display
shopt -s nullglob
benches=("$Z9_BUILD"/bench/*.exe "$Z9_BUILD"/bench/*/*.exe)
[ ${#benches[@]} -gt 0 ] || { echo "No benchmarks are built."; exit 0; }
for bench in "${benches[@]}"; do
  step "bench $(basename "$bench" .exe)" "$Z9_ROOT/tests/wine/run-in-wine.sh" "$bench"
done
print_step_times
