#!/usr/bin/env bash
# Renders the manual page and installs the build into a temporary prefix; refuses to install a
# folder that is not built, and installs the folder that ./scripts/pwk builds, from a copy of the
# sources; then, when the packaging tools are there, builds the Debian package and unpacks,
# installs and removes it in throwaway roots. A build for testing (sanitized, fuzzing or Debug)
# must refuse to install. Everything it makes lives in one temporary folder. Exit code 77: a
# part could not run here.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION release|testing
set -euo pipefail
build="$1"
source_dir="$2"
page="$source_dir/doc/pwk.1"
version="$3"
kind="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check_files ROOT PREFIX: exactly the program, its page, copyright file, changelog and shell
# completions are installed under ROOT/PREFIX (dpkg's own database in ROOT/var aside), zsh's in
# the folder of a distribution's packages under a prefix of /usr, else in the site's; the program
# executable, stripped and hardened; the page the one of the source tree; the changelog's latest
# entry the project's version; the copyright file the one of the sources.
check_files() {
  local root="$1" prefix="$2" found program="$1$2/bin/pwk" docs="$1$2/share/doc/pwk"
  local zsh=site-functions
  [ "$prefix" != /usr ] || zsh=vendor-completions
  found="$(cd "$root" && find . -path ./var -prune -o ! -type d -print | sort)"
  [ "$found" = "$(printf '.%s\n' "$prefix/bin/pwk" \
    "$prefix/share/bash-completion/completions/pwk" "$prefix/share/doc/pwk/changelog.gz" \
    "$prefix/share/doc/pwk/copyright" "$prefix/share/fish/vendor_completions.d/pwk.fish" \
    "$prefix/share/man/man1/pwk.1.gz" "$prefix/share/zsh/$zsh/_pwk")" ] ||
    fail "installed files under $prefix are not the program and its documents:"$'\n'"$found"
  [ -x "$program" ] || fail "$prefix/bin/pwk is not executable"
  local sections dynamic segments symbols
  sections="$(readelf -SW "$program")"
  for section in .symtab .comment .debug_info; do
    [[ "$sections" != *" $section "* ]] || fail "$prefix/bin/pwk keeps its $section section"
  done
  dynamic="$(readelf -dW "$program")"
  segments="$(readelf -lW "$program")"
  symbols="$(readelf --dyn-syms -W "$program")"
  [[ "$dynamic" == *BIND_NOW* ]] || fail "$prefix/bin/pwk is not linked with -z now"
  [[ "$segments" == *GNU_RELRO* ]] || fail "$prefix/bin/pwk is not linked with -z relro"
  [[ "$symbols" =~ __[a-z_]+_chk ]] || fail "$prefix/bin/pwk calls no checked (fortified) functions"
  gzip -dc "$root$prefix/share/man/man1/pwk.1.gz" | cmp -s - "$page" ||
    fail "$root$prefix/share/man/man1/pwk.1.gz is not the manual page of the source tree"
  [ "$(gzip -dc "$docs/changelog.gz" | head -n 1)" = "pwk ($version) unstable; urgency=medium" ] ||
    fail "the changelog's latest entry is not version $version"
  cmp -s "$docs/copyright" "$source_dir/doc/copyright" ||
    fail "$prefix/share/doc/pwk/copyright is not doc/copyright"
}

# The page renders without a single warning, on groff's default device and on a terminal's.
command -v groff >/dev/null || fail "groff is missing (Debian package groff-base)"
for device in "" -Tutf8; do
  warnings="$(groff -ww -z -man $device "$page" 2>&1)"
  [ -z "$warnings" ] || fail "groff -ww${device:+ $device} warns about the manual page:"$'\n'"$warnings"
done

# A build for testing is refused, and leaves nothing installed.
if [ "$kind" = testing ]; then
  if cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
    fail "cmake --install installed a build for testing"
  fi
  # CMake wraps the message over several lines.
  tr -s ' \n' '  ' <"$work/install.log" | grep -q "holds a build for testing, not for installing" ||
    fail "cmake --install failed without saying why:"$'\n'"$(cat "$work/install.log")"
  [ -z "$(find "$work/prefix" ! -type d 2>/dev/null)" ] || fail "the refused install left files"
  echo "rendered the page; the build for testing refuses to install"
  exit 0
fi

