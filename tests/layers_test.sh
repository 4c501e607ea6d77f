#!/usr/bin/env bash
# The layers depend one way: base, then platform, then search and ui side by side, then app.
# Within platform the two rooms, the DOS services (platform/dos) and the console
# (platform/console, with its terminal beneath it), include nothing of each other, only what they
# share (platform/shared); above platform only app, which installs them, knows the host
# implementations. Within the DOS services every kind of volume has a room over the interface
# of a volume (volume): the host folder (folder) and the disk image (disk/image, over the readers
# of file systems and of containers, disk/fat, disk/iso9660 and disk/container, over the ground of
# disks, disk), which include nothing of each other; the host's DOS services (host) stand over
# both. Every include of the program's own
# sources (tests aside) stays within what its folder may see, every folder has its rule, and the
# build's view of a layer really refuses the others: a source of search that includes ui does
# not compile. Below app no two sources include each other, however far round: a header and its
# source are one unit, and the units' includes run one way too. Prints the folders' include
# graph.
# Usage: layers_test.sh SOURCE_DIR BUILD_DIR CXX
set -euo pipefail
source_dir="$1"
build_dir="$2"
cxx="$3"

# What the sources of each folder may include, as folder patterns.
declare -A sees=(
  [base]="base"
  [platform/shared]="base platform/shared"
  [platform/dos]="base platform/shared platform/dos"
  [platform/dos/volume]="base platform/shared platform/dos platform/dos/volume"
  [platform/dos/folder]="base platform/shared platform/dos platform/dos/volume platform/dos/folder"
  [platform/dos/disk]="base platform/shared platform/dos platform/dos/disk"
  [platform/dos/disk/container]="base platform/shared platform/dos platform/dos/disk platform/dos/disk/container"
  [platform/dos/disk/iso9660]="base platform/shared platform/dos platform/dos/disk platform/dos/disk/iso9660"
  [platform/dos/disk/fat]="base platform/shared platform/dos platform/dos/disk platform/dos/disk/fat"
  [platform/dos/disk/image]="base platform/shared platform/dos platform/dos/volume platform/dos/disk platform/dos/disk/container platform/dos/disk/fat platform/dos/disk/iso9660 platform/dos/disk/image"
  [platform/dos/host]="base platform/shared platform/dos platform/dos/volume platform/dos/folder platform/dos/disk platform/dos/disk/image platform/dos/host"
  [platform/console]="base platform/shared platform/console"
  [platform/console/terminal]="base platform/shared platform/console platform/console/terminal"
  [search]="base platform/shared platform/dos platform/console search"
  [ui]="base platform/shared platform/dos platform/console ui"
  [app]="base platform/* search ui app"
)

may_see() {  # may_see FOLDER INCLUDED_FOLDER
  local pattern patterns
  read -ra patterns <<<"${sees[$1]}"
  for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2053  # the pattern is a pattern
    [[ "$2" == $pattern ]] && return 0
  done
  return 1
}

status=0
declare -A edges=()
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for layer in base platform search ui app; do
  while IFS= read -r folder; do
    folder="${folder#"$source_dir"/}"
    [ "$folder" = platform ] && continue  # its rooms only
    if [ -z "${sees[$folder]+set}" ]; then
      echo "FAIL: $folder has no rule of what it may include" >&2
      status=1
      continue
    fi
    for file in "$source_dir/$folder"/*.h "$source_dir/$folder"/*.cpp; do
      [ -e "$file" ] || continue  # a folder of folders only
      case "$file" in *_test.cpp) continue ;; esac
      while IFS= read -r included; do
        target="$(dirname "$included")"
        if ! may_see "$folder" "$target"; then
          echo "FAIL: ${file#"$source_dir"/} includes $included, which $folder may not see" >&2
          status=1
        fi
        [ "$target" != "$folder" ] && edges["$folder"]+=" $target"
        unit="${file#"$source_dir"/}"
        [ "$layer" != app ] && echo "${unit%.*} ${included%.*}" >>"$work/units"
      done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    done
  done < <(find "$source_dir/$layer" -type d | sort)
done

if ! tsort "$work/units" >/dev/null 2>"$work/circle"; then
  echo "FAIL: sources include each other in a circle:" >&2
  sed -n 's/^tsort: /  /p' "$work/circle" >&2
  status=1
fi

probe() {  # probe LAYER HEADER: whether a source of LAYER that includes HEADER compiles
  printf '#include "%s"\n' "$2" >"$work/probe.cpp"
  "$cxx" -std=c++20 -fsyntax-only -I"$build_dir/layers/$1" "$work/probe.cpp" 2>/dev/null
}
probe search platform/dos/dos.h || { echo "FAIL: search cannot see platform" >&2; status=1; }
if probe search ui/box.h; then echo "FAIL: search can see ui" >&2; status=1; fi
if probe ui search/walk.h; then echo "FAIL: ui can see search" >&2; status=1; fi
if probe platform app/program.h; then echo "FAIL: platform can see app" >&2; status=1; fi
if probe base platform/dos/dos.h; then echo "FAIL: base can see platform" >&2; status=1; fi
for folder in $(printf '%s\n' "${!edges[@]}" | sort); do
  echo "$folder -> $(tr ' ' '\n' <<<"${edges[$folder]}" | sed '/^$/d' | sort -u | paste -sd ' ')"
done
[ "$status" = 0 ] && echo "every include runs downwards, and the platform's rooms include only what they share"
exit "$status"
