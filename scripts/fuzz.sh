#!/usr/bin/env bash
# Builds the native fuzz harnesses (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) of the PSMF plug-in and of the subtitle parser, and runs each
# harness for a while.
# Usage: scripts/fuzz.sh [SECONDS per harness, default 300] [BUILD DIR, default build/fuzz]
#                        [SET: psmf, subtitles or all (default); with all, one folder per set]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
build=${2:-$root/build/fuzz}
set_name=${3:-all}

# fuzz_set <build dir> <source dir> <C or CXX compiler variable> <compiler> <harness...>
fuzz_set() {
  local dir=$1 src=$2 compiler_var=$3 compiler=$4
  shift 4
  mkdir -p "$dir"
  cmake -S "$src" -B "$dir" -G Ninja -D"$compiler_var"="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log" >&2; return 1; }
  cmake --build "$dir" || return 1
  local seeds=()
  for harness in "$@"; do seeds+=("$dir/seeds/$harness"); done
  python3 "$src/make-seeds.py" "${seeds[@]}" || return 1
  local result=0
  for harness in "$@"; do
    local corpus=$dir/corpus/$harness
    mkdir -p "$corpus"
    echo "==> fuzz_$harness for ${seconds}s"
    (cd "$dir" && ASAN_OPTIONS=detect_leaks=1 "./fuzz_$harness" -max_total_time="$seconds" -print_final_stats=1 \
        -max_len=65536 "$corpus" "$dir/seeds/$harness" 2>&1 | tail -n 25) || result=1
  done
  return $result
}

status=0
case $set_name in
  psmf) fuzz_set "$build" "$root/tests/psmf/fuzz" CMAKE_C_COMPILER clang header atrac || status=1 ;;
  subtitles) fuzz_set "$build" "$root/tests/subtitles/fuzz" CMAKE_CXX_COMPILER clang++ parse fields overlay || status=1 ;;
  all)
    fuzz_set "$build/psmf" "$root/tests/psmf/fuzz" CMAKE_C_COMPILER clang header atrac || status=1
    fuzz_set "$build/subtitles" "$root/tests/subtitles/fuzz" CMAKE_CXX_COMPILER clang++ parse fields overlay || status=1
    ;;
  *) echo "unknown fuzz set: $set_name" >&2; exit 2 ;;
esac
exit $status
