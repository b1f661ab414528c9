#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times sondrel-clean on a generated survey beside the floor of the same work:
# reading the file twice and writing it once (cat, cat, cp), page cache warm.
# The durable cleaner (the default: the output synced before it takes its
# name) is timed beside the floor with its copy synced (sync FILE), and
# --no-sync beside the plain floor. Reports medians of the pairs' ratios and
# the peak resident memory.
#
# usage: bench/clean_bench.sh [MiB] [runs]     (default 1024 MiB, 9 runs)
#        SONDREL_SURVEY_OPTIONS="--format 5 --little-endian" bench/clean_bench.sh ...
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-1024}
runs=${2:-9}
bin=${SONDREL_CLEAN_BIN:-build/bin/sondrel-clean} # another build's cleaner, to compare
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }
bin=$(realpath "$bin")

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# SONDREL_SURVEY_OPTIONS: make_survey.py's options (--format 5, --little-endian).
# shellcheck disable=SC2086
/usr/bin/python3 bench/make_survey.py "$work/survey.sgy" "$mib" ${SONDREL_SURVEY_OPTIONS:-}
cat "$work/survey.sgy" > /dev/null # warm the page cache

. bench/timing_helpers.sh

# The machine may be shared: its load goes with the figures. Each pair is
# the cleaner beside its floor, taken in turn: the durable cleaner (output
# synced before it takes its name) beside a floor whose copy is synced too
# (cp, then sync FILE), and --no-sync beside the plain floor.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
floor_s=(); sfloor_s=(); clean_s=(); nosync_s=(); clean_kb=()
floor_cmd="cat '$work/survey.sgy' > /dev/null; cat '$work/survey.sgy' > /dev/null; cp '$work/survey.sgy' '$work/copy.sgy'"
for ((i = 0; i < runs; i++)); do
  floor=$( { /usr/bin/time -f '%e' -o "$work/t" bash -c "$floor_cmd"; cat "$work/t"; } )
  rm -f "$work/copy.sgy"
  floor_s+=("$floor")
  read -r secs kb < <(cd "$work" && timed "$bin" --no-sync survey.sgy)
  rm -f "$work/survey_cln.sgy"
  nosync_s+=("$secs"); clean_kb+=("$kb")
  sync
  sfloor=$( { /usr/bin/time -f '%e' -o "$work/t" bash -c "$floor_cmd; sync '$work/copy.sgy'"; cat "$work/t"; } )
  rm -f "$work/copy.sgy"
  sfloor_s+=("$sfloor")
  read -r secs kb < <(cd "$work" && timed "$bin" survey.sgy)
  rm -f "$work/survey_cln.sgy"
  clean_s+=("$secs")
  sync
done
f=$(printf '%s\n' "${floor_s[@]}" | median)
sf=$(printf '%s\n' "${sfloor_s[@]}" | median)
c=$(printf '%s\n' "${clean_s[@]}" | median)
n=$(printf '%s\n' "${nosync_s[@]}" | median)
m=$(printf '%s\n' "${clean_kb[@]}" | median)
size=$(stat -c %s "$work/survey.sgy")
echo "survey: $size bytes; runs: $runs; load average before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
echo "floor (read twice + write once):        median ${f} s   [${floor_s[*]}]"
echo "synced floor (the same, then sync FILE): median ${sf} s   [${sfloor_s[*]}]"
echo "sondrel-clean --no-sync:                 median ${n} s   [${nosync_s[*]}]"
echo "sondrel-clean (durable):                 median ${c} s   [${clean_s[*]}]"
echo "ratio --no-sync / floor, each pair:      $(pair_median nosync_s floor_s)"
echo "ratio durable / synced floor, each pair: $(pair_median clean_s sfloor_s)"
echo "sondrel-clean peak resident memory: median ${m} KiB"
