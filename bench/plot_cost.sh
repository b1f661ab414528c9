#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What --plot adds to a run: sondrel-clean on a generated line, page cache
# warm, without --plot and with it (the chart and the section), taken in
# turn; and, when SONDREL_BASE_CLEAN_BIN names a cleaner of another build
# (one that draws the peak chart alone, say), that one with --plot in the
# same turns. Reports the medians of the pairs' ratios to the plain run, and
# the peak resident memory of the cleaner itself (the helper is a process
# of its own).
#
# usage: bench/plot_cost.sh [MiB] [runs]     (default 512 MiB, 9 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-512}
runs=${2:-9}
bin=$(realpath "${SONDREL_CLEAN_BIN:-build/bin/sondrel-clean}")
base=${SONDREL_BASE_CLEAN_BIN:-}
[ -z "$base" ] || base=$(realpath "$base")

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-plot-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_survey.py "$work/line.sgy" "$mib" > /dev/null
cat "$work/line.sgy" > /dev/null
mkdir "$work/charts" "$work/base-charts"
. bench/timing_helpers.sh

echo "load before $(cut -d' ' -f1-3 /proc/loadavg); $mib MiB line, $runs runs"
plain=(); plot=(); old=(); plain_kb=(); plot_kb=()
for ((i = 0; i < runs; i++)); do
  read -r s kb < <(cd "$work" && timed "$bin" line.sgy)
  plain+=("$s"); plain_kb+=("$kb")
  read -r s kb < <(cd "$work" && timed "$bin" --plot charts line.sgy)
  plot+=("$s"); plot_kb+=("$kb")
  if [ -n "$base" ]; then
    read -r s kb < <(cd "$work" && timed "$base" --plot base-charts line.sgy)
    old+=("$s")
  fi
done
echo "plain run:        median $(printf '%s\n' "${plain[@]}" | median) s, peak RSS $(printf '%s\n' "${plain_kb[@]}" | median) KiB"
echo "--plot:           median $(printf '%s\n' "${plot[@]}" | median) s, peak RSS $(printf '%s\n' "${plot_kb[@]}" | median) KiB"
echo "--plot / plain:   $(pair_median plot plain)"
if [ -n "$base" ]; then
  echo "base --plot:      median $(printf '%s\n' "${old[@]}" | median) s"
  echo "base --plot / plain: $(pair_median old plain)"
fi
echo "load after $(cut -d' ' -f1-3 /proc/loadavg)"
