#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each of them in turn, one
# process at a time, for a bounded time on its corpus.
#
#   scripts/fuzz.sh [--ci] [--time SECONDS] [TARGET...]
#
# TARGET is read, clean or encodings (default: all three). Without --ci each
# target runs for --time seconds (default 600) in build-fuzz, keeping what it
# finds in build-fuzz/corpus/TARGET for the next run. --ci is the short check
# of the test script: a fresh build-fuzz-ci and 20 seconds per target.
# Crashes, leaks, timeouts and sanitizer reports are saved under
# BUILD/artifacts and make the script fail.
#
# fuzz/corpus holds inputs of earlier campaigns, merged (-merge=1) to the ones
# that add coverage, only files of a few KiB: they start every run, the short
# one included, deep in the code.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=0
seconds=600
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) ci=1; seconds=20; shift ;;
    --time) seconds="$2"; shift 2 ;;
    read|clean|encodings) targets+=("$1"); shift ;;
    *) echo "usage: scripts/fuzz.sh [--ci] [--time SECONDS] [read|clean|encodings ...]" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(read clean encodings)

build=build-fuzz
[ "$ci" = 1 ] && build=build-fuzz-ci

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDREL_FUZZ=ON \
  -DSONDREL_BUILD_GUI=OFF -DSONDREL_BUILD_TESTS=OFF -DSONDREL_BUILD_BENCH=OFF > "$build/configure.log" \
  || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

# Seeds: small valid files of every format and byte order, made afresh.
python3 fuzz/make_seeds.py "$build/seeds"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1

status=0
mkdir -p "$build/artifacts" "$build/logs"
for t in "${targets[@]}"; do
  kind=segy
  [ "$t" = encodings ] && kind=encodings
  # The generated seeds, and the inputs kept from earlier campaigns (small
  # ones, minimised; the SEG-Y ones serve read and clean alike).
  seeds=("$build/seeds/$kind")
  [ -d "fuzz/corpus/$kind" ] && seeds+=("fuzz/corpus/$kind")
  work="$build/corpus/$t"
  mkdir -p "$work"
  log="$build/logs/$t.log"
  echo "fuzz_$t: ${seconds}s" >&2
  # -max_len keeps inputs small; -timeout catches a single input that stalls
  # (a header that claims 65535 samples must not).
  if "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$work" "${seeds[@]}" > "$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$log" >&2 || true
  else
    status=1
    echo "fuzz_$t FAILED; log $log, input in $build/artifacts:" >&2
    grep -E 'ERROR|runtime error|fuzz check failed|SUMMARY|Test unit written' "$log" | head -20 >&2 || true
  fi
done
exit $status
