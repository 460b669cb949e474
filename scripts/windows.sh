#!/usr/bin/env bash
# Builds Brindlow for 64-bit Windows on Debian and runs its tests under Wine.
#
#   scripts/windows.sh             toolchain, libraries, program, tests under Wine
#   scripts/windows.sh --package   the same, then the portable zip and the
#                                  installer, each started under Wine
#   scripts/windows.sh --no-tests  build only
#
# The compiler is Debian's mingw-w64 (posix threads). The Windows libraries
# are built from Debian's own source packages (Qt's qtbase reduced to what the
# program links, libcurl with Schannel, SQLite's amalgamation, giflib) and
# GoogleTest from /usr/src/googletest, once, into BRINDLOW_WINDOWS_CACHE
# (default build/windows-cache); a later run reuses them. The tests run
# under Wine with Qt's Windows platform plugin on a private Xvfb, as a user
# other than root (root ignores read-only files).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${BRINDLOW_WINDOWS_CACHE:-$root/build/windows-cache}
build=${BRINDLOW_WINDOWS_BUILD:-$root/build/windows}
triple=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
prefix=$cache/prefix  # curl, SQLite, giflib, GoogleTest
qt=$cache/qt
test_user=${BRINDLOW_WINE_USER:-brindlow-wine}
# The third-party builds are long: they yield to other work on the machine.
slow=(nice -n 10)

package=0
tests=1
for arg in "$@"; do
  case $arg in
    --package) package=1 ;;
    --no-tests) tests=0 ;;
    *) echo "usage: $0 [--package] [--no-tests]" >&2; exit 2 ;;
  esac
done

say() { printf '== %s: %s\n' "$(date +%T)" "$*"; }

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# --- Sources ----------------------------------------------------------------

# apt-get source through a configuration of our own: deb-src entries for the
# mirrors the system already uses, with lists and caches in the cache folder,
# so the system's sources stay as they are.
apt_private() {
  local dir=$cache/apt
  if [[ ! -f $dir/sources.list ]]; then
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    {
      for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
      done
      for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        awk '
          function flush(   n, m, i, j, u, s) {
            if (types ~ /(^| )deb( |$)/ && uris != "") {
              n = split(uris, u, " "); m = split(suites, s, " ")
              for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
                printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), u[i], s[j], comps
            }
            types = uris = suites = comps = signed = ""
          }
          /^[[:space:]]*#/ { next }
          /^[[:space:]]*$/ { flush(); next }
          {
            key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
            if (key == "types") types = $0
            else if (key == "uris") uris = $0
            else if (key == "suites") suites = $0
            else if (key == "components") comps = $0
            else if (key == "signed-by") signed = $0
          }
          END { flush() }' "$f"
      done
    } > "$dir/sources.list.new"
    mv "$dir/sources.list.new" "$dir/sources.list"
  fi
  apt-get -q -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" \
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User="$(id -un)" "$@"
}

fetch_sources() {
  local src=$cache/src
  mkdir -p "$src"
  if ! ls "$src"/qt6-base_*.dsc "$src"/curl_*.dsc "$src"/sqlite3_*.dsc "$src"/giflib_*.dsc \
      >/dev/null 2>&1; then
    say "fetching Debian's sources of qtbase, curl, sqlite3 and giflib"
    apt_private update >/dev/null
    (cd "$src" && apt_private source --download-only qt6-base curl sqlite3 giflib >/dev/null)
  fi
  unpack qt6-base qtbase
  unpack curl curl
  unpack sqlite3 sqlite
  unpack giflib giflib
}

# Unpacks a source package (with Debian's patches) under a fixed name.
unpack() {
  local package=$1 name=$2
  [[ -d $cache/src/$name ]] && return
  say "unpacking $package"
  local dsc
  dsc=$(ls "$cache/src/${package}"_*.dsc | head -n 1)
  (cd "$cache/src" && dpkg-source --no-check -x "$dsc" "$name.tmp" >/dev/null)
  mv "$cache/src/$name.tmp" "$cache/src/$name"
}

# --- Libraries ----------------------------------------------------------------

cross_cmake=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release)

build_qt() {
  [[ -f $qt/.built ]] && return
  say "building Qt (qtbase, reduced) for Windows: the long one"
  local dir=$cache/build/qtbase
  "${slow[@]}" cmake -S "$cache/src/qtbase" -B "$dir" "${cross_cmake[@]}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$qt" -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF -DFEATURE_icu=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_dbus_linked=OFF >"$cache/build/qt-configure.log"
  "${slow[@]}" cmake --build "$dir" --parallel 2 >"$cache/build/qt-build.log"
  cmake --install "$dir" >/dev/null
  touch "$qt/.built"
}

build_curl() {
  [[ -f $prefix/.curl ]] && return
  say "building libcurl (static, Schannel)"
  "${slow[@]}" cmake -S "$cache/src/curl" -B "$cache/build/curl" "${cross_cmake[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
    >"$cache/build/curl.log"
  "${slow[@]}" cmake --build "$cache/build/curl" --parallel 2 >>"$cache/build/curl.log"
  cmake --install "$cache/build/curl" >/dev/null
  touch "$prefix/.curl"
}

