#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Many small lines at -j 1: FILES lines of 2 to 5 MiB (sizes in turn), the
# cost of each file's start and finish. The cleaner is timed beside cp of
# the same files, taken in turn (the order swapped every run), page cache
# warm: the durable default beside cp --reflink=never then sync of every
# copy, --no-sync beside the plain cp. With BASELINE_BIN (another build's
# sondrel-clean) each run of the cleaner is paired with that build's too.
# Prints the runs' seconds, the medians of the pairs' ratios, the cleaners'
# peak resident memory and the load.
#
# usage: bench/many_lines.sh [runs] [FILES] [jobs]   (default 7 runs, 200 files, -j 1)
#        SONDREL_CLEAN_BIN this build's cleaner; BASELINE_BIN the one to compare with
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
files=${2:-200}
jobs=${3:-1}
bin=$(realpath "${SONDREL_CLEAN_BIN:-build/bin/sondrel-clean}")
base=${BASELINE_BIN:+$(realpath "$BASELINE_BIN")}
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-many-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
. bench/timing_helpers.sh

# Four lines of 2, 3, 4 and 5 MiB, copied in turn: distinct files (not
# links), as a survey's lines are.
for mib in 2 3 4 5; do /usr/bin/python3 bench/make_survey.py "$work/line$mib.sgy" "$mib"; done
for ((k = 0; k < files; k++)); do cp "$work/line$((2 + k % 4)).sgy" "$(printf '%s/in/line%04d.sgy' "$work" "$k")"; done
rm -f "$work"/line?.sgy
cat "$work"/in/*.sgy > /dev/null

clean_run() { # array for the seconds, array for the KiB, the cleaner, its options
  local -n _s=$1 _k=$2
  local secs k
  read -r secs k < <(cd "$work/out" && timed "$3" "${@:4}" -j "$jobs" "$work"/in/*.sgy)
  _s+=("$secs")
  _k+=("$k")
  rm -rf "$work"/out/* "$work"/out/.??*
  sync
}
base_run() { # array for the seconds, a shell command line
  local -n _s=$1
  _s+=("$(timed_shell "$2")")
  rm -rf "$work"/out/*
  sync
}
copy="cp --reflink=never '$work'/in/*.sgy '$work/out/'"
load=$(load_now)
cp_s=() scp_s=() dur_s=() ns_s=() bdur_s=() bns_s=() kb=() bkb=()
for ((i = 0; i < runs; i++)); do
  steps=(cp durable nosync scp bdurable bnosync)
  ((i % 2)) && steps=(bnosync bdurable scp nosync durable cp)
  for s in "${steps[@]}"; do
    case $s in
      cp) base_run cp_s "$copy" ;;
      scp) base_run scp_s "$copy; sync '$work'/out/*" ;;
      durable) clean_run dur_s kb "$bin" ;;
      nosync) clean_run ns_s kb "$bin" --no-sync ;;
      bdurable) [ -z "$base" ] || clean_run bdur_s bkb "$base" ;;
      bnosync) [ -z "$base" ] || clean_run bns_s bkb "$base" --no-sync ;;
    esac
  done
done
echo "$files lines of 2-5 MiB ($(du -sm "$work/in" | cut -f1) MiB), -j $jobs, $runs runs; $(nproc) cores; load before $load, after $(load_now)"
echo "  cp                $(echo "${cp_s[@]}")"
echo "  cp+sync           $(echo "${scp_s[@]}")"
echo "  no-sync           $(echo "${ns_s[@]}")"
echo "  durable           $(echo "${dur_s[@]}")"
echo "  durable/cp+sync   $(pair_median dur_s scp_s)"
echo "  no-sync/cp        $(pair_median ns_s cp_s)"
echo "  RSS               $(($(printf '%s\n' "${kb[@]}" | median | cut -d. -f1) / 1024)) MiB"
if [ -n "$base" ]; then
  echo "  baseline no-sync  $(echo "${bns_s[@]}")"
  echo "  baseline durable  $(echo "${bdur_s[@]}")"
  echo "  baseline durable/cp+sync $(pair_median bdur_s scp_s)"
  echo "  baseline no-sync/cp      $(pair_median bns_s cp_s)"
  echo "  durable/baseline  $(pair_median dur_s bdur_s)"
  echo "  no-sync/baseline  $(pair_median ns_s bns_s)"
  echo "  baseline RSS      $(($(printf '%s\n' "${bkb[@]}" | median | cut -d. -f1) / 1024)) MiB"
fi
