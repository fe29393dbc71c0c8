#!/usr/bin/env bash
# Builds the PSMF plug-in's fuzz harnesses natively (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for a while.
# Usage: scripts/fuzz.sh [SECONDS per harness, default 300] [BUILD DIR, default build/fuzz]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
build=${2:-$root/build/fuzz}
src=$root/tests/psmf/fuzz

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" || exit 1
python3 "$src/make-seeds.py" "$build/seeds/header" "$build/seeds/atrac" || exit 1

status=0
for harness in header atrac; do
  corpus=$build/corpus/$harness
  mkdir -p "$corpus"
  echo "==> fuzz_$harness for ${seconds}s"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 "./fuzz_$harness" -max_total_time="$seconds" -print_final_stats=1 \
      -max_len=65536 "$corpus" "$build/seeds/$harness" 2>&1 | tail -n 25) || status=1
done
exit $status
