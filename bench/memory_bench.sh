#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak resident memory of sondrel-clean on a line of many short traces, where
# what the run holds per trace is most of what it holds: a format 5 line
# (IEEE float: every peak fits a float) and a format 2 line (32-bit integers
# of up to 2^31 - 1: most peaks need a double). Reports, for each, the median
# peak RSS of the runs; with SONDREL_CLEAN_BASELINE set to another build's
# cleaner, each run is paired with a baseline run beside it and the median of
# the pairs' ratios is reported too.
#
# usage: bench/memory_bench.sh [traces] [runs] [samples]   (default 4000000, 5, 4)
# Output, one line per format, for a table script to read:
#   format 5 traces 4000000 rss_mib 30.2 [baseline_mib 68.1 ratio 0.44]
set -euo pipefail
cd "$(dirname "$0")/.."
traces=${1:-4000000}
runs=${2:-5}
samples=${3:-4}
bin=${SONDREL_CLEAN_BIN:-build/bin/sondrel-clean}
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }
bin=$(realpath "$bin")
base=${SONDREL_CLEAN_BASELINE:-}
[ -z "$base" ] || base=$(realpath "$base")

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
rss_kib() { # peak RSS (KiB) of one cleaning of $2 by $1; the output is removed
  (cd "$work" && /usr/bin/time -f '%M' -o "$work/time" "$1" --no-sync "$2" > /dev/null)
  rm -f "$work/${2%.sgy}_cln.sgy"
  cat "$work/time"
}

for format in 5 2; do
  name="line$format.sgy"
  /usr/bin/python3 bench/make_short_traces.py "$work/$name" "$traces" "$samples" "$format"
  cat "$work/$name" > /dev/null # the page cache warm for both
  ours=(); theirs=(); ratios=()
  for ((i = 0; i < runs; i++)); do
    kb=$(rss_kib "$bin" "$name")
    ours+=("$kb")
    if [ -n "$base" ]; then
      bkb=$(rss_kib "$base" "$name")
      theirs+=("$bkb")
      ratios+=("$(awk -v x="$kb" -v y="$bkb" 'BEGIN {printf "%.3f", x / y}')")
    fi
  done
  mib=$(printf '%s\n' "${ours[@]}" | median | awk '{printf "%.1f", $1 / 1024}')
  line="format $format traces $traces rss_mib $mib"
  if [ -n "$base" ]; then
    bmib=$(printf '%s\n' "${theirs[@]}" | median | awk '{printf "%.1f", $1 / 1024}')
    ratio=$(printf '%s\n' "${ratios[@]}" | median)
    line="$line baseline_mib $bmib ratio $ratio"
  fi
  echo "$line"
  rm -f "$work/$name"
done