build_sqlite() {
  [[ -f $prefix/.sqlite ]] && return
  say "building SQLite (amalgamation)"
  local dir=$cache/build/sqlite
  mkdir -p "$dir" "$prefix/include" "$prefix/lib"
  # The amalgamation is generated on the build machine (tclsh, lemon).
  (cd "$dir" && "${slow[@]}" "$cache/src/sqlite/configure" --disable-tcl >/dev/null &&
    "${slow[@]}" make sqlite3.c >"$dir/make.log" 2>&1)
  "${slow[@]}" "$triple-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 \
    -c "$dir/sqlite3.c" -o "$dir/sqlite3.o"
  rm -f "$prefix/lib/libsqlite3.a"
  "$triple-ar" rcs "$prefix/lib/libsqlite3.a" "$dir/sqlite3.o"
  cp "$dir/sqlite3.h" "$dir/sqlite3ext.h" "$prefix/include/"
  touch "$prefix/.sqlite"
}

build_giflib() {
  [[ -f $prefix/.giflib ]] && return
  say "building giflib"
  local dir=$cache/build/giflib src=$cache/src/giflib
  mkdir -p "$dir" "$prefix/include" "$prefix/lib"
  local objects=()
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray; do
    "${slow[@]}" "$triple-gcc-posix" -O2 -c "$src/$f.c" -o "$dir/$f.o"
    objects+=("$dir/$f.o")
  done
  rm -f "$prefix/lib/libgif.a"
  "$triple-ar" rcs "$prefix/lib/libgif.a" "${objects[@]}"
  cp "$src/gif_lib.h" "$prefix/include/"
  touch "$prefix/.giflib"
}

build_googletest() {
  [[ -f $prefix/.googletest ]] && return
  say "building GoogleTest"
  "${slow[@]}" cmake -S /usr/src/googletest -B "$cache/build/googletest" "${cross_cmake[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF >"$cache/build/googletest.log"
  "${slow[@]}" cmake --build "$cache/build/googletest" --parallel 2 >>"$cache/build/googletest.log"
  cmake --install "$cache/build/googletest" >/dev/null
  touch "$prefix/.googletest"
}

# --- The program -------------------------------------------------------------

build_program() {
  say "building Brindlow and its tests for Windows"
  cmake -S "$root" -B "$build" "${cross_cmake[@]}" \
    -DCMAKE_FIND_ROOT_PATH="/usr/$triple;$qt;$prefix" -DCMAKE_PREFIX_PATH="$qt;$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
    -DBRINDLOW_WERROR=ON -DBRINDLOW_BUILD_BENCH=OFF >"$build.configure.log"
  cmake --build "$build"
}

# --- Under Wine ----------------------------------------------------------------

# The tests run as a user other than root: root may write read-only files,
# and the tests of write-protected files would then prove nothing.
wine_user() {
  if [[ $(id -u) -ne 0 ]]; then
    id -un
    return
  fi
  if ! id "$test_user" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$test_user"
  fi
  echo "$test_user"
}

as_wine_user() {
  local user=$1
  shift
  if [[ $(id -un) == "$user" ]]; then
    "$@"
  else
    runuser -u "$user" -- "$@"
  fi
}

xvfb_pid=
wine_env=()
wine_user_name=

# A private X server, a Wine prefix of the test user's own and one persistent
# wineserver for the parallel tests. Wine's helper processes (services,
# explorer, ...) are started here with their output on /dev/null: a process
# that inherits the output pipe of ctest would keep ctest waiting for it.
start_wine() {
  wine_user_name=$(wine_user)
  local display=
  for n in $(seq 140 199); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      display=$n
      break
    fi
  done
  [[ -n $display ]] || { echo "no free X display" >&2; exit 1; }
  Xvfb ":$display" -ac -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
  done
  local prefix_dir=$cache/wine-$wine_user_name
  mkdir -p "$prefix_dir"
  chown "$wine_user_name" "$prefix_dir" 2>/dev/null || true
  local home
  home=$(getent passwd "$wine_user_name" | cut -d: -f6)
  wine_env=(env HOME="$home" USER="$wine_user_name" DISPLAY=":$display" WINEPREFIX="$prefix_dir"
            WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" BRINDLOW_QT_BIN="$qt/bin")
  as_wine_user "$wine_user_name" "${wine_env[@]}" wineserver -p
  as_wine_user "$wine_user_name" "${wine_env[@]}" wineboot -i >/dev/null 2>&1 </dev/null
  as_wine_user "$wine_user_name" "${wine_env[@]}" "$root/scripts/wine-run.sh" cmd /c exit \
    >/dev/null 2>&1 </dev/null || true
  trap stop_wine EXIT
}

stop_wine() {
  if [[ -n $wine_user_name ]]; then
    as_wine_user "$wine_user_name" "${wine_env[@]}" wineserver -k >/dev/null 2>&1 || true
  fi
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}

run_tests() {
  say "running the tests under Wine"
  start_wine
  # The tests write their screenshots and scratch files into the build tree.
  [[ $(id -u) -eq 0 ]] && chown -R "$wine_user_name" "$build"
  as_wine_user "$wine_user_name" "${wine_env[@]}" \
    ctest --test-dir "$build" -j2 --timeout 300 --output-on-failure --no-tests=error
}

main() {
  say "installing the toolchain and Wine"
  "$root/scripts/install-deps.sh" --windows
  fetch_sources
  build_curl
  build_sqlite
  build_giflib
  build_googletest
  build_qt
  build_program
  if [[ $tests -eq 1 ]]; then
    run_tests
  fi
  if [[ $package -eq 1 ]]; then
    make_packages
  fi
  say "done"
}

# Sourced (for one step at a time), it only defines the steps.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  main
fi
