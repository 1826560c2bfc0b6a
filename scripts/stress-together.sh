#!/usr/bin/env bash
# How the library scales with clients that start at the same moment: the stress harness
# with one client, then with CLIENTS clients whose host threads set up their services at
# once (--start-together), each client feeding CAPTURES captures. Prints, per run, the frames
# fed per second of both and their ratio, and the captures that waited for the library's
# deadline; then the min / median of the ratios. Fails when a run fails an invariant.
#
#   scripts/stress-together.sh BUILD_DIR
#
# TOGETHER_CLIENTS (default 8), TOGETHER_CAPTURES per client (default 400), TOGETHER_RUNS
# (default 3). Pin it to as many processors as clients (taskset) to read the ratio.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
clients=${TOGETHER_CLIENTS:-8}
captures=${TOGETHER_CAPTURES:-400}
runs=${TOGETHER_RUNS:-3}
stress=$build/bin/ondrix_stress

# Runs the harness; prints "<frames per second> <captures that waited for the deadline>".
run() {
  local out
  out=$("$stress" --seed "$2" --captures $(($1 * captures)) --clients "$1" --start-together) || {
    printf '%s\n' "$out" >&2
    return 1
  }
  awk '/frames fed per second/ { fps = $NF } /waited for the deadline/ { late = $(NF - 1) }
       END { print fps, late }' <<<"$out"
}

ratios=()
for ((r = 1; r <= runs; ++r)); do
  single=$(run 1 "$r")
  together=$(run "$clients" "$r")
  read -r one oneLate <<<"$single"
  read -r many manyLate <<<"$together"
  ratio=$(awk -v a="$many" -v b="$one" 'BEGIN { printf "%.2f", a / b }')
  ratios+=("$ratio")
  printf 'run %d: 1 client %s frames/s (%s at the deadline), %d clients %s frames/s (%s at the deadline): %sx\n' \
    "$r" "$one" "$oneLate" "$clients" "$many" "$manyLate" "$ratio"
done
printf '%s\n' "${ratios[@]}" | sort -n |
  awk -v n="$clients" '{ v[NR] = $1 } END { printf "%d clients started together vs one client, min / median: %sx / %sx\n", n, v[1], v[int((NR + 1) / 2)] }'
