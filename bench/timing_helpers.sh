# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers that the benchmark scripts share (sourced, not run): medians,
# timing a command with /usr/bin/time, and the median of paired ratios.
# The caller sets `work` to its scratch folder before timing anything.

# Median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# Elapsed seconds, to the millisecond, since a time taken from $EPOCHREALTIME.
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f", b - a}'; }

# Prints the elapsed seconds and the peak resident memory (KiB) of a command,
# its standard output discarded. The time is taken around /usr/bin/time,
# whose own %e has only hundredths.
timed() {
  local t0=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/time" "$@" > /dev/null || true
  echo "$(since "$t0") $(cat "$work/time")"
}

# Prints the elapsed seconds of a shell command line (bash -c).
timed_shell() {
  local t0=$EPOCHREALTIME
  bash -c "$1"
  since "$t0"
}

# The ratios a[i] / b[i] of two arrays of seconds taken in pairs (names of
# the arrays), to two decimals, one a line.
pair_ratios() {
  local -n _pa=$1 _pb=$2
  local i
  for ((i = 0; i < ${#_pa[@]}; i++)); do awk -v x="${_pa[$i]}" -v y="${_pb[$i]}" 'BEGIN {printf "%.2f\n", x / y}'; done
}

# "median M   [r1 r2 ...]" of the pairs' ratios a[i] / b[i].
pair_median() {
  local r
  r=$(pair_ratios "$1" "$2")
  echo "median $(median <<< "$r")   [$(echo $r)]"
}

# The 1-, 5- and 15-minute load averages.
load_now() { cut -d' ' -f1-3 /proc/loadavg; }
