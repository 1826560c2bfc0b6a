#!/usr/bin/env bash
# Runs every fuzz target found in BIN_DIR (or the named ones), one after the other, from
# the seeds in fuzz/corpus/<target> and a working corpus beside BIN_DIR
# (fuzz-work/corpus/<target>, kept between runs); logs and the inputs of any finding go
# to fuzz-work/. Fails when a target finds a crash, a hang, a leak, undefined behaviour or
# a broken invariant of its output.
#   fuzz/run_fuzzers.sh build/fuzz/bin 60 [target ...]       each target for 60 s
#   FUZZ_RUNS=10000000 fuzz/run_fuzzers.sh build/fuzz/bin 0  each target for 10 million
#                                                            inputs, without a time limit
# At the end it prints one line per target: inputs run, seconds taken, outcome.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: [FUZZ_RUNS=N] $0 BIN_DIR [SECONDS] [TARGET ...]" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
seconds=${2:-30}
shift $(( $# >= 2 ? 2 : 1 ))
runs=${FUZZ_RUNS:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(dirname "$bin")/fuzz-work
mkdir -p "$work/artifacts"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for program in "$bin"/fuzz_*; do
    [[ -x "$program" ]] && targets+=("$(basename "$program")")
  done
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in $bin" >&2
  exit 1
fi

failed=()
summary=()
for name in "${targets[@]}"; do
  corpus=("$work/corpus/$name")
  mkdir -p "${corpus[0]}"
  [[ -d "$here/corpus/$name" ]] && corpus+=("$here/corpus/$name")
  options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$work/artifacts/$name-")
  # A target of a text format has a dictionary of its names beside its source.
  [[ -f "$here/$name.dict" ]] && options+=(-dict="$here/$name.dict")
  # The reader targets write every input to a file: in memory when the machine has it.
  environment=()
  [[ "$name" == fuzz_bundle_* && -z "${TMPDIR:-}" && -d /dev/shm ]] && environment+=(TMPDIR=/dev/shm)
  [[ -n "$runs" ]] && options+=(-runs="$runs")
  # The nodes announce answers on the client's event worker, which frees the events after
  # the input has returned: the per-input leak check would run (and rescan the heap) on
  # every input. The check at exit still reports leaks of these targets.
  [[ "$name" == *_answer || "$name" == fuzz_horizon_detection ]] && options+=(-detect_leaks=0)
  log="$work/$name.log"
  echo "== $name: ${runs:+$runs inputs, }${seconds}s limit (0: none)"
  start=$(date +%s)
  if env "${environment[@]}" "$bin/$name" "${options[@]}" "${corpus[@]}" > "$log" 2>&1; then
    outcome="no finding"
    grep -E '^Done' "$log" || true
  else
    outcome="FAILED (log: $log)"
    echo "FAILED: $name (log: $log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || true
    failed+=("$name")
  fi
  done_runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  summary+=("$(printf '%-34s %12s inputs %7ss  %s' "$name" "$done_runs" "$(( $(date +%s) - start ))" "$outcome")")
done

printf '%s\n' "${summary[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, no faults"
