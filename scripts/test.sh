#!/usr/bin/env bash
# Installs what is needed, builds with the sanitizers (preset "ci"), runs the
# static checks (scripts/check.sh) and every test; then the Windows program
# (scripts/windows.sh --package): cross-built, its tests under Wine, its zip
# and installer started under Wine. BRINDLOW_WINDOWS=0 leaves Windows out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci
CHECK_BUILD_DIR=build/ci ./scripts/check.sh
ctest --preset ci -j2 "$@"
if [[ ${BRINDLOW_WINDOWS:-1} != 0 ]]; then
  ./scripts/windows.sh --package
fi
