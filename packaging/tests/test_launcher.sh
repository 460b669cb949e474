#!/usr/bin/env bash
# The installed launcher and the portable folder's launcher, run against a
# fake program that records how it was started, in scratch homes and
# installation trees whose paths hold spaces.
#
#   test_launcher.sh LAUNCHER PROGRAM_FROM_BINDIR PORTABLE_LAUNCHER MAKE_DB SCRATCH
set -uo pipefail
launcher=$1 program_from_bindir=$2 portable_launcher=$3 make_db=$4 scratch=$5

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {  # what, got, wanted
  [[ "$2" == "$3" ]] || fail "$1: got '$2', wanted '$3'"
}

rm -rf "$scratch"
root="$scratch/with space"
mkdir -p "$root"
log_dir="$scratch/logs"
mkdir -p "$log_dir"
export BRINDLOW_FAKE_LOG="$log_dir/started"

# Writes a fake program that records its argv[0] and arguments.
make_fake_program() {
  mkdir -p "$(dirname "$1")"
  cat >"$1" <<'FAKE'
#!/bin/sh
printf '%s\n' "$0" "$@" >"$BRINDLOW_FAKE_LOG"
FAKE
  chmod +x "$1"
}

# An installation tree: the launcher and brindlow-make-db in bin/, the fake
# program where the launcher looks for it.
make_install_tree() {  # prefix [make-db replacement]
  mkdir -p "$1/bin"
  cp "$launcher" "$1/bin/brindlow"
  if [[ -n "${2:-}" ]]; then cp "$2" "$1/bin/brindlow-make-db"; else cp "$make_db" "$1/bin/"; fi
  make_fake_program "$1/bin/$program_from_bindir"
}

runtime="$scratch/runtime"
mkdir -p "$runtime"

prefix="$root/usr local"
make_install_tree "$prefix"
program=$(readlink -f "$prefix/bin/$program_from_bindir")
home="$root/home dir"
mkdir -p "$home"

# Runs the launcher with HOME and (when given) XDG_DATA_HOME, from an
# unrelated working directory. Output in $out, status in $status.
start() {  # launcher home xdg_data_home [arguments...]
  local script=$1 h=$2 xdg=$3
  shift 3
  rm -f "$BRINDLOW_FAKE_LOG"
  # An X11 session; the no-display cases below take the display away.
  local env_args=(-u XDG_DATA_HOME -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM)
  if [[ -n "$h" ]]; then env_args+=("HOME=$h"); else env_args+=(-u HOME); fi
  [[ -n "$xdg" ]] && env_args+=("XDG_DATA_HOME=$xdg")
  env_args+=(DISPLAY=:0 "XDG_RUNTIME_DIR=$runtime")
  status=0
  out=$(cd "$scratch" && env "${env_args[@]}" "$script" "$@" 2>&1) || status=$?
}
started_as() { sed -n 1p "$BRINDLOW_FAKE_LOG" 2>/dev/null; }
started_args() { sed -n '2,$p' "$BRINDLOW_FAKE_LOG" 2>/dev/null | paste -sd '|'; }
rows() { sqlite3 "$1" 'SELECT count(*) FROM "股票";' 2>&1; }
tree() { (cd "$scratch" && find . -path ./logs -prune -o -print | LC_ALL=C sort); }

# --- First start: folder, link and a fresh db.mdb; nothing else written.
before=$(tree)
start "$prefix/bin/brindlow" "$home" "" "one arg" two
folder="$home/.local/share/brindlow"
expect_eq "first start status ($out)" "$status" 0
[[ -L "$folder/brindlow" ]] || fail "first start: no link $folder/brindlow"
expect_eq "link target" "$(readlink -f "$folder/brindlow")" "$program"
expect_eq "fresh db.mdb rows" "$(rows "$folder/db.mdb")" 0
expect_eq "argv[0] is the link's absolute path" "$(started_as)" "$folder/brindlow"
expect_eq "arguments passed on" "$(started_args)" "one arg|two"
new=$(comm -13 <(printf '%s\n' "$before") <(tree) | paste -sd '|')
expect_eq "files made by the first start" "$new" \
  "./with space/home dir/.local|./with space/home dir/.local/share|./with space/home dir/.local/share/brindlow|./with space/home dir/.local/share/brindlow/brindlow|./with space/home dir/.local/share/brindlow/db.mdb"

# --- Second start keeps a db.mdb the user changed, and the link.
sqlite3 "$folder/db.mdb" "INSERT INTO \"股票\" (\"股票代码\") VALUES ('601288');"
sum=$(cksum <"$folder/db.mdb")
start "$prefix/bin/brindlow" "$home" ""
expect_eq "second start status ($out)" "$status" 0
expect_eq "changed db.mdb kept" "$(cksum <"$folder/db.mdb")" "$sum"
expect_eq "second start argv[0]" "$(started_as)" "$folder/brindlow"

