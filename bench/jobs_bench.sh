#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times sondrel-clean with -j 2 beside -j 1 on the same four generated
# surveys, page cache warm, and reports the median of each and their ratio.
#
# usage: bench/jobs_bench.sh [MiB per file] [runs]   (default 256 MiB, 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-256}
runs=${2:-5}
bin=build/bin/sondrel-clean
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-jobs-XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_survey.py "$work/line1.sgy" "$mib"
for i in 2 3 4; do cp "$work/line1.sgy" "$work/line$i.sgy"; done
cat "$work"/line*.sgy > /dev/null # warm the page cache
mkdir -p "$work/out"

. bench/timing_helpers.sh

# The two take turns going first, so neither always meets the other's
# outputs still being written back to the disk.
one=(); two=()
for ((i = 0; i < runs; i++)); do
  for j in $( ((i % 2)) && echo "2 1" || echo "1 2"); do
    read -r t _ < <(timed "$bin" -j "$j" -o "$work/out" "$work"/line*.sgy)
    rm -f "$work"/out/*
    sync
    if [ "$j" = 1 ]; then one+=("$t"); else two+=("$t"); fi
  done
done
a=$(printf '%s\n' "${one[@]}" | median)
b=$(printf '%s\n' "${two[@]}" | median)
echo "four files of $mib MiB; runs: $runs; cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-j 1: median ${a} s   [${one[*]}]"
echo "-j 2: median ${b} s   [${two[*]}]"
echo "ratio -j 2 / -j 1: $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", b / a}')"
