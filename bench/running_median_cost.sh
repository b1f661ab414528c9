#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a running median costs a whole cleaning run: sondrel-clean with the
# whole-file median beside the same run with --running-median=N, in pairs
# (each running-median run timed right after its whole-file run, so that
# the shared machine's load falls on both alike), on a line of many short
# traces (where the median's share of the work is largest) and on a line of
# ordinary traces. Prints, for each line and N, the median of the pairs'
# ratios (running / whole-file).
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

clean() { (cd "$work" && "$bin" --no-sync "$@" > /dev/null && rm -f "$work"/*_cln.sgy "$work"/.*.sondrel); }
seconds() { local t0=$EPOCHREALTIME; clean "$@"; since "$t0"; }

for input in short.sgy line.sgy; do
  clean "$input" # the page cache warm for both
  for n in 51 1001; do
    whole=() running=()
    for ((r = 0; r < runs; r++)); do
      whole+=("$(seconds "$input")")
      running+=("$(seconds --running-median="$n" "$input")")
    done
    echo "$input N=$n whole-file $(median <<< "$(printf '%s\n' "${whole[@]}")") s" \
         "running $(median <<< "$(printf '%s\n' "${running[@]}")") s  ratio $(pair_median running whole)"
  done
done
