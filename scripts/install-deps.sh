#!/usr/bin/env bash
# Installs the Debian packages that Brindlow needs. Does nothing when all of
# them are already there. Works as root or through sudo.
#
#   install-deps.sh            everything: build, run, package, test, check
#   install-deps.sh --package  only what building the program and packing it need
#   install-deps.sh --fuzz     everything, and clang for the fuzzers
set -euo pipefail

# Building the program, brindlow-make-db and market-sim.
build=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6test6 libcurl4-openssl-dev libsqlite3-dev libgif-dev
  mdbtools-dev
)
# What the program loads at run time.
run=(
  qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei ca-certificates
)
# Packing the .deb (dpkg-shlibdeps, file) and the portable folder.
package=(
  dpkg-dev file
)
# The tests, the benchmarks and the static checks.
test=(
  git sqlite3 mdbtools
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool dbus-daemon
  desktop-file-utils appstream lintian man-db shellcheck
  clang-format clang-tidy
)
fuzz=(
  clang libclang-rt-14-dev
)
# scripts/windows.sh: the cross compiler, Wine, the tools that build the
# Windows libraries from Debian's sources, and the installer's maker.
windows=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 qt6-base-dev-tools googletest tcl perl make nsis zip unzip
  x11-apps netpbm procps
)

case "${1:-}" in
  "") packages=("${build[@]}" "${run[@]}" "${package[@]}" "${test[@]}") ;;
  --package) packages=("${build[@]}" "${package[@]}") ;;
  --fuzz) packages=("${build[@]}" "${run[@]}" "${package[@]}" "${test[@]}" "${fuzz[@]}") ;;
  --windows) packages=("${build[@]}" "${run[@]}" "${package[@]}" "${test[@]}" "${windows[@]}") ;;
  *)
    echo "usage: install-deps.sh [--package | --fuzz | --windows]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install packages." >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
