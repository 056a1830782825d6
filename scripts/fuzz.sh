#!/usr/bin/env bash
# Runs every libFuzzer target of the build for a set time each and prints, per target, the
# executions and the crashes found (crash inputs are kept in BUILD/fuzz-runs/TARGET/).
# Not a test: build first (cmake --build build), then
#
#   scripts/fuzz.sh [SECONDS per target, default 60] [BUILD_DIR, default build]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$(cd "${2:-$root/build}" && pwd)
runs=$build/fuzz-runs
mkdir -p "$runs"

targets=$(find "$build/tests" -maxdepth 2 -type f -name 'fuzz_*' -perm -u+x | sort)
[ -n "$targets" ] || { echo "No fuzz targets under $build/tests: build first." >&2; exit 2; }

printf '%-26s %8s %14s %10s %8s\n' target seconds executions 'exec/s' crashes
total=0
for t in $targets; do
  name=$(basename "$t")
  out=$runs/$name
  mkdir -p "$out/corpus"
  seeds=()
  case "$name" in
    fuzz_processar_string) seeds=("$root/tests/peripherals/fuzz/seeds_processar") ;;
    fuzz_gera_string_leitura) seeds=("$root/tests/peripherals/fuzz/seeds_stream") ;;
    *) [ -d "$root/tests/fuzz/seeds/${name#fuzz_}" ] && seeds=("$root/tests/fuzz/seeds/${name#fuzz_}") ;;
  esac
  # -fork keeps going after a crash, so one run counts every crash it meets
  "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$out/" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
       "$out/corpus" "${seeds[@]}" >"$out/log" 2>&1
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log" | awk '{s+=$2} END {print s+0}')
  # without final statistics (a run cut short), the last progress line's count
  [ "$execs" -gt 0 ] || execs=$(grep -Eo '^#[0-9]+' "$out/log" | tail -n 1 | tr -d '#')
  crashes=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  total=$((total + crashes))
  printf '%-26s %8s %14s %10s %8s\n' "$name" "$seconds" "${execs:-0}" "$(( ${execs:-0} / (seconds > 0 ? seconds : 1) ))" "$crashes"
done
echo "crashes in all: $total (inputs and logs in $runs)"
[ "$total" -eq 0 ]
