#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cleaner on a line of many short traces (8 IBM samples, 272 bytes a
# trace), where the work of each trace outweighs its bytes: beside
# cp --reflink=never of the same bytes with the same durability, and beside
# another build's cleaner (a baseline, e.g. the branch point's), each run of
# the three taken in turn (the order rotated every run), page cache warm,
# every copy removed and synced away before the next run.
#
#   durable   the default cleaner beside cp then sync FILE
#   no-sync   --no-sync beside the plain cp
#
# Prints each run's seconds, then the medians of the pairs' ratios
# (cleaner/cp, baseline/cp, cleaner/baseline) and the load before and after.
#
# usage: bench/short_traces.sh [TRACES] [RUNS]   (default 4000000 traces, 7 runs)
#        SONDREL_CLEAN_BIN the cleaner (default build/bin/sondrel-clean);
#        SONDREL_BASE_BIN the baseline cleaner (none: its columns are left out);
#        TMPDIR a folder with room for twice the line.
set -euo pipefail
cd "$(dirname "$0")/.."
traces=${1:-4000000}
runs=${2:-7}
bin=$(realpath "${SONDREL_CLEAN_BIN:-build/bin/sondrel-clean}")
base=${SONDREL_BASE_BIN:-}
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }
[ -z "$base" ] || base=$(realpath "$base")

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-short-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
. bench/timing_helpers.sh

f="$work/line.sgy"
/usr/bin/python3 bench/make_survey.py "$f" 0 8 --traces "$traces"
cat "$f" > /dev/null # warm the page cache

clean_run() { # array name, cleaner, options...: its seconds into the array
  local -n _into=$1
  local secs k
  read -r secs k < <(cd "$work/out" && timed "${@:2}" "$f")
  _into+=("$secs")
  rm -rf "$work"/out/* "$work"/out/.*.sondrel
  sync
}
copy_run() { # array name, then "sync" for a durable copy
  local -n _into=$1
  local c="cp --reflink=never '$f' '$work/out/copy.sgy'"
  [ "${2:-}" != sync ] || c="$c; sync '$work/out/copy.sgy'"
  _into+=("$(timed_shell "$c")")
  rm -rf "$work"/out/*
  sync
}

echo "short traces: $traces traces of 8 samples ($(stat -c %s "$f") bytes), $runs runs; $(nproc) cores;" \
  "load before $(load_now)"
cp_s=() scp_s=() new_s=() snew_s=() base_s=() sbase_s=()
for ((i = 0; i < runs; i++)); do
  case $((i % 3)) in
  0) order="cp new base" ;;
  1) order="new base cp" ;;
  *) order="base cp new" ;;
  esac
  for who in $order; do
    case $who in
    cp) copy_run cp_s; copy_run scp_s sync ;;
    new) clean_run new_s "$bin" --no-sync; clean_run snew_s "$bin" ;;
    base) if [ -n "$base" ]; then clean_run base_s "$base" --no-sync; clean_run sbase_s "$base"; fi ;;
    esac
  done
done
echo "  cp              $(echo "${cp_s[@]}")"
echo "  cp+sync         $(echo "${scp_s[@]}")"
echo "  no-sync         $(echo "${new_s[@]}")"
echo "  durable         $(echo "${snew_s[@]}")"
if [ -n "$base" ]; then
  echo "  base no-sync    $(echo "${base_s[@]}")"
  echo "  base durable    $(echo "${sbase_s[@]}")"
fi
echo "no-sync / cp        $(pair_median new_s cp_s)"
echo "durable / cp+sync   $(pair_median snew_s scp_s)"
if [ -n "$base" ]; then
  echo "base no-sync / cp   $(pair_median base_s cp_s)"
  echo "base durable / c+s  $(pair_median sbase_s scp_s)"
  echo "no-sync / base      $(pair_median new_s base_s)"
  echo "durable / base      $(pair_median snew_s sbase_s)"
fi
echo "load after $(load_now)"