# cmake --install into a temporary prefix.
command -v readelf >/dev/null || fail "readelf is missing (Debian package binutils)"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed:"$'\n'"$(cat "$work/install.log")"
check_files "$work/prefix" ""
[[ "$(readelf -SW "$build/pwk")" == *" .symtab "* ]] || fail "the install stripped the build's own pwk"

# A folder that is configured but not built installs nothing, and says what to run.
cmake -S "$source_dir" -B "$work/unbuilt" -G Ninja -DPWK_TESTS=OFF >"$work/configure.log" 2>&1 ||
  fail "cmake could not configure a folder:"$'\n'"$(cat "$work/configure.log")"
if cmake --install "$work/unbuilt" --prefix "$work/unbuilt-prefix" >"$work/install.log" 2>&1; then
  fail "cmake --install installed a folder that is not built"
fi
tr -s ' \n' '  ' <"$work/install.log" |
  grep -qF "cmake --build $work/unbuilt && cmake --install $work/unbuilt" ||
  fail "the refused install does not say what to run:"$'\n'"$(cat "$work/install.log")"
[ ! -e "$work/unbuilt-prefix" ] || fail "the refused install left files"

# The folder that ./scripts/pwk makes, from a copy of the sources so that nothing is written to
# them, installs whole.
mkdir "$work/sources"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/sources" -xf -
"$work/sources/scripts/pwk" --version >"$work/scripts.log" 2>&1 ||
  fail "./scripts/pwk --version failed:"$'\n'"$(cat "$work/scripts.log")"
# Once built, it builds no more while nothing changes: the second run, as every later one, says
# nothing of its own.
for run in second third; do
  again="$("$work/sources/scripts/pwk" --version 2>&1)" ||
    fail "the $run ./scripts/pwk --version failed:"$'\n'"$again"
  [ "$again" = "$("$work/sources/build/pwk" --version)" ] ||
    fail "the $run ./scripts/pwk --version said:"$'\n'"$again"
done
cmake --install "$work/sources/build" --prefix "$work/scripts-prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install of the folder of ./scripts/pwk failed:"$'\n'"$(cat "$work/install.log")"
check_files "$work/scripts-prefix" ""

if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "cpack or dpkg-deb missing: the Debian package is not checked" >&2
  exit 77
fi

# The package: its file name, its control fields and its contents.
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
arch="$(dpkg --print-architecture)"
deb="$work/package/pwk_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no package pwk_${version}_${arch}.deb; made: $(ls "$work/package")"
for field in "Package=pwk" "Version=$version" "Architecture=$arch"; do
  [ "$(dpkg-deb -f "$deb" "${field%%=*}")" = "${field#*=}" ] || fail "control field is not $field"
done
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package names no libraries it needs"
# Its maintainers are the copyright file's contact, at an address of no domain kept for examples.
maintainer="$(dpkg-deb -f "$deb" Maintainer)"
[ "$maintainer" = "$(sed -n 's/^Upstream-Contact: //p' "$source_dir/doc/copyright")" ] ||
  fail "the package's maintainer $maintainer is not the copyright file's contact"
placeholder='@(.*\.)?(example\.(com|net|org)|test|invalid|localhost)>$'
[[ ! $maintainer =~ $placeholder ]] || fail "the package's maintainer $maintainer is a placeholder"
for library in libvhdi1 libvmdk1 libbfio1 zlib1g; do
  dpkg-deb -f "$deb" Depends | grep -q "$library" ||
    fail "the package does not depend on $library, which the container readers need"
done
dpkg-deb -x "$deb" "$work/unpacked"
check_files "$work/unpacked" /usr

# dpkg installs it into a root of its own and removes it again without a trace. dpkg needs to be
# root for that; the libraries it depends on are not in that root, hence --force-depends.
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: dpkg install and removal are not checked" >&2
  exit 77
fi
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_in_root() { dpkg --root="$root" --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1; }
dpkg_in_root --force-depends -i "$deb" || fail "dpkg -i failed:"$'\n'"$(cat "$work/dpkg.log")"
check_files "$root" /usr
dpkg_in_root -r pwk || fail "dpkg -r failed:"$'\n'"$(cat "$work/dpkg.log")"
left="$(cd "$root" && find . -path ./var -prune -o ! -name . -print)"
[ -z "$left" ] || fail "dpkg -r left files behind:"$'\n'"$left"
echo "installed, rendered and packaged pwk $version"
