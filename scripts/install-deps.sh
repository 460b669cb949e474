#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Brindlow
# need. Does nothing when all of them are already there. Works as root or
# through sudo.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-qpa-plugins libqt6test6 qt6-translations-l10n
  libcurl4-openssl-dev libsqlite3-dev sqlite3 libgif-dev
  ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei
  xvfb xauth xdotool dbus-daemon
  dpkg-dev file desktop-file-utils appstream shellcheck
  clang-format clang-tidy
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
# scripts/windows.sh: the cross compiler, Wine, the tools that build the
# Windows libraries from Debian's sources, and the installer's maker.
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
             wine wine64 qt6-base-dev-tools googletest tcl perl make nsis zip unzip
             x11-apps netpbm)
fi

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
