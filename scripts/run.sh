#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts Sondrel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
if [ -x build/bin/sondrel ]; then
  exec build/bin/sondrel
elif [ -x build/bin/sondrel-clean ]; then
  exec build/bin/sondrel-clean --help
else
  echo "Sondrel: the SEG-Y library is built; the cleaner and its window come next."
fi
