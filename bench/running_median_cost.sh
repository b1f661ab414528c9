#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a running median costs a whole cleaning run: sondrel-clean with the
# whole-file median beside the same run with --running-median=N, in pairs
# (each running-median run timed right beside its whole-file run, so that
# the shared machine's load falls on both alike; which of the two goes first
# alternates from pair to pair, so that neither always meets the write-back
# of the other's output), on a line of many short traces (where the median's
# share of the work is largest) and on a line of ordinary traces. Prints,
# for each line and N, the median of the pairs' ratios (running /
# whole-file) of the elapsed time and of the CPU time (user + system, all
# threads): the CPU time does not count the time spent waiting for a core
# that another program holds.
#
# usage: bench/running_median_cost.sh [runs] [short_traces] [line_mib]   (default 5, 4000000, 512)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
short=${2:-4000000}
mib=${3:-512}
bin=$(realpath "${SONDREL_CLEAN_BIN:-build/bin/sondrel-clean}")
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-running-XXXXXX")
trap 'rm -rf "$work"' EXIT
source bench/timing_helpers.sh

/usr/bin/python3 bench/make_short_traces.py "$work/short.sgy" "$short" 8 5
/usr/bin/python3 bench/make_survey.py "$work/line.sgy" "$mib" > /dev/null

# One run; the CPU time of the cleaner (the subshell's only child) goes to
# $work/cpu, as the second line of `times` ("1m2.345s 0m0.678s": user, system).
clean() {
  (cd "$work" && "$bin" --no-sync "$@" > /dev/null && times > "$work/cpu" &&
    rm -f "$work"/*_cln.sgy "$work"/.*.sondrel)
}
# "elapsed cpu" seconds of one run.
measure() {
  local t0=$EPOCHREALTIME
  clean "$@"
  echo "$(since "$t0") $(awk -F'[ ms]+' 'NR == 2 {printf "%.3f", 60 * ($1 + $3) + $2 + $4}' "$work/cpu")"
}

for input in short.sgy line.sgy; do
  clean "$input" # the page cache warm for both
  for n in 51 1001; do
    whole=() running=() wholeCpu=() runningCpu=()
    for ((r = 0; r < runs; r++)); do
      if ((r % 2 == 0)); then
        read -r w wc <<< "$(measure "$input")"
        read -r g gc <<< "$(measure --running-median="$n" "$input")"
      else
        read -r g gc <<< "$(measure --running-median="$n" "$input")"
        read -r w wc <<< "$(measure "$input")"
      fi
      whole+=("$w") running+=("$g") wholeCpu+=("$wc") runningCpu+=("$gc")
    done
    echo "$input N=$n whole-file $(median <<< "$(printf '%s\n' "${whole[@]}")") s" \
         "running $(median <<< "$(printf '%s\n' "${running[@]}")") s  elapsed ratio $(pair_median running whole)"
    echo "$input N=$n   cpu ratio $(pair_median runningCpu wholeCpu)"
  done
done
