#!/usr/bin/env bash
# Times sondrel-clean on a generated survey beside the floor of the same work:
# reading the file twice and writing it once (cat, cat, cp), page cache warm.
# Reports medians of several runs, their ratio, and peak resident memory.
#
# usage: bench/clean_bench.sh [MiB] [runs]     (default 1024 MiB, 9 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-1024}
runs=${2:-9}
bin=${SONDREL_CLEAN_BIN:-build/bin/sondrel-clean} # another build's cleaner, to compare
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }
bin=$(realpath "$bin")

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_survey.py "$work/survey.sgy" "$mib"
cat "$work/survey.sgy" > /dev/null # warm the page cache

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
timed() { # prints elapsed seconds and peak RSS (KiB) of a command
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
  cat "$work/time"
}

# The machine may be shared: its load goes with the figures.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
floor_s=(); clean_s=(); clean_kb=()
for ((i = 0; i < runs; i++)); do
  floor=$( { /usr/bin/time -f '%e' -o "$work/t" bash -c \
      "cat '$work/survey.sgy' > /dev/null; cat '$work/survey.sgy' > /dev/null; cp '$work/survey.sgy' '$work/copy.sgy'"; \
      cat "$work/t"; } )
  rm -f "$work/copy.sgy"
  floor_s+=("$floor")
  read -r secs kb < <(cd "$work" && timed "$bin" survey.sgy)
  rm -f "$work/survey_cln.sgy"
  clean_s+=("$secs"); clean_kb+=("$kb")
done
f=$(printf '%s\n' "${floor_s[@]}" | median)
c=$(printf '%s\n' "${clean_s[@]}" | median)
m=$(printf '%s\n' "${clean_kb[@]}" | median)
size=$(stat -c %s "$work/survey.sgy")
echo "survey: $size bytes; runs: $runs; load average before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
echo "floor (read twice + write once): median ${f} s   [${floor_s[*]}]"
echo "sondrel-clean:                   median ${c} s   [${clean_s[*]}]"
echo "ratio clean / floor: $(awk -v c="$c" -v f="$f" 'BEGIN {printf "%.2f", c / f}') (of the medians)"
ratios=()
for ((i = 0; i < runs; i++)); do
  ratios+=("$(awk -v c="${clean_s[$i]}" -v f="${floor_s[$i]}" 'BEGIN {printf "%.2f", c / f}')")
done
echo "ratio of each pair: median $(printf '%s\n' "${ratios[@]}" | median)   [${ratios[*]}]"
echo "sondrel-clean peak resident memory: median ${m} KiB"
