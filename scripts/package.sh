#!/usr/bin/env bash
# Builds the program and brindlow-make-db (nothing else: no tests, no
# market-sim) with Debian's optimisation and hardening flags, and packs them
# twice: a Debian package (install it with `sudo apt install ./brindlow_*.deb`)
# and a portable .tar.gz folder (the program with its own db.mdb, run in
# place). Prints where the two files are.
#
# BRINDLOW_BUILD_DIR (default build/package) chooses another build folder; the
# packages land in its packages/ folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRINDLOW_BUILD_DIR:-build/package}
out="$build/packages"

./scripts/install-deps.sh --package

# The flags a Debian package build uses (dpkg-buildflags), with every
# hardening feature, and without -g: no debug package is made, and debug
# information only slows the build down.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags=${cxxflags//-g /}
# The packages hold what the target brindlow_packaged builds, so installing
# must not build everything first. Programs are stripped as dh_strip does.
cmake --preset release -B "$build" -DBRINDLOW_BUILD_TESTS=OFF -DBRINDLOW_BUILD_BENCH=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_STRIP="$PWD/packaging/debian/strip.sh"
cmake --build "$build" --target brindlow_packaged

rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"

debs=("$out"/*.deb)
archives=("$out"/*.tar.gz)
echo
echo "Debian package:  $(realpath "${debs[0]}")"
echo "Portable folder: $(realpath "${archives[0]}")"
