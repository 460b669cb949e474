#!/usr/bin/env bash
# Installs what is needed, builds with the sanitizers (preset "ci"), runs the
# static checks (scripts/check.sh) and every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci
CHECK_BUILD_DIR=build/ci ./scripts/check.sh
ctest --preset ci -j2 "$@"
