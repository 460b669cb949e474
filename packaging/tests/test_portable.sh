#!/usr/bin/env bash
# Packs this build tree's portable folder as a .tar.gz, unpacks it and checks
# that it holds the program, an empty db.mdb beside it and the launcher.
#
#   test_portable.sh CPACK CPACK_CONFIG SCRATCH
set -uo pipefail
cpack=$1 config=$2 scratch=$3

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch"
if ! "$cpack" --config "$config" -G TGZ -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "cpack failed" >&2
  exit 1
fi
archives=("$scratch"/out/*.tar.gz)
if [[ ${#archives[@]} -ne 1 || ! -f ${archives[0]} ]]; then
  echo "wanted one .tar.gz in $scratch/out, found: ${archives[*]}" >&2
  exit 1
fi
archive=${archives[0]}
name=$(basename "$archive" .tar.gz)
[[ $name == brindlow-*-linux-* ]] || fail "archive name $name"

# One folder, named as the archive, holding exactly these.
got=$(tar -tzf "$archive" | sed 's#/$##' | LC_ALL=C sort)
wanted=$(printf '%s\n' "$name/README.txt" "$name/brindlow" "$name/brindlow-db" "$name/brindlow-make-db" \
  "$name/db.mdb" "$name/start-brindlow.sh" "$name/LICENSE" | LC_ALL=C sort)
[[ "$got" == "$wanted" ]] || fail "archive holds:"$'\n'"$got"$'\n'"wanted:"$'\n'"$wanted"

tar -xzf "$archive" -C "$scratch" || { echo "cannot unpack $archive" >&2; exit 1; }
folder="$scratch/$name"
for binary in "$folder/brindlow" "$folder/brindlow-db" "$folder/brindlow-make-db"; do
  kind=$(file -b "$binary")
  [[ -x "$binary" && $kind == ELF* ]] || fail "$binary: not an executable ELF file: $kind"
  runpath=$(readelf -d "$binary" | grep -E 'RPATH|RUNPATH')
  [[ -z "$runpath" ]] || fail "$binary has a run path: $runpath"
done
[[ -x "$folder/start-brindlow.sh" ]] || fail "start-brindlow.sh is not executable"

# db.mdb: empty, with the schema brindlow-make-db makes today.
[[ $(sqlite3 "$folder/db.mdb" 'SELECT count(*) FROM "股票";' 2>&1) == 0 ]] ||
  fail "db.mdb is not an empty watch list"
"$folder/brindlow-make-db" "$scratch/fresh.mdb" || fail "the packed brindlow-make-db fails"
[[ $(sqlite3 "$folder/db.mdb" .schema) == "$(sqlite3 "$scratch/fresh.mdb" .schema)" ]] ||
  fail "db.mdb's schema differs from a fresh one's"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "portable folder $archive checked"
