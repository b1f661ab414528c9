#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cleaner's speed and memory on every kind of input, as one table.
#
# Rows: one generated survey of MiB for each kind of input (sample format
# and byte order, revision 2 formats among them); a line of 4 million short
# traces (the memory a trace costs); a survey of FILES small lines of
# 2 to 5 MiB cleaned with -j 1 and -j 2 (the cost of each file's start and
# finish); and, as root, a line of SHARED_MIB (default 512) MiB with 1 % spike
# traces of 2000 samples on XFS made with reflink=1 and on btrfs, each a
# sparse image on a loop device made here (and undone on exit), where the
# cleaned copy shares the input's blocks. Columns, each the median of the ratios of pairs taken in turn
# (the cleaner and its baseline one after the other, the order swapped
# every run), page cache warm:
#   durable/cp+sync   the default cleaner beside cp --reflink=never, then sync FILE
#   no-sync/cp        --no-sync beside the plain cp
#   durable/floor+s   the default cleaner beside the floor, then sync FILE
#   no-sync/floor     --no-sync beside the floor: the input read twice and
#                     written once (cat, cat, cp), as clean_bench.sh
#   RSS               the cleaner's peak resident memory, median of its runs
#   own blocks        the shared rows: the share of the output's bytes in
#                     extents of its own (not shared, as FIEMAP says: filefrag)
# For the small lines the baseline is cp of all the files (then sync of
# every copy for the durable runs), and the floor columns are left empty.
# For the shared rows the floor columns hold --no-share (a full copy on that
# file system) beside cp+sync and cp.
# The load average is printed with each row.
#
# usage: bench/speed_table.sh [MiB] [runs] [FILES]   (default 1024 MiB, 5 runs, 200 files)
#        SPEED_TABLE_PARTS="formats traces many shared" chooses the parts (default all four);
#        SONDREL_CLEAN_BIN another build's cleaner; TMPDIR a folder with room
#        for twice the largest row.
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-1024}
runs=${2:-5}
files=${3:-200}
parts=${SPEED_TABLE_PARTS:-formats traces many shared}
shared_mib=${SHARED_MIB:-512}
bin=${SONDREL_CLEAN_BIN:-build/bin/sondrel-clean}
[ -x "$bin" ] || { echo "build first: $bin missing" >&2; exit 1; }
bin=$(realpath "$bin")
survey=$(realpath bench/make_survey.py)

work=$(mktemp -d "${TMPDIR:-/tmp}/sondrel-table-XXXXXX")
mounts=() loops=()
undo() {
  local m l
  for m in "${mounts[@]}"; do umount "$m" || umount -l "$m"; done
  for l in "${loops[@]}"; do losetup -d "$l"; done
  rm -rf "$work"
}
trap undo EXIT
mkdir -p "$work/in" "$work/out"
. bench/timing_helpers.sh

