#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's peak resident memory (/usr/bin/time) after opening, cleaning
# and zooming through a line (bench_window_memory), on a 10 MiB line and on
# larger ones: the section must cost memory by the screen, not by the file.
# Medians of the runs; the window on Qt's offscreen platform.
#
# usage: bench/window_memory.sh [MiB...]     (default 4096; WINDOW_RUNS runs each, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${WINDOW_MEMORY_BIN:-build/bin/bench_window_memory}
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }
bin=$(realpath "$bin")
runs=${WINDOW_RUNS:-3}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4096)

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-window-XXXXXX")
trap 'rm -rf "$work"' EXIT
need=0
for mib in "${sizes[@]}"; do [ "$mib" -gt "$need" ] && need=$mib; done
free=$(df -Pm "$work" | awk 'NR == 2 {print $4}')
if [ "$free" -lt $((2 * need + 512)) ]; then
  echo "window_memory: a $need MiB line and its output need more room than the $free MiB free in $work" >&2
  exit 1
fi

. bench/timing_helpers.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
echo "load $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each"
printf '%-8s %12s %14s %s\n' "line" "peak RSS" "RSS over 10M" "first image, slowest zooms (last run)"
base_kb=""
for mib in 10 "${sizes[@]}"; do
  /usr/bin/python3 bench/make_survey.py "$work/line.sgy" "$mib" > /dev/null
  kb=()
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/line_cln.sgy"
    (cd "$work" && /usr/bin/time -f '%M' -o "$work/time" "$bin" "$work/line.sgy" > "$work/out")
    kb+=("$(cat "$work/time")")
  done
  k=$(printf '%s\n' "${kb[@]}" | median)
  [ -n "$base_kb" ] || base_kb=$k
  printf '%-8s %8d MiB %10d MiB   %s\n' "${mib}M" $((k / 1024)) $(((k - base_kb) / 1024)) "$(tr '\n' ';' < "$work/out")"
  rm -f "$work/line.sgy" "$work/line_cln.sgy"
done