# --- A missing db.mdb is made again; any existing file is never touched.
rm "$folder/db.mdb"
start "$prefix/bin/brindlow" "$home" ""
expect_eq "db.mdb made again" "$(rows "$folder/db.mdb")" 0
printf 'not a database' >"$folder/db.mdb"
start "$prefix/bin/brindlow" "$home" ""
expect_eq "a db.mdb that is no database is left alone ($out)" "$(cat "$folder/db.mdb")" "not a database"
rm "$folder/db.mdb"

# --- The link: a missing, broken or stale one is made anew; anything else in
# its place stops the launcher before the program starts.
for old in missing /nowhere/brindlow "$root/elsewhere"; do
  rm -f "$folder/brindlow"
  [[ $old == missing ]] || ln -s "$old" "$folder/brindlow"
  start "$prefix/bin/brindlow" "$home" ""
  expect_eq "link was $old: status ($out)" "$status" 0
  expect_eq "link was $old: target" "$(readlink -f "$folder/brindlow")" "$program"
  expect_eq "link was $old: argv[0]" "$(started_as)" "$folder/brindlow"
done
rm "$folder/brindlow"
echo "my notes" >"$folder/brindlow"
start "$prefix/bin/brindlow" "$home" ""
[[ $status -ne 0 && $out == *"$folder/brindlow is in the way"* ]] ||
  fail "a file in place of the link: status $status, '$out'"
expect_eq "a file in place of the link is kept" "$(cat "$folder/brindlow")" "my notes"
expect_eq "program not started past a file in place of the link" "$(started_as)" ""
rm "$folder/brindlow"

# --- XDG_DATA_HOME: an absolute one is used, spaces and all; a relative one
# is ignored.
xdg="$root/data home/x y"
start "$prefix/bin/brindlow" "$home" "$xdg"
expect_eq "XDG_DATA_HOME status ($out)" "$status" 0
expect_eq "XDG_DATA_HOME argv[0]" "$(started_as)" "$xdg/brindlow/brindlow"
expect_eq "XDG_DATA_HOME db.mdb" "$(rows "$xdg/brindlow/db.mdb")" 0
start "$prefix/bin/brindlow" "$home" "relative/data"
expect_eq "relative XDG_DATA_HOME ignored" "$(started_as)" "$folder/brindlow"
[[ ! -e "$scratch/relative" ]] || fail "relative XDG_DATA_HOME: made $scratch/relative"

# --- Started through a link on the PATH elsewhere, it still finds its tree.
mkdir -p "$root/links"
ln -s "$prefix/bin/brindlow" "$root/links/brindlow"
start "$root/links/brindlow" "$home" ""
expect_eq "through a link: status ($out)" "$status" 0
expect_eq "through a link: target" "$(readlink -f "$folder/brindlow")" "$program"

# --- Failures say what went wrong and start nothing.
broken="$root/broken prefix"
cat >"$scratch/failing-make-db" <<'FAKE'
#!/bin/sh
echo "brindlow-make-db: cannot create $2" >&2
exit 1
FAKE
chmod +x "$scratch/failing-make-db"
make_install_tree "$broken" "$scratch/failing-make-db"
start "$broken/bin/brindlow" "$root/other home" ""
[[ $status -ne 0 && $out == *"brindlow: cannot make your watch list $root/other home/.local/share/brindlow/db.mdb"* ]] ||
  fail "failing brindlow-make-db: status $status, '$out'"
expect_eq "program not started without db.mdb" "$(started_as)" ""

start "$prefix/bin/brindlow" "" ""
[[ $status -ne 0 && $out == *"HOME is not set"* ]] || fail "no HOME: status $status, '$out'"
expect_eq "program not started without HOME" "$(started_as)" ""

rm "$broken/bin/$program_from_bindir"
start "$broken/bin/brindlow" "$home" ""
[[ $status -ne 0 && $out == *"is missing; reinstall Brindlow"* ]] ||
  fail "missing program: status $status, '$out'"

# --- Without a display: one line saying what is needed and how to start it on
# a virtual display, status 1, nothing written, nothing started. A platform
# asked for by name is the program's to check.
no_display() {  # launcher [VAR=value...] -- [arguments...]
  local script=$1 assignments=()
  shift
  while [[ $1 != -- ]]; do assignments+=("$1"); shift; done
  shift
  rm -f "$BRINDLOW_FAKE_LOG"
  status=0
  out=$(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
    -u XDG_DATA_HOME "HOME=$root/display home" "XDG_RUNTIME_DIR=$runtime" "${assignments[@]}" \
    "$script" "$@" 2>&1) || status=$?
}
no_display "$prefix/bin/brindlow" --
expect_eq "no display: status" "$status" 1
expect_eq "no display: message" "$out" \
  "brindlow: needs a graphical session (X11 or Wayland) and found none; start it from your desktop, or on a virtual display with: xvfb-run -a brindlow"
