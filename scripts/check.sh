#!/usr/bin/env bash
# The project's static checks, each failing on any finding:
#   formatting   clang-format --dry-run with the repository's .clang-format
#   scripts      shellcheck on every shell script
#   layers       the layering rule against the target graph (cmake/LayerCheck.cmake)
#   tidy         clang-tidy with the checked-in .clang-tidy on src/
# Needs a configured and built tree for the last two (compile_commands.json and
# the moc files): CHECK_BUILD_DIR, default build/ci. scripts/test.sh runs it.
#
#   scripts/check.sh                 all four
#   scripts/check.sh formatting tidy only these
set -euo pipefail
cd "$(dirname "$0")/.."

build=${CHECK_BUILD_DIR:-build/ci}
steps=("$@")
[[ ${#steps[@]} -gt 0 ]] || steps=(formatting scripts layers tidy)
jobs=$(nproc 2>/dev/null || echo 2)

formatting() {
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
}

scripts() {
  local files
  mapfile -t files < <(git ls-files '*.sh' '*.sh.in' .ci/run)
  shellcheck --external-sources "${files[@]}"
}

layers() {
  cmake --build "$build" --target check_layers
}

tidy() {
  [[ -f "$build/compile_commands.json" ]] || {
    echo "check.sh: no $build/compile_commands.json; configure and build first" >&2
    return 1
  }
  # clang-tidy counts the findings it suppressed in system headers on stderr.
  # The compile commands are g++'s: clang does not know some of its warning
  # options (-Wshadow=local), which -Werror would make errors.
  git ls-files 'src/*.cpp' | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet \
    --extra-arg=-Wno-unknown-warning-option \
    2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2)
}

failed=()
for step in "${steps[@]}"; do
  case "$step" in
    formatting | scripts | layers | tidy) ;;
    *) echo "check.sh: unknown step $step" >&2; exit 2 ;;
  esac
  echo "== $step"
  if ! "$step"; then failed+=("$step"); fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "check.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "check.sh: all clean"
