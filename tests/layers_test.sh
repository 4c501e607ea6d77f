#!/usr/bin/env bash
# The layers depend one way: base, then platform, then search and ui side by side, then app.
# Every include of the program's own sources (tests and their helpers aside) stays within what
# its layer may see, and the build's view of a layer really refuses the others: a source of
# search that includes ui does not compile.
# Usage: layers_test.sh SOURCE_DIR BUILD_DIR CXX
set -euo pipefail
source_dir="$1"
build_dir="$2"
cxx="$3"

declare -A sees=(
  [base]="base"
  [platform]="base platform"
  [search]="base platform search"
  [ui]="base platform ui"
  [app]="base platform search ui app"
)

status=0
for layer in "${!sees[@]}"; do
  while IFS= read -r file; do
    case "$file" in *_test.cpp | *_testing.h | *_testing.cpp) continue ;; esac
    while IFS= read -r included; do
      folder="${included%%/*}"
      if [[ " ${sees[$layer]} " != *" $folder "* ]]; then
        echo "FAIL: ${file#"$source_dir"/} includes $included, which $layer may not see" >&2
        status=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done < <(find "$source_dir/$layer" -name '*.h' -o -name '*.cpp')
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
probe() {  # probe LAYER HEADER: whether a source of LAYER that includes HEADER compiles
  printf '#include "%s"\n' "$2" >"$work/probe.cpp"
  "$cxx" -std=c++20 -fsyntax-only -I"$build_dir/layers/$1" "$work/probe.cpp" 2>/dev/null
}
probe search platform/dos/dos.h || { echo "FAIL: search cannot see platform" >&2; status=1; }
if probe search ui/box.h; then echo "FAIL: search can see ui" >&2; status=1; fi
if probe ui search/walk.h; then echo "FAIL: ui can see search" >&2; status=1; fi
if probe platform app/program.h; then echo "FAIL: platform can see app" >&2; status=1; fi
if probe base platform/dos/dos.h; then echo "FAIL: base can see platform" >&2; status=1; fi
[ "$status" = 0 ] && echo "every include runs downwards"
exit "$status"
