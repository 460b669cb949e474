#!/usr/bin/env bash
# Installs what is needed, builds the release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/release/src/app/brindlow
# Said before the build rather than after it (the program says the same).
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]]; then
  echo "run.sh: Brindlow needs a graphical session (X11 or Wayland) and found none; start it on a virtual display with: xvfb-run -a $0" >&2
  exit 1
fi
./scripts/install-deps.sh
cmake --preset release -DBRINDLOW_BUILD_TESTS=OFF -DBRINDLOW_BUILD_BENCH=OFF
cmake --build --preset release --target brindlow
exec "$program" "$@"
