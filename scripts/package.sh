#!/usr/bin/env bash
# Builds the release program and packs it twice: a Debian package (install it
# with `sudo apt install ./brindlow_*.deb`) and a portable .tar.gz folder (the
# program with its own db.mdb, run in place). Prints where the two files are.
#
# BRINDLOW_BUILD_DIR (default build/release) chooses another build folder; the
# packages land in its packages/ folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRINDLOW_BUILD_DIR:-build/release}
out="$build/packages"

./scripts/install-deps.sh
cmake --preset release -B "$build" -DBRINDLOW_BUILD_TESTS=OFF -DBRINDLOW_BUILD_BENCH=OFF
cmake --build "$build"

rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"

debs=("$out"/*.deb)
archives=("$out"/*.tar.gz)
echo
echo "Debian package:  $(realpath "${debs[0]}")"
echo "Portable folder: $(realpath "${archives[0]}")"
