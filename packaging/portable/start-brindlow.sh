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
make_db=$here/brindlow-make-db
[ -x "$program" ] || fail "the program $program is missing"
[ -x "$make_db" ] || fail "$make_db is missing"

# Qt aborts without a display, with words that do not help. A platform asked
# for by name (QT_QPA_PLATFORM, -platform) is left to the program.
asks_for_platform() {
  for argument in "$@"; do
    case $argument in -platform | --platform) return 0 ;; esac
  done
  return 1
}
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
  [ -z "${WAYLAND_SOCKET:-}" ] && [ ! -e "${XDG_RUNTIME_DIR:-/nonexistent}/wayland-0" ] &&
  ! asks_for_platform "$@"; then
  fail "Brindlow needs a graphical session (X11 or Wayland) and found none; start it from your desktop, or on a virtual display with: xvfb-run -a $0"
fi

# Both programs need Qt 6, libcurl and SQLite from the system. Check both
# before running either, and say which Debian packages bring what is missing
# rather than leave the loader's message alone.
missing=$(for binary in "$make_db" "$program"; do
  ldd "$binary" 2>/dev/null || true
done | sed -n 's/^[[:space:]]*\([^[:space:]]*\) => not found$/\1/p' | LC_ALL=C sort -u)
if [ -n "$missing" ]; then
  packages=
  for library in $missing; do
    case $library in
      libQt6Core.so.*) package=libqt6core6 ;;
      libQt6Gui.so.*) package=libqt6gui6 ;;
      libQt6Widgets.so.*) package=libqt6widgets6 ;;
      libQt6DBus.so.*) package=libqt6dbus6 ;;
      libcurl.so.4) package=libcurl4 ;;
      libsqlite3.so.0) package=libsqlite3-0 ;;
      libGLX.so.0) package=libglx0 ;;
      libOpenGL.so.0) package=libopengl0 ;;
      libstdc++.so.6) package=libstdc++6 ;;
      libgcc_s.so.1) package=libgcc-s1 ;;
      *) package= ;;
    esac
    if [ -n "$package" ]; then
      printf 'start-brindlow.sh: %s is missing (Debian package %s)\n' "$library" "$package" >&2
      case " $packages " in *" $package "*) ;; *) packages="$packages $package" ;; esac
    else
      printf 'start-brindlow.sh: %s is missing (find its package with: apt-file search %s)\n' \
        "$library" "$library" >&2
    fi
  done
  [ -z "$packages" ] || fail "install what is missing with: sudo apt install$packages"
  fail "install the libraries above and start Brindlow again"
fi

"$make_db" --if-missing "$here/db.mdb" ||
  fail "cannot make the watch list $here/db.mdb"

# By its absolute path, so the program finds its folder and db.mdb.
exec "$program" "$@"
