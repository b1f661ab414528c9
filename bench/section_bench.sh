#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The section view's reduction on generated lines: the time to the first
# whole-line image (the walk over the trace headers and the reduction of
# every sample to the grid) and to a zoom to full resolution (a trace and a
# sample a pixel, in the middle of the line), page cache warm, and the peak
# resident memory of each run (/usr/bin/time), beside the same on a 10 MiB
# line: the memory must follow the grid, not the file. Medians of the runs.
#
# usage: bench/section_bench.sh [MiB...]     (default 1024 4096; 5 runs each,
#        SECTION_RUNS to change; the grid is 1300 x 400, SECTION_GRID="W H";
#        one thread, SECTION_THREADS=N for more)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${SECTION_REDUCE_BIN:-build/bin/section_reduce}
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }
bin=$(realpath "$bin")
runs=${SECTION_RUNS:-5}
read -r w h <<< "${SECTION_GRID:-1300 400}"
threads=${SECTION_THREADS:-1}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024 4096)

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-section-XXXXXX")
trap 'rm -rf "$work"' EXIT
need=0
for mib in "${sizes[@]}"; do [ "$mib" -gt "$need" ] && need=$mib; done
free=$(df -Pm "$work" | awk 'NR == 2 {print $4}')
if [ "$free" -lt $((need + 512)) ]; then
  echo "section_bench: $need MiB line needs more room than the $free MiB free in $work" >&2
  exit 1
fi

. bench/timing_helpers.sh
echo "load $(cut -d' ' -f1-3 /proc/loadavg); grid ${w} x ${h}; $threads thread(s); $runs runs each"
printf '%-8s %12s %12s %12s %14s\n' "line" "first image" "zoom" "peak RSS" "RSS over 10M"
base_kb=""
for mib in 10 "${sizes[@]}"; do
  /usr/bin/python3 bench/make_survey.py "$work/line.sgy" "$mib" > /dev/null
  cat "$work/line.sgy" > /dev/null # warm the page cache
  first=(); zoom=(); kb=()
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%M' -o "$work/time" "$bin" "$work/line.sgy" "$w" "$h" "$threads" > "$work/out"
    first+=("$(awk '$1 == "first_image" {print $2}' "$work/out")")
    zoom+=("$(awk '$1 == "zoom" {print $2}' "$work/out")")
    kb+=("$(cat "$work/time")")
  done
  f=$(printf '%s\n' "${first[@]}" | median)
  z=$(printf '%s\n' "${zoom[@]}" | median)
  k=$(printf '%s\n' "${kb[@]}" | median)
  [ -n "$base_kb" ] || base_kb=$k
  printf '%-8s %10.3f s %10.4f s %8d MiB %10d MiB\n' "${mib}M" "$f" "$z" $((k / 1024)) $(((k - base_kb) / 1024))
  rm -f "$work/line.sgy"
done
