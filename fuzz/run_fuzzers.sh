#!/usr/bin/env bash
# Runs every fuzz target found in BIN_DIR for SECONDS each (default 30), one after the
# other, from the seeds in fuzz/corpus/<target> and a working corpus beside BIN_DIR
# (fuzz-work/corpus/<target>, kept between runs); logs and the inputs of any finding go
# to fuzz-work/. Fails when a target finds a crash, a hang, a leak or undefined behaviour.
#   fuzz/run_fuzzers.sh build/fuzz/bin 60 [target ...]
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BIN_DIR [SECONDS] [TARGET ...]" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
seconds=${2:-30}
shift $(( $# >= 2 ? 2 : 1 ))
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
for name in "${targets[@]}"; do
  corpus=("$work/corpus/$name")
  mkdir -p "${corpus[0]}"
  [[ -d "$here/corpus/$name" ]] && corpus+=("$here/corpus/$name")
  options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="$work/artifacts/$name-")
  # The nodes announce answers on the client's event worker, which frees the events after
  # the input has returned: the per-input leak check would run (and rescan the heap) on
  # every input. The check at exit still reports leaks of these targets.
  [[ "$name" == *_answer ]] && options+=(-detect_leaks=0)
  log="$work/$name.log"
  echo "== $name: ${seconds}s"
  if "$bin/$name" "${options[@]}" "${corpus[@]}" > "$log" 2>&1; then
    grep -E '^Done' "$log" || true
  else
    echo "FAILED: $name (log: $log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || true
    failed+=("$name")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, ${seconds}s each, no faults"
