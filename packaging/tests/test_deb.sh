#!/usr/bin/env bash
# Packs this build tree's install as a .deb, unpacks it into a scratch root
# with dpkg -x and checks its files, its control fields, its copyright file
# and manual pages, and that the installed launcher finds the installed
# program. The .deb stays in SCRATCH/out for the lintian test.
#
#   test_deb.sh CPACK CPACK_CONFIG APP_ID PROGRAM_DIR SOURCE_DIR SCRATCH
set -uo pipefail
cpack=$1 config=$2 app_id=$3 program_dir=$4 source_dir=$5 scratch=$6

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
contains() {  # what, list, item
  [[ ", $2," == *", $3"[\ ,]* ]] || fail "$1 lacks $3: $2"
}

for tool in dpkg-deb dpkg-shlibdeps file readelf sqlite3 desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null ||
    { echo "$tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

rm -rf "$scratch"
mkdir -p "$scratch"
# gzip rather than xz: this checks the contents, not the size.
if ! "$cpack" --config "$config" -G DEB -B "$scratch/out" \
    -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "cpack failed" >&2
  exit 1
fi
debs=("$scratch"/out/*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "wanted one .deb in $scratch/out, found: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}
[[ $(basename "$deb") == brindlow_*-1_"$(dpkg --print-architecture)".deb ]] ||
  fail "file name $(basename "$deb")"

# --- Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == brindlow ]] || fail "Package: $(field Package)"
[[ $(field Section) == misc ]] || fail "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fail "Priority: $(field Priority)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) == *"<"*@*">" ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Homepage) == https://brindlow.example.org/ ]] || fail "Homepage: $(field Homepage)"
description=$(field Description)
[[ $(wc -l <<<"$description") -ge 3 ]] || fail "Description wants a summary and a long text: $description"
depends=$(field Depends)
for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libcurl4 libsqlite3-0 \
    ca-certificates fonts-wqy-microhei qt6-qpa-plugins; do
  contains Depends "$depends" "$package"
done
for package in qt6-translations-l10n qt6-wayland; do
  contains Recommends "$(field Recommends)" "$package"
done

# --- Files: exactly these, owned by root.
root="$scratch/root"
dpkg -x "$deb" "$root" || { echo "dpkg -x failed" >&2; exit 1; }
wanted=$(LC_ALL=C sort <<EOF_FILES
./usr/bin/brindlow
./usr/bin/brindlow-db
./usr/bin/brindlow-make-db
./usr/$program_dir/brindlow
./usr/share/applications/$app_id.desktop
./usr/share/doc/brindlow/changelog.Debian.gz
./usr/share/doc/brindlow/copyright
./usr/share/icons/hicolor/256x256/apps/$app_id.png
./usr/share/icons/hicolor/48x48/apps/$app_id.png
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/lintian/overrides/brindlow
./usr/share/man/man1/brindlow-db.1.gz
./usr/share/man/man1/brindlow-make-db.1.gz
./usr/share/man/man1/brindlow.1.gz
./usr/share/metainfo/$app_id.metainfo.xml
EOF_FILES
)
got=$(cd "$root" && find . ! -type d | LC_ALL=C sort)
[[ "$got" == "$wanted" ]] || fail "files in the package:"$'\n'"$got"$'\n'"wanted:"$'\n'"$wanted"
not_root=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
[[ -z "$not_root" ]] || fail "entries not owned by root: $not_root"

launcher="$root/usr/bin/brindlow"
[[ -x "$launcher" && $(head -n 1 "$launcher") == "#!/bin/sh" ]] ||
  fail "/usr/bin/brindlow is not an executable POSIX sh script"
for binary in "$root/usr/bin/brindlow-db" "$root/usr/bin/brindlow-make-db" "$root/usr/$program_dir/brindlow"; do
  kind=$(file -b "$binary")
  [[ -x "$binary" && $kind == ELF* ]] || fail "$binary: not an executable ELF file: $kind"
  [[ $kind != *"not stripped"* ]] || fail "$binary is not stripped"
  # A run path into the build tree would load the build's libraries.
  runpath=$(readelf -d "$binary" | grep -E 'RPATH|RUNPATH')
  [[ -z "$runpath" ]] || fail "$binary has a run path: $runpath"
done
for size in 48 256; do
  kind=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
  [[ $kind == "PNG image data, $size x $size,"* ]] || fail "${size}px icon: $kind"
done
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" ||
  fail "installed desktop file does not validate"
grep -qx "Exec=brindlow" "$root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not start the launcher"
grep -qx "Icon=$app_id" "$root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry names another icon"
# The metainfo against the installed tree: its desktop entry and icon.
appstreamcli validate-tree --no-net --strict "$root" ||
  fail "the installed tree does not validate with its metainfo"

# --- The copyright file names the licence of every installed file: each is
# made from a source file, whose last matching Files paragraph gives its
# licence, whose text the file holds.
copyright="$root/usr/share/doc/brindlow/copyright"
[[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "copyright is not in the machine-readable format"
source_of() {  # installed path -> the source file it is made from
  case $1 in
    ./usr/bin/brindlow) echo packaging/linux/brindlow.sh.in ;;
    ./usr/bin/brindlow-db | ./usr/bin/brindlow-make-db) echo tools/db/main.cpp ;;
    "./usr/$program_dir/brindlow") echo src/app/main.cpp ;;
    ./usr/share/doc/brindlow/changelog.Debian.gz) echo packaging/debian/changelog ;;
    ./usr/share/doc/brindlow/copyright) echo packaging/debian/copyright ;;
    ./usr/share/lintian/overrides/brindlow) echo packaging/debian/lintian-overrides ;;
    ./usr/share/man/man1/*.1.gz) echo "packaging/man/$(basename "$1" .gz)" ;;
    ./usr/share/icons/hicolor/scalable/apps/*) echo "packaging/icons/$(basename "$1")" ;;
    ./usr/share/icons/hicolor/*/apps/*)
      echo "packaging/icons/$(basename "$(dirname "$(dirname "$1")")")/$(basename "$1")" ;;
    ./usr/share/applications/* | ./usr/share/metainfo/*) echo "packaging/linux/$(basename "$1")" ;;
  esac
}
# Prints "pattern<TAB>licence" for each Files paragraph, and "licence" for
# each stand-alone License paragraph with its text.
paragraphs=$(awk -v RS= -F '\n' '{
  files = ""; licence = ""; text = 0
  for (i = 1; i <= NF; i++) {
    if ($i ~ /^Files:/) { files = substr($i, 7); while (i < NF && $(i + 1) ~ /^ /) files = files " " $(++i) }
    else if ($i ~ /^License:/) { licence = substr($i, 9); gsub(/^ +| +$/, "", licence); text = (i < NF && $(i + 1) ~ /^ /) }
  }
  if (files != "") { n = split(files, p, " "); for (j = 1; j <= n; j++) if (p[j] != "") print "F\t" p[j] "\t" licence }
  else if (licence != "" && text) print "L\t" licence
}' "$copyright")
licence_of() {  # source path -> licence of the last Files paragraph matching it
  local kind pattern licence found=""
  while IFS=$'\t' read -r kind pattern licence; do
    # shellcheck disable=SC2053  # the pattern is a glob on purpose
    [[ $kind == F && $1 == $pattern ]] && found=$licence
  done <<<"$paragraphs"
  echo "$found"
}
while read -r installed; do
  source=$(source_of "$installed")
  if [[ -z $source ]]; then
    fail "$installed: the test knows no source for it; add one and its licence to the copyright file"
    continue
  fi
  [[ -f "$source_dir/$source" ]] || fail "$installed: its source $source is not in the tree"
  licence=$(licence_of "$source")
  if [[ -z $licence ]]; then
    fail "$installed ($source): no licence in the copyright file"
  elif ! grep -qxF "L"$'\t'"$licence" <<<"$paragraphs"; then
    fail "$installed ($source): the copyright file lacks the text of $licence"
  fi
done <<<"$got"
# The metainfo says the same as the copyright file.
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
[[ $(licence_of src/app/main.cpp) == GPL-3+ ]] || fail "the program is not GPL-3+ in the copyright file"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" ||
  fail "the metainfo's project_license is not GPL-3.0-or-later"
grep -q "<metadata_license>$(licence_of "packaging/linux/$app_id.metainfo.xml")</metadata_license>" "$metainfo" ||
  fail "the metainfo's metadata_license differs from its licence in the copyright file"

# --- Every command on the PATH has a manual page, and each page renders
# without a warning from man or groff.
for command in "$root"/usr/bin/*; do
  [[ -f "$root/usr/share/man/man1/$(basename "$command").1.gz" ]] ||
    fail "$(basename "$command") has no manual page"
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$(basename "$page") renders with warnings: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
    grep -qx "$section" <<<"$text" || fail "$(basename "$page") has no section $section"
  done
done

# --- The installed launcher finds the installed program and brindlow-make-db.
# The program is swapped for one that records how it was started, so no
# window opens.
program="$root/usr/$program_dir/brindlow"
mv "$program" "$program.real"
cat >"$program" <<'FAKE'
#!/bin/sh
printf '%s\n' "$0" >"$BRINDLOW_FAKE_LOG"
FAKE
chmod +x "$program"
home="$scratch/home"
mkdir -p "$home"
if ! out=$(env -u XDG_DATA_HOME HOME="$home" DISPLAY=:0 BRINDLOW_FAKE_LOG="$scratch/started" \
    "$launcher" 2>&1); then
  fail "installed launcher failed: $out"
fi
folder="$home/.local/share/brindlow"
[[ $(readlink -f "$folder/brindlow") == "$(readlink -f "$program")" ]] ||
  fail "user folder link leads to $(readlink -f "$folder/brindlow")"
[[ $(cat "$scratch/started" 2>/dev/null) == "$folder/brindlow" ]] ||
  fail "program started as '$(cat "$scratch/started" 2>/dev/null)', not by the link"
[[ $(sqlite3 "$folder/db.mdb" 'SELECT count(*) FROM "股票";' 2>&1) == 0 ]] ||
  fail "no empty watch list made by the installed brindlow-make-db"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package $deb checked"
