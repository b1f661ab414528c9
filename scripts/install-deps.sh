#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The one list of Debian packages Sondrel needs to build, test, benchmark and fuzz.
# Installs whatever is missing, non-interactively; quick when everything is present.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  libgsl-dev
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  xvfb xauth
  python3 python3-segyio python3-numpy
  clang libclang-rt-14-dev clang-format
  time strace
  # exFAT over FUSE: the tests meet a file system without unnamed files there.
  exfat-fuse exfatprogs
  # XFS (reflink=1) and btrfs on loop devices: the tests and benchmarks meet
  # a cleaned copy that shares the input's blocks there.
  xfsprogs btrfs-progs
  librsvg2-bin
  dpkg-dev file fakeroot lintian desktop-file-utils man-db
  gnome-menus mate-menus lxmenu-data libgarcon-common
  # The scale-out test starts its own munged, slurmctld and slurmd with a
  # configuration in a temporary folder; the packages' system services are
  # neither configured nor used.
  slurmctld slurmd slurm-client munge parallel
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
