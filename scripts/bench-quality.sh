#!/usr/bin/env bash
# The pick-quality benchmark: makes two sets of bursts from public footage (the main set
# from opencv-doc, a held-out set from python3-skimage's pictures, each with its own seed),
# imports each burst with `ondrix import --detect local`, runs the bundles through the
# library in contract mode and with `--quality-guard`, and prints the table of acceptable
# picks beside the baselines.
#
#   scripts/bench-quality.sh BUILD_DIR [WORK_DIR]
#
# WORK_DIR (default BUILD_DIR/bench-quality) keeps the bursts, bundles and run outputs.
# QUALITY_JOBS (default 3) bursts are imported and run at a time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [WORK_DIR]}
work=${2:-$build/bench-quality}
jobs=${QUALITY_JOBS:-3}
bin=$build/bin
footage=$("$root/scripts/fetch-quality-footage.sh")

rm -rf "$work"
mkdir -p "$work"
score_args=()
for set in main held-out; do
  dir=$work/$set
  "$bin/ondrix_quality_bench" generate "$footage" "$dir" "$set"
  bursts=("$dir"/*/)
  printf '%s\n' "${bursts[@]%/}" |
    xargs -P "$jobs" -I{} "$bin/ondrix" import {}/frames {}/bundle --detect local --quiet >"$dir/import.log"
  bundles=()
  for burst in "${bursts[@]%/}"; do
    bundles+=("$burst/bundle")
  done
  "$bin/ondrix" run --json-lines --quiet -j "$jobs" -- "${bundles[@]}" >"$dir/contract.jsonl"
  "$bin/ondrix" run --json-lines --quiet -j "$jobs" --quality-guard -- "${bundles[@]}" >"$dir/guard.jsonl"
  score_args+=("$set" "$dir" "$dir/contract.jsonl" "$dir/guard.jsonl")
done
"$bin/ondrix_quality_bench" score "${score_args[@]}"
