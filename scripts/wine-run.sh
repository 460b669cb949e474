#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: CMake's emulator for
# the build's own steps and for the tests. The mingw runtime and, when
# BRINDLOW_QT_BIN names it, Qt's DLLs are found through WINEPATH.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/brindlow-wine-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs when a prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
dirs=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
[[ -n ${BRINDLOW_QT_BIN:-} ]] && dirs=("$BRINDLOW_QT_BIN" "${dirs[@]}")
winepath=
for d in "${dirs[@]}"; do winepath+="Z:${d//\//\\};"; done
export WINEPATH="$winepath${WINEPATH:-}"
exec wine "$@"
