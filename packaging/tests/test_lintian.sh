#!/usr/bin/env bash
# lintian on the .deb that test_deb.sh made: no error and no warning. The
# informational tags left (see README, "Installing") are shown, not failed.
# Exits 77 (skipped) where lintian is not installed.
#
#   test_lintian.sh DEB_FOLDER
set -uo pipefail
folder=$1

command -v lintian >/dev/null || { echo "lintian is not installed; skipped"; exit 77; }
debs=("$folder"/*.deb)
[[ -f ${debs[0]} ]] || { echo "no .deb in $folder" >&2; exit 1; }
# As root lintian says on stderr that it would rather not run as root.
if ! lintian --info --fail-on error,warning "${debs[@]}" 2> >(grep -v 'root privileges' >&2); then
  echo "FAIL: lintian reports errors or warnings" >&2
  exit 1
fi
echo "lintian: no errors, no warnings"
