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
  mkdir -p "$src" "$cache/build"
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
  local dscs=("$cache/src/${package}"_*.dsc)
  local dsc=${dscs[0]}
  (cd "$cache/src" && dpkg-source --no-check -x "$dsc" "$name.tmp" >/dev/null)
  mv "$cache/src/$name.tmp" "$cache/src/$name"
}

# --- Libraries ----------------------------------------------------------------

cross_cmake=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release)
# A compiler cache, where there is one, makes a rebuild of the cache cheap.
if command -v ccache >/dev/null; then
  cross_cmake+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build_qt() {
  [[ -f $qt/.built ]] && return
  say "building Qt (qtbase, reduced) for Windows: the long one"
  local dir=$cache/build/qtbase
  # 6.4.2's Windows platform plugin asks only for dynamic OpenGL, which its
  # configuration keeps on without OpenGL, before naming OpenGL's classes;
  # and it takes the DirectWrite font database, which Qt Gui only builds with
  # Direct2D, whenever DirectWrite 3 is there.
  local plugin=$cache/src/qtbase/src/plugins/platforms/windows
  sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(opengl) \&\& QT_CONFIG(dynamicgl)/' \
    "$plugin/qwindowswindow.cpp"
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$plugin/qwindowsintegration.cpp"
  "${slow[@]}" cmake -S "$cache/src/qtbase" -B "$dir" "${cross_cmake[@]}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$qt" -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF -DFEATURE_icu=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_dbus_linked=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_accessibility=ON >"$cache/build/qt-configure.log"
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

# Debian's mirror has no mdbtools source to build libmdb from, so this build
# reads no Access files (BRINDLOW_ACCESS_READER=OFF): it still knows one when
# it meets it, and says so.
# GCC 12's -Wrestrict, -Warray-bounds and -Wstringop-overread misfire inside libstdc++'s
# std::string and std::vector at -O3 (GCC bugs 105329, 107852), which -Werror
# would make errors.
build_program() {
  say "building Brindlow and its tests for Windows"
  mkdir -p "$build"
  # Qt's Chinese dialog texts where Qt looks for them, as on Linux: the
  # tests' message boxes read "确定".
  mkdir -p "$qt/translations"
  cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$qt/translations/"
  cmake -S "$root" -B "$build" "${cross_cmake[@]}" \
    -DCMAKE_FIND_ROOT_PATH="$qt;$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
    -DBRINDLOW_WERROR=ON -DBRINDLOW_BUILD_BENCH=OFF -DBRINDLOW_ACCESS_READER=OFF \
    -DCMAKE_CXX_FLAGS="-Wno-restrict -Wno-array-bounds -Wno-stringop-overread" >"$build.configure.log"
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
  # A tree it cannot reach (a clone under /root, say) is tested as root, where
  # the tests of read-only files skip themselves.
  if ! runuser -u "$test_user" -- test -r "$root/CMakeLists.txt" -a -x "$cache" -a -x "$build"; then
    echo "windows.sh: $test_user cannot reach $root; the tests run as root" >&2
    id -un
    return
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
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=
}

# A GUI test that passed may still hang in Wine's process exit (none to two
# of the 336 in a run so far): a time-out, and only a time-out, is run again. The
# longest test takes 15 s under Wine.
run_tests() {
  say "running the tests under Wine"
  start_wine
  # The tests write their screenshots and scratch files into the build tree.
  [[ $(id -u) -eq 0 ]] && chown -R "$wine_user_name" "$build"
  as_wine_user "$wine_user_name" "${wine_env[@]}" \
    ctest --test-dir "$build" -j2 --timeout 60 --repeat after-timeout:2 --output-on-failure \
    --no-tests=error
}

# --- Packages ------------------------------------------------------------------

mingw_runtime=("/usr/lib/gcc/$triple/12-posix/libstdc++-6.dll"
               "/usr/lib/gcc/$triple/12-posix/libgcc_s_seh-1.dll"
               "/usr/$triple/lib/libwinpthread-1.dll")

# The program's folder as a Windows user gets it: the program and its tools, the Qt and
# mingw runtime DLLs it loads, Qt's platform and style plugins, Qt's Chinese
# dialog texts, qt.conf to find them beside it, and an empty db.mdb.
stage_program() {
  local stage=$1
  rm -rf "$stage"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
  # The program, and brindlow-db (with its old name) for the list in and out.
  cp "$build/src/app/brindlow.exe" "$build/tools/db/brindlow-db.exe" \
    "$build/tools/db/brindlow-make-db.exe" "$stage/"
  "$triple-strip" "$stage/brindlow.exe" "$stage/brindlow-db.exe" "$stage/brindlow-make-db.exe"
  cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "${mingw_runtime[@]}" "$stage/"
  cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  # Without their debugging sections: a third of the size.
  find "$stage" -name '*.dll' -exec "$triple-strip" --strip-unneeded {} +
  cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
  printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$stage/qt.conf"
  cp "$build/package-db/db.mdb" "$stage/db.mdb"
  stage_licences "$stage"
}

# What the folder's libraries are, their licences and where their sources
# are: Qt is under the LGPL 3 (replaceable DLLs), libcurl's and the GCC
# runtime's licences ask for their notices to travel with the program.
stage_licences() {
  local stage=$1 dir=$1/licenses
  mkdir -p "$dir"
  crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
  crlf "$root/LICENSE" "$stage/LICENSE.txt"
  crlf /usr/share/common-licenses/LGPL-3 "$dir/Qt-LGPL-3.txt"
  crlf "$cache/src/curl/COPYING" "$dir/curl.txt"
  crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$dir/gcc-runtime.txt"
  crlf /usr/share/doc/mingw-w64-common/copyright "$dir/mingw-w64-winpthreads.txt"
  version() {
    local dscs=("$cache/src/$1"_*.dsc) name
    name=${dscs[0]##*/}
    name=${name#"$1"_}
    echo "${name%.dsc}"
  }
  local gcc
  gcc=$(dpkg-query -W -f '${Version}' gcc-mingw-w64-x86-64-posix-runtime 2>/dev/null || echo "?")
  {
    echo "Brindlow is free software under the GNU GPL, version 3 or later (LICENSE.txt):"
    echo "whoever gave you this program owes you its source on request. This folder was"
    echo "built from Brindlow's sources by their scripts/windows.sh."
    echo
    echo "It contains, built from Debian 12's source packages:"
    echo "- Qt $(version qt6-base) (qtbase): Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plugins;"
    echo "  GNU LGPL version 3 (licenses/Qt-LGPL-3.txt). The DLLs may be replaced by your own build."
    echo "- libcurl $(version curl), linked in: the curl licence (licenses/curl.txt)."
    echo "- SQLite $(version sqlite3), linked in: public domain."
    echo "- The GCC runtime (libstdc++-6.dll, libgcc_s_seh-1.dll) of gcc-mingw-w64 $gcc: GNU GPL 3"
    echo "  with the GCC Runtime Library Exception (licenses/gcc-runtime.txt)."
    echo "- winpthreads (libwinpthread-1.dll) of mingw-w64: MIT (licenses/mingw-w64-winpthreads.txt)."
    echo
    echo "Their sources: 'apt-get source qt6-base curl sqlite3 gcc-mingw-w64 mingw-w64' on Debian 12,"
    echo "or https://sources.debian.org/."
  } | sed 's/$/\r/' >"$stage/THIRD-PARTY.txt"
}

make_packages() {
  say "packing the portable zip and the installer"
  local out=$build/packages
  rm -rf "$out" "$build/package-db"
  mkdir -p "$out" "$build/package-db"
  # brindlow-make-db writes the empty db.mdb with the standard schema.
  "$root/scripts/wine-run.sh" "$build/tools/db/brindlow-make-db.exe" \
    "Z:${build//\//\\}\\package-db\\db.mdb" >/dev/null 2>&1 </dev/null || {
    echo "windows.sh: brindlow-make-db.exe could not write the empty db.mdb" >&2
    exit 1
  }
  local stage=$out/Brindlow
  stage_program "$stage"
  (cd "$out" && rm -f Brindlow-windows-x86_64.zip && zip -qr Brindlow-windows-x86_64.zip Brindlow)

  # The installer's file lists: everything but db.mdb, which it treats apart.
  # shellcheck disable=SC2016 # NSIS's own variable, not the shell's
  local instdir='$INSTDIR'
  local files=$out/files.nsh unfiles=$out/unfiles.nsh
  : >"$files"
  : >"$unfiles"
  local rel
  while IFS= read -r file; do
    rel=${file#"$stage"/}
    [[ $rel == db.mdb ]] && continue
    local win=${rel//\//\\} sub
    sub=$(dirname "$rel")
    if [[ $sub == . ]]; then
      printf 'SetOutPath "%s"\n' "$instdir" >>"$files"
    else
      printf 'SetOutPath "%s\\%s"\n' "$instdir" "${sub//\//\\}" >>"$files"
    fi
    printf 'File "%s"\n' "$stage/$rel" >>"$files"
    printf 'Delete "%s\\%s"\n' "$instdir" "$win" >>"$unfiles"
  done < <(find "$stage" -type f | sort)
  printf 'SetOutPath "%s"\n' "$instdir" >>"$files"
  for sub in platforms styles translations licenses; do
    printf 'RMDir "%s\\%s"\n' "$instdir" "$sub" >>"$unfiles"
  done
  makensis -V2 -DSTAGE="$stage" -DFILES="$files" -DUNFILES="$unfiles" \
    -DOUTFILE="$out/Brindlow-setup-windows-x86_64.exe" "$root/scripts/windows/brindlow.nsi" >/dev/null
  say "made $out/Brindlow-windows-x86_64.zip and $out/Brindlow-setup-windows-x86_64.exe"
  if [[ $tests -eq 1 ]]; then
    test_packages
  fi
}

# Starts `program` (a Unix path) under Wine from another folder, with
# program_env added to its environment, and waits for its main window on the
# private X server; true when it shows. The program is ended again unless
# `keep` is given.
program_env=()
window_shows() {
  local program=$1 keep=${2:-}
  local winprog
  winprog=$(windows_path "$program")
  (cd "$scratch" && as_wine_user "$wine_user_name" "${wine_env[@]}" "${program_env[@]}" \
    "$root/scripts/wine-run.sh" "$winprog" >/dev/null 2>&1 </dev/null &)
  local found=1
  for _ in $(seq 120); do
    if main_window >/dev/null; then
      found=0
      break
    fi
    sleep 0.5
  done
  [[ -n $keep ]] || end_program
  return $found
}

# A Unix path as the Windows programs under Wine should see it: C:\... for
# what lies in the Wine prefix (through dosdevices/c:, a "c:" in the middle of
# a Z: path would be no valid Windows path), Z:\... for the rest.
windows_path() {
  as_wine_user "$wine_user_name" "${wine_env[@]}" winepath -w "$1" 2>/dev/null
}

# The X window of Brindlow's main window.
main_window() {
  as_wine_user "$wine_user_name" "${wine_env[@]}" xdotool search --name '^Brindlow   V1\.0' \
    2>/dev/null | head -n 1 | grep .
}

# Ends brindlow.exe and waits until it is gone: the uninstaller cannot remove
# a program that still runs.
end_program() {
  as_wine_user "$wine_user_name" "${wine_env[@]}" "$root/scripts/wine-run.sh" \
    taskkill /f /im brindlow.exe >/dev/null 2>&1 </dev/null || true
  for _ in $(seq 40); do
    pgrep -u "$wine_user_name" -f 'brindlow\.exe' >/dev/null || return 0
    sleep 0.5
  done
  pkill -u "$wine_user_name" -f 'brindlow\.exe' || true
  sleep 1
}

# Clicks 查看 in the main window, whose client area is 888 x 394 and has the
# button at (724, 18, 80, 24); Wine draws the frame and caption itself, so
# the client area sits at the bottom of the X window, centred across.
click_view() {
  local window geometry width height
  window=$(main_window) || return 1
  geometry=$(as_wine_user "$wine_user_name" "${wine_env[@]}" xdotool getwindowgeometry --shell \
    "$window") || return 1
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  local left=$(((width - 888) / 2))
  local top=$((height - 394 - left))
  # No window manager runs on the private X server: the click alone brings
  # the window forward.
  as_wine_user "$wine_user_name" "${wine_env[@]}" xdotool \
    mousemove --window "$window" $((left + 764)) $((top + 30)) sleep 0.3 click 1 >/dev/null 2>&1
}

zip_db_checks() {
  local folder=$scratch/zip/Brindlow
  as_wine_user "$wine_user_name" "${wine_env[@]}" "$root/scripts/wine-run.sh" \
    "$(windows_path "$folder/brindlow-db.exe")" check "$(windows_path "$folder/db.mdb")" \
    2>&1 </dev/null | grep -q 'has all eight fields and 0 rows'
}

# Starts market-sim.exe under Wine on a free loopback port; sets sim_port and
# sim_log.
start_market_sim() {
  sim_log=$scratch/market-sim.log
  : >"$sim_log"
  chown "$wine_user_name" "$sim_log" 2>/dev/null || true
  (as_wine_user "$wine_user_name" "${wine_env[@]}" "$root/scripts/wine-run.sh" \
    "Z:${build//\//\\}\\tools\\market-sim\\market-sim.exe" --port 0 --time 10:00:00 \
    >"$sim_log" 2>&1 </dev/null &)
  sim_port=
  for _ in $(seq 60); do
    sim_port=$(sed -n 's/^market-sim listening on .*:\([0-9]*\).*/\1/p' "$sim_log" | head -n 1)
    [[ -n $sim_port ]] && return 0
    sleep 0.5
  done
  return 1
}

stop_market_sim() {
  pkill -u "$wine_user_name" -f 'market-sim\.exe' || true
}

# The user's first step: 查看 of the code the box holds (601288) asks
# market-sim for that share.
view_reaches_market_sim() {
  local before
  before=$(grep -c 'GET /list=sh601288' "$sim_log" || true)
  click_view || return 1
  for _ in $(seq 40); do
    [[ $(grep -c 'GET /list=sh601288' "$sim_log" || true) -gt $before ]] && return 0
    sleep 0.5
  done
  return 1
}

# Takes Brindlow's main window, or else the X server's whole screen, as a PNG.
screenshot() {
  local target=(-root) window
  if window=$(main_window); then target=(-id "$window"); fi
  as_wine_user "$wine_user_name" "${wine_env[@]}" xwd "${target[@]}" -silent | xwdtopnm 2>/dev/null |
    pnmtopng >"$1"
}

check() {
  if "${@:2}"; then
    echo "  ok: $1"
  else
    echo "  FAILED: $1"
    package_failures=$((package_failures + 1))
  fi
}

# The zip and the installer as a Windows user meets them: each program is
# started from another folder and shows its main window with the db.mdb
# beside it; the installer installs per user without administrator rights,
# adds the Start-menu entry, and its uninstaller removes everything but the
# user's db.mdb.
test_packages() {
  say "starting the zip's and the installer's program under Wine"
  [[ -n $wine_user_name ]] || start_wine
  package_failures=0
  local out=$build/packages
  scratch=$build/package-test
  rm -rf "$scratch"
  mkdir -p "$scratch/zip"
  [[ $(id -u) -eq 0 ]] && chown -R "$wine_user_name" "$scratch"

  as_wine_user "$wine_user_name" unzip -q "$out/Brindlow-windows-x86_64.zip" -d "$scratch/zip"
  check "the zip's brindlow-db.exe finds its db.mdb whole and empty" zip_db_checks
  check "market-sim.exe listens" start_market_sim
  program_env=(BRINDLOW_QUOTE_HOST="127.0.0.1:$sim_port" BRINDLOW_CHART_HOST="127.0.0.1:$sim_port")
  check "the zip holds the licences of what it ships" test -s "$scratch/zip/Brindlow/THIRD-PARTY.txt" \
    -a -s "$scratch/zip/Brindlow/licenses/Qt-LGPL-3.txt" -a -s "$scratch/zip/Brindlow/LICENSE.txt"
  check "the zip's program shows its main window" window_shows "$scratch/zip/Brindlow/brindlow.exe" keep
  check "查看 in the zip's program asks market-sim for the share" view_reaches_market_sim
  sleep 2
  screenshot "$out/brindlow-zip-view-under-wine.png" || true
  end_program

  as_wine_user "$wine_user_name" "${wine_env[@]}" "$root/scripts/wine-run.sh" \
    "Z:${out//\//\\}\\Brindlow-setup-windows-x86_64.exe" /S >/dev/null 2>&1 </dev/null
  local appdata
  appdata=$(as_wine_user "$wine_user_name" "${wine_env[@]}" "$root/scripts/wine-run.sh" \
    cmd /c echo %LOCALAPPDATA% 2>/dev/null </dev/null | tr -d '\r')
  local installed
  installed=$(as_wine_user "$wine_user_name" "${wine_env[@]}" winepath -u "$appdata\\Programs\\Brindlow" \
    2>/dev/null)
  installed=${installed%/}
  check "the installer put the program into the user's own folder" test -f "$installed/brindlow.exe"
  check "the installer put an empty db.mdb beside it" test -f "$installed/db.mdb"
  local start_menu
  start_menu=$(as_wine_user "$wine_user_name" "${wine_env[@]}" "$root/scripts/wine-run.sh" \
    cmd /c echo %APPDATA% 2>/dev/null </dev/null | tr -d '\r')
  start_menu=$(as_wine_user "$wine_user_name" "${wine_env[@]}" winepath -u \
    "$start_menu\\Microsoft\\Windows\\Start Menu\\Programs\\Brindlow\\Brindlow.lnk" 2>/dev/null)
  check "the installer added the Start-menu entry" test -f "$start_menu"
  check "the installed program shows its main window" window_shows "$installed/brindlow.exe" keep
  check "查看 in the installed program asks market-sim for the share" view_reaches_market_sim
  sleep 2
  screenshot "$out/brindlow-installed-view-under-wine.png" || true
  end_program
  stop_market_sim
  program_env=()

  # The uninstaller copies itself away and returns at once: wait for it.
  as_wine_user "$wine_user_name" "${wine_env[@]}" "$root/scripts/wine-run.sh" \
    "$(windows_path "$installed/uninstall.exe")" /S >/dev/null 2>&1 </dev/null
  for _ in $(seq 60); do
    [[ -f $installed/brindlow.exe || -f $installed/uninstall.exe ]] || break
    sleep 0.5
  done
  check "the uninstaller removed the program" test ! -e "$installed/brindlow.exe"
  check "the uninstaller removed the Start-menu entry" test ! -e "$start_menu"
  check "the uninstaller left the user's db.mdb" test -f "$installed/db.mdb"
  [[ $package_failures -eq 0 ]] || { echo "$package_failures package checks failed" >&2; exit 1; }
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
