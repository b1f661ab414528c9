#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Sondrel in Release in build/ (the build the tests use, so a tested
# tree is only packed, not rebuilt) and makes its Debian package with CPack:
# build/sondrel_<version>_<arch>.deb. Install it with
#   apt install ./build/sondrel_*.deb
#
# SONDREL_MAINTAINER="Name <address>" names the package's maintainer (its
# Maintainer field, the copyright file's Upstream-Contact and the changelog's
# signature); unset, the project's default in packaging/CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [ -n "${SONDREL_MAINTAINER:-}" ]; then
  maintainer=("-DSONDREL_MAINTAINER=$SONDREL_MAINTAINER")
else
  maintainer=(-USONDREL_MAINTAINER) # back to the default, whatever an earlier run set
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${maintainer[@]}" > /dev/null
cmake --build build -j"$(nproc)"
# Only the package of this version is left to be found.
rm -f build/sondrel_*.deb
(cd build && cpack -G DEB > cpack.log) || { cat build/cpack.log >&2; exit 1; }
ls build/sondrel_*.deb
