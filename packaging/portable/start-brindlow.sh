#!/bin/sh
# Starts Brindlow from this folder. The program keeps its watch list in
# db.mdb beside itself, so the folder works wherever it lies, as long as you
# may write there. A missing db.mdb is made empty; an existing one is kept.
set -eu

fail() {
  printf 'start-brindlow.sh: %s\n' "$*" >&2
  exit 1
}

here=$(dirname -- "$(readlink -f -- "$0")")
program=$here/brindlow
[ -x "$program" ] || fail "the program $program is missing"

"$here/brindlow-make-db" --if-missing "$here/db.mdb" ||
  fail "cannot make the watch list $here/db.mdb"

# The program needs Qt 6, libcurl and SQLite from the system; say
# which packages bring them rather than leave the loader's message alone.
missing=$(ldd "$program" 2>/dev/null | sed -n 's/^[[:space:]]*\([^[:space:]]*\) => not found$/\1/p' || true)
if [ -n "$missing" ]; then
  printf 'start-brindlow.sh: these libraries are missing:\n' >&2
  printf '%s\n' "$missing" | sed 's/^/  /' >&2
  fail "on Debian 12 install them with: sudo apt install libqt6widgets6 qt6-qpa-plugins libcurl4 libsqlite3-0 fonts-wqy-microhei"
fi

# By its absolute path, so the program finds its folder and db.mdb.
exec "$program" "$@"