table=() # the finished rows
row() {  # label, then the five columns, the load, and (shared rows) the own blocks
  table+=("$(printf '%-34s %15s %11s %15s %13s %9s %10s   %s' "$1" "$2" "$3" "$4" "$5" "$6" "${8:-}" "$7")")
}
ratio() { median < <(pair_ratios "$1" "$2"); }
# One run of the cleaner, in the output folder: its seconds go into the
# array named $1, its peak RSS (KiB) into the one named $2.
clean_run() {
  local -n _into=$1 _kb=$2
  shift 2
  local secs k
  read -r secs k < <(cd "$work/out" && timed "$bin" "$@")
  _into+=("$secs")
  _kb+=("$k")
  rm -rf "$work"/out/* "$work"/out/.??*
  sync
}
# One run of a baseline (a shell command line): its seconds go into the
# array named $1; its copies are removed after.
base_run() {
  local -n _into=$1
  _into+=("$(timed_shell "$2")")
  rm -rf "$work"/out/*
  sync
}

# One row: the survey in $work/in/line.sgy against cp and the floor.
measure_row() {
  local label=$1
  local f="$work/in/line.sgy"
  cat "$f" > /dev/null # warm the page cache
  local load
  load=$(load_now)
  local cp_s=() scp_s=() floor_s=() sfloor_s=() clean_s=() nosync_s=() kb=()
  local floor="cat '$f' > /dev/null; cat '$f' > /dev/null; cp --reflink=never '$f' '$work/out/copy.sgy'"
  local copy="cp --reflink=never '$f' '$work/out/copy.sgy'"
  local i
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      base_run cp_s "$copy"
      base_run floor_s "$floor"
      clean_run nosync_s kb --no-sync "$f"
      base_run scp_s "$copy; sync '$work/out/copy.sgy'"
      base_run sfloor_s "$floor; sync '$work/out/copy.sgy'"
      clean_run clean_s kb "$f"
    else
      clean_run nosync_s kb --no-sync "$f"
      base_run cp_s "$copy"
      base_run floor_s "$floor"
      clean_run clean_s kb "$f"
      base_run scp_s "$copy; sync '$work/out/copy.sgy'"
      base_run sfloor_s "$floor; sync '$work/out/copy.sgy'"
    fi
  done
  echo "$label ($(stat -c %s "$f") bytes; load $load):"
  echo "  cp          $(echo "${cp_s[@]}")"
  echo "  cp+sync     $(echo "${scp_s[@]}")"
  echo "  floor       $(echo "${floor_s[@]}")"
  echo "  floor+sync  $(echo "${sfloor_s[@]}")"
  echo "  no-sync     $(echo "${nosync_s[@]}")"
  echo "  durable     $(echo "${clean_s[@]}")"
  row "$label" "$(ratio clean_s scp_s)" "$(ratio nosync_s cp_s)" "$(ratio clean_s sfloor_s)" \
    "$(ratio nosync_s floor_s)" "$(($(printf '%s\n' "${kb[@]}" | median | cut -d. -f1) / 1024)) MiB" "$load"
}

echo "sondrel-clean speed table: $mib MiB a row, $runs runs, $files small lines; $(nproc) cores;" \
  "load before $(load_now)"

if [[ " $parts " == *" formats "* ]]; then
  # label | make_survey.py options
  kinds=(
    "format 1 IBM, big-endian|--format 1"
    "format 3 int16, big-endian|--format 3"
    "format 5 IEEE, big-endian|--format 5"
    "format 5 IEEE, little-endian|--format 5 --little-endian"
    "format 1 IBM, little-endian|--format 1 --little-endian"
    "format 6 double (rev 2), big-endian|--format 6"
    "format 16 uint8 (rev 2), big-endian|--format 16"
  )
  for kind in "${kinds[@]}"; do
    label=${kind%%|*}
    read -r -a opts <<< "${kind#*|}"
    /usr/bin/python3 "$survey" "$work/in/line.sgy" "$mib" "${opts[@]}"
    measure_row "$label"
    rm -f "$work/in/line.sgy"
  done
fi

if [[ " $parts " == *" traces "* ]]; then
  # 4 million traces of 8 IBM samples (272 bytes a trace, about 1 GiB):
  # the memory that grows with the number of traces.
  /usr/bin/python3 "$survey" "$work/in/line.sgy" 0 8 --traces 4000000
  measure_row "4 million traces of 8 samples"
  rm -f "$work/in/line.sgy"
fi

if [[ " $parts " == *" many "* ]]; then
  # FILES lines of 2, 3, 4 and 5 MiB in turn: the per-file work of a batch.
  # The copies are distinct files (not links), as a survey's lines are.
  mkdir -p "$work/in/many"
  for m in 2 3 4 5; do /usr/bin/python3 "$survey" "$work/in/line$m.sgy" "$m"; done
  for ((k = 0; k < files; k++)); do cp "$work/in/line$((2 + k % 4)).sgy" "$(printf '%s/in/many/line%04d.sgy' "$work" "$k")"; done
  rm -f "$work"/in/line?.sgy
  cat "$work"/in/many/*.sgy > /dev/null
  load=$(load_now)
  cp_s=(); scp_s=(); one_s=(); two_s=(); one_sync_s=(); two_sync_s=(); kb1=(); kb2=()
  copy="cp --reflink=never '$work'/in/many/*.sgy '$work/out/'"
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      base_run cp_s "$copy"
      clean_run one_s kb1 --no-sync -j 1 "$work"/in/many/*.sgy
      clean_run two_s kb2 --no-sync -j 2 "$work"/in/many/*.sgy
      base_run scp_s "$copy; sync '$work'/out/*"
      clean_run one_sync_s kb1 -j 1 "$work"/in/many/*.sgy
      clean_run two_sync_s kb2 -j 2 "$work"/in/many/*.sgy
    else
      clean_run two_s kb2 --no-sync -j 2 "$work"/in/many/*.sgy
      clean_run one_s kb1 --no-sync -j 1 "$work"/in/many/*.sgy
      base_run cp_s "$copy"
      clean_run two_sync_s kb2 -j 2 "$work"/in/many/*.sgy
      clean_run one_sync_s kb1 -j 1 "$work"/in/many/*.sgy
      base_run scp_s "$copy; sync '$work'/out/*"
    fi
  done
  echo "$files lines of 2-5 MiB (load $load):"
  echo "  cp          $(echo "${cp_s[@]}")"
  echo "  cp+sync     $(echo "${scp_s[@]}")"
  echo "  -j 1 no-sync $(echo "${one_s[@]}")"
  echo "  -j 2 no-sync $(echo "${two_s[@]}")"
  echo "  -j 1 durable $(echo "${one_sync_s[@]}")"
  echo "  -j 2 durable $(echo "${two_sync_s[@]}")"
  for j in 1 2; do
    if [ "$j" = 1 ]; then a=one_sync_s b=one_s k=kb1; else a=two_sync_s b=two_s k=kb2; fi
    declare -n kbs=$k
    row "$files lines of 2-5 MiB, -j $j" "$(ratio $a scp_s)" "$(ratio $b cp_s)" "" "" \
      "$(($(printf '%s\n' "${kbs[@]}" | median | cut -d. -f1) / 1024)) MiB" "$load"
    unset -n kbs
  done
fi

if [[ " $parts " == *" shared "* ]]; then
  # The same line on XFS (reflink=1) and on btrfs: the cleaner beside
  # cp --reflink=never of the same bytes on the same file system, and
  # --no-share beside them both.
  why=""
  [ "$(id -u)" = 0 ] || why="needs root (loop devices, mount)"
  for tool in mkfs.xfs mkfs.btrfs losetup filefrag; do
    [ -n "$why" ] || command -v "$tool" > /dev/null || why="$tool is missing (scripts/install-deps.sh)"
  done
  if [ -n "$why" ]; then
    echo "shared rows skipped: $why"
  else
    for fs in xfs btrfs; do
      img="$work/$fs.img" mnt="$work/$fs"
      mkdir -p "$mnt"
      truncate -s $((shared_mib * 3 + 400))M "$img"
      if [ "$fs" = xfs ]; then mkfs.xfs -q -m reflink=1 "$img"; else mkfs.btrfs -q "$img" > /dev/null; fi
      loop=$(losetup -f --show "$img")
      loops+=("$loop")
      mount "$loop" "$mnt"
      mounts+=("$mnt")
      mkdir -p "$mnt/out"
      f="$mnt/line.sgy"
      /usr/bin/python3 "$survey" "$f" "$shared_mib" 2000 --spike-every 100
      sync -f "$f"
      cat "$f" > /dev/null
      load=$(load_now)
      cp_s=() scp_s=() clean_s=() nosync_s=() full_s=() nsfull_s=() kb=() own=()
      copy="cp --reflink=never '$f' '$mnt/out/copy.sgy'"
      one() { # a shell command line, its seconds into the array named $1, then the copy removed
        local -n _into=$1
        _into+=("$(timed_shell "$2")")
        rm -f "$mnt"/out/*
        sync -f "$mnt"
      }
      cleaner() { # the cleaner's seconds and RSS into the arrays named $1 and kb
        local -n _s=$1
        shift
        local secs k
        read -r secs k < <(cd "$mnt/out" && timed "$bin" "$@" "$f")
        _s+=("$secs")
        kb+=("$k")
      }
      for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then
          one scp_s "$copy; sync '$mnt/out/copy.sgy'"
          cleaner clean_s
          own+=("$(filefrag -v "$mnt/out/line_cln.sgy" | awk '$1 ~ /^[0-9]+:$/ && $0 !~ /shared/ {n += $6} END {print n + 0}')")
          rm -f "$mnt"/out/* "$mnt"/out/.*.sondrel
          sync -f "$mnt"
          one cp_s "$copy"
          cleaner nosync_s --no-sync
          rm -f "$mnt"/out/* "$mnt"/out/.*.sondrel
          sync -f "$mnt"
        else
          cleaner nosync_s --no-sync
          rm -f "$mnt"/out/* "$mnt"/out/.*.sondrel
          sync -f "$mnt"
          one cp_s "$copy"
          cleaner clean_s
          own+=("$(filefrag -v "$mnt/out/line_cln.sgy" | awk '$1 ~ /^[0-9]+:$/ && $0 !~ /shared/ {n += $6} END {print n + 0}')")
          rm -f "$mnt"/out/* "$mnt"/out/.*.sondrel
          sync -f "$mnt"
          one scp_s "$copy; sync '$mnt/out/copy.sgy'"
        fi
        cleaner full_s --no-share
        rm -f "$mnt"/out/* "$mnt"/out/.*.sondrel
        sync -f "$mnt"
        cleaner nsfull_s --no-share --no-sync
        rm -f "$mnt"/out/* "$mnt"/out/.*.sondrel
        sync -f "$mnt"
      done
      size=$(stat -c %s "$f")
      blocks=$(stat -f -c %S "$f")
      pct=$(printf '%s\n' "${own[@]}" | median | awk -v b="$blocks" -v s="$size" '{printf "%.1f %%", 100 * $1 * b / s}')
      label="$shared_mib MiB, 1 % spikes, $([ "$fs" = xfs ] && echo "XFS reflink" || echo btrfs)"
      echo "$label ($size bytes; load $load):"
      echo "  cp                 $(echo "${cp_s[@]}")"
      echo "  cp+sync            $(echo "${scp_s[@]}")"
      echo "  no-sync            $(echo "${nosync_s[@]}")"
      echo "  durable            $(echo "${clean_s[@]}")"
      echo "  --no-share         $(echo "${full_s[@]}")"
      echo "  --no-share no-sync $(echo "${nsfull_s[@]}")"
      echo "  own blocks         $(echo "${own[@]}") of $((size / blocks))"
      row "$label" "$(ratio clean_s scp_s)" "$(ratio nosync_s cp_s)" "$(ratio full_s scp_s)" "$(ratio nsfull_s cp_s)" \
        "$(($(printf '%s\n' "${kb[@]}" | median | cut -d. -f1) / 1024)) MiB" "$load" "$pct"
      rm -f "$f"
    done
  fi
fi

echo
echo "load after $(load_now); medians of $runs paired ratios"
printf '%-34s %15s %11s %15s %13s %9s %10s   %s\n' "input" "durable/cp+sync" "no-sync/cp" "durable/floor+s" "no-sync/floor" \
  "RSS" "own blocks" "load (1, 5, 15 min)"
printf '%s\n' "${table[@]}"