expect_eq "no display: program started" "$(started_as)" ""
[[ ! -e "$root/display home" ]] || fail "no display: the launcher wrote into the home folder"
no_display "$prefix/bin/brindlow" QT_QPA_PLATFORM=offscreen --
expect_eq "no display, offscreen asked for: status ($out)" "$status" 0
expect_eq "no display, offscreen asked for: started" "$(started_as)" "$root/display home/.local/share/brindlow/brindlow"
no_display "$prefix/bin/brindlow" -- -platform offscreen
expect_eq "no display, -platform offscreen: status ($out)" "$status" 0
no_display "$prefix/bin/brindlow" WAYLAND_DISPLAY=wayland-1 --
expect_eq "a Wayland display: status ($out)" "$status" 0

# --- The portable folder's launcher: runs the program in its own folder and
# makes db.mdb only when there is none.
portable="$root/portable folder"
mkdir -p "$portable"
cp "$portable_launcher" "$make_db" "$portable/"
make_fake_program "$portable/brindlow"
start "$portable/start-brindlow.sh" "$home" "" arg
expect_eq "portable status ($out)" "$status" 0
expect_eq "portable argv[0]" "$(started_as)" "$portable/brindlow"
expect_eq "portable arguments" "$(started_args)" "arg"
expect_eq "portable db.mdb made" "$(rows "$portable/db.mdb")" 0
printf 'kept' >"$portable/db.mdb"
start "$portable/start-brindlow.sh" "$home" ""
expect_eq "portable db.mdb kept" "$(cat "$portable/db.mdb")" "kept"
cp "$scratch/failing-make-db" "$portable/brindlow-make-db"
rm "$portable/db.mdb"
start "$portable/start-brindlow.sh" "$home" ""
[[ $status -ne 0 && $out == *"cannot make the watch list $portable/db.mdb"* ]] ||
  fail "portable, failing brindlow-make-db: status $status, '$out'"
expect_eq "portable program not started without db.mdb" "$(started_as)" ""

# Without a display, as the installed launcher.
rm -f "$portable/db.mdb"
no_display "$portable/start-brindlow.sh" --
[[ $status -eq 1 && $out == "start-brindlow.sh: "*"needs a graphical session"*"xvfb-run -a $portable/start-brindlow.sh" ]] ||
  fail "portable, no display: status $status, '$out'"
[[ ! -e "$portable/db.mdb" ]] || fail "portable, no display: db.mdb made"

# Libraries: both programs are checked before either runs, and each missing
# library is named with the Debian package that brings it. A stand-in ldd
# reports what the loader would miss.
cp "$make_db" "$portable/brindlow-make-db"
mkdir -p "$scratch/bin"
cat >"$scratch/bin/ldd" <<'FAKE'
#!/bin/sh
case $1 in
  */brindlow-make-db) printf '\tlibsqlite3.so.0 => not found\n\tlibc.so.6 => /lib/libc.so.6 (0x1)\n' ;;
  */brindlow) printf '\tlibQt6Widgets.so.6 => not found\n\tlibsqlite3.so.0 => not found\n\tlibunheard.so.3 => not found\n' ;;
esac
FAKE
chmod +x "$scratch/bin/ldd"
no_display "$portable/start-brindlow.sh" DISPLAY=:0 "PATH=$scratch/bin:$PATH" --
expect_eq "portable, missing libraries: status" "$status" 1
expect_eq "portable, missing libraries: message" "$out" "start-brindlow.sh: libQt6Widgets.so.6 is missing (Debian package libqt6widgets6)
start-brindlow.sh: libsqlite3.so.0 is missing (Debian package libsqlite3-0)
start-brindlow.sh: libunheard.so.3 is missing (find its package with: apt-file search libunheard.so.3)
start-brindlow.sh: install what is missing with: sudo apt install libqt6widgets6 libsqlite3-0"
expect_eq "portable, missing libraries: program started" "$(started_as)" ""
[[ ! -e "$portable/db.mdb" ]] || fail "portable, missing libraries: brindlow-make-db ran"
# With the real ldd the real brindlow-make-db lacks nothing.
no_display "$portable/start-brindlow.sh" DISPLAY=:0 --
expect_eq "portable, real ldd: status ($out)" "$status" 0
expect_eq "portable, real ldd: db.mdb made" "$(rows "$portable/db.mdb")" 0

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all launcher checks passed"
