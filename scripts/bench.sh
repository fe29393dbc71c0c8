#!/usr/bin/env bash
# Builds and runs every benchmark under Wine; each prints its ratios to the bare
# platform calls it measured in the same run. Ends with one table of every goal and
# exits non-zero when a goal is missed or a result is invalid.
#
# Each program has a time limit (Z9_BENCH_TIME_LIMIT seconds, default 1200); one that
# passes it is stopped and is a failed row, and the others still run.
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

# One template prefix for every program, wherever it sits in bench/, made by the first.
export Z9_WINE_ROOT="$Z9_BUILD/wine"
time_limit=${Z9_BENCH_TIME_LIMIT:-1200}
summary=$(mktemp)
output=$(mktemp)
trap 'stop_display; rm -f "$summary" "$output"' EXIT
for bench in "${benches[@]}"; do
  name=$(basename "$bench" .exe)
  echo "==> bench $name"
  start=$SECONDS
  timeout --kill-after=30 "$time_limit" "$Z9_ROOT/tests/wine/run-in-wine.sh" "$bench" | tr -d '\r' | tee "$output" |
    grep -v '^@summary'
  status=${PIPESTATUS[0]}
  Z9_STEP_TIMES+=("$(printf '%-28s %4ss' "bench $name" "$((SECONDS - start))")")
  grep '^@summary' "$output" | cut -f2- | sed "s/^/$name: /" >>"$summary"
  # A program stopped at its limit, or one that failed without saying which goal, is a
  # row of its own.
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "    stopped after ${time_limit}s"
    printf '%s\t-\t-\t-\tfailed (stopped after %ss)\n' "$name" "$time_limit" >>"$summary"
  elif [ "$status" -ne 0 ] && ! awk -F'\t' '$1 == "@summary" && $6 != "met" { found = 1 } END { exit !found }' "$output"; then
    printf '%s\t-\t-\t-\tfailed (exit code %s)\n' "$name" "$status" >>"$summary"
  fi
done
print_step_times

echo "Summary:"
awk -F'\t' '
  { for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
  END {
    split("Benchmark|Ratio or figure|Spread|Goal|Verdict", head, "|")
    for (i = 1; i <= 5; ++i) if (length(head[i]) > width[i]) width[i] = length(head[i])
    for (i = 1; i <= 5; ++i) printf "  %-" width[i] "s", head[i]; printf "\n"
    for (r = 1; r <= NR; ++r) { for (i = 1; i <= 5; ++i) printf "  %-" width[i] "s", cell[r, i]; printf "\n" }
  }' "$summary"
if awk -F'\t' '$5 != "met" { found = 1 } END { exit !found }' "$summary"; then
  echo "A goal was missed or a result is invalid."
  exit 1
fi
echo "Every goal met."
