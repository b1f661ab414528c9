#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak resident memory of sondrel-clean on a revision 2 line of long traces
# (format 5, 2,000,000 samples a trace by default, the count in binary header
# bytes 3269-3272), each run paired with one on a baseline beside it: the
# same samples in traces of 2000. The cleaner measures and writes a long
# trace in pieces, so its memory should not follow the trace's length.
# Both byte orders: a big-endian line is copied file to file, a
# little-endian one reversed through the write-ahead.
#
# usage: bench/long_traces.sh [traces] [runs] [samples]   (default 12, 5, 2000000)
# Output, one line per byte order:
#   big traces 12 samples 2000000 rss_mib 21.3 baseline_mib 20.9 ratio 1.02
set -euo pipefail
cd "$(dirname "$0")/.."
traces=${1:-12}
runs=${2:-5}
samples=${3:-2000000}
bin=${SONDREL_CLEAN_BIN:-build/bin/sondrel-clean}
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }
bin=$(realpath "$bin")

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-long-XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
rss_kib() { # peak RSS (KiB) of one cleaning of $1; the output is removed
  (cd "$work" && /usr/bin/time -f '%M' -o "$work/time" "$bin" --no-sync "$1" > /dev/null 2>&1)
  rm -f "$work/${1%.sgy}_cln.sgy"
  cat "$work/time"
}

# A revision 2.1 line: traces of n samples (format 5, every 7th trace a
# spike), the count in 3221-3222 and 115-116 where 16 bits hold it, else in
# 3269-3272 alone.
make_line() { # path traces samples big|little
  /usr/bin/python3 - "$@" <<'PY'
import sys
import numpy as np
path, traces, n, order = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
e = '>' if order == 'big' else '<'
short = n <= 65535
text = bytearray(b'C 1 SONDREL LONG TRACE BENCHMARK'.ljust(3200))
binary = bytearray(400)
def put(at, fmt, v):  # at: 1-based file byte
    b = np.array([v], dtype=e + fmt).tobytes()
    binary[at - 3201:at - 3201 + len(b)] = b
put(3217, 'u2', 1000)
put(3221, 'u2', n if short else 0)
put(3225, 'i2', 5)
put(3269, 'i4', 0 if short else n)
put(3297, 'u4', 0x01020304)
binary[3501 - 3201] = 2
binary[3502 - 3201] = 1
put(3503, 'i2', 1)
rng = np.random.default_rng(1)
with open(path, 'wb') as f:
    f.write(text)
    f.write(binary)
    for k in range(traces):
        h = bytearray(240)
        h[0:4] = np.array([k + 1], dtype=e + 'i4').tobytes()
        h[114:116] = np.array([n if short else 0], dtype=e + 'u2').tobytes()
        h[116:118] = np.array([1000], dtype=e + 'i2').tobytes()
        f.write(h)
        s = rng.standard_normal(n).astype(e + 'f4')
        if k % 7 == 3:
            s[n // 2] = 1e6
        f.write(s.tobytes())
PY
}

for order in big little; do
  make_line "$work/long.sgy" "$traces" "$samples" "$order"
  make_line "$work/short.sgy" $((traces * samples / 2000)) 2000 "$order"
  cat "$work/long.sgy" "$work/short.sgy" > /dev/null # the page cache warm for both
  long=(); short=(); ratios=()
  for ((i = 0; i < runs; i++)); do
    a=$(rss_kib long.sgy)
    b=$(rss_kib short.sgy)
    long+=("$a")
    short+=("$b")
    ratios+=("$(awk -v x="$a" -v y="$b" 'BEGIN {printf "%.3f", x / y}')")
  done
  mib=$(printf '%s\n' "${long[@]}" | median | awk '{printf "%.1f", $1 / 1024}')
  bmib=$(printf '%s\n' "${short[@]}" | median | awk '{printf "%.1f", $1 / 1024}')
  ratio=$(printf '%s\n' "${ratios[@]}" | median)
  echo "$order traces $traces samples $samples rss_mib $mib baseline_mib $bmib ratio $ratio"
  rm -f "$work/long.sgy" "$work/short.sgy"
done
