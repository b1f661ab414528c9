#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the formatting, builds, and runs every
# test: once as a normal optimised build (warnings as errors), whose Debian
# package is then made and checked, once with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)

# Every C++ file as .clang-format writes it.
scripts/check-format.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSONDREL_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The Debian package of the build just tested, checked as a user gets it.
scripts/package.sh > build/package.log || { cat build/package.log >&2; exit 1; }
/usr/bin/python3 tests/package/check_package.py build/sondrel_*.deb

if [ "${SONDREL_SKIP_SANITIZE:-0}" != "1" ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDREL_WERROR=ON \
        -DSONDREL_SANITIZE=ON -DSONDREL_BUILD_BENCH=OFF
  cmake --build build-sanitize -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:hard_rss_limit_mb=4000 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
fi

# Each fuzz target for a short, bounded time on its corpus.
if [ "${SONDREL_SKIP_FUZZ:-0}" != "1" ] && [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh --ci
fi
