# Shared by scripts/pwk, scripts/test and scripts/fuzz: make sure the Debian packages a script
# needs are present, then configure and build one build folder.
# Sourced, not run. Everything it prints goes to standard error, so that the
# program's own output on standard output stays clean.

PWK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# What building and running pwk needs; a script adds what else it needs to PWK_PACKAGES.
PWK_PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev)
# What the tests, the benchmarks and the install and package tests need besides (dosfstools,
# mtools and fdisk make the disk images the image reader is tested on; e2fsprogs, exfatprogs and
# ntfs-3g the volumes of other file systems it names).
PWK_TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev tmux groff-base dpkg-dev
  python3 lintian zsh fish dosfstools mtools fdisk e2fsprogs exfatprogs ntfs-3g)

pwk_ensure_packages() {
  local installed missing=() p
  # One query for all of them; it names the installed ones.
  installed="$(dpkg-query -W -f='${db:Status-Abbrev}${Package}\n' "${PWK_PACKAGES[@]}" 2>/dev/null |
    sed -n 's/^ii *//p')" || true
  for p in "${PWK_PACKAGES[@]}"; do
    [[ $'\n'"$installed"$'\n' == *$'\n'"$p"$'\n'* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "pwk: missing Debian packages; install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "pwk: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq "${missing[@]}" >&2
}

# pwk_build DIR [cmake options...]: configure DIR when it is new, then build. With PWK_QUIET=1
# the build says nothing unless it fails. PWK_TARGET names the one target to build (default:
# all of them).
pwk_build() {
  local dir="$1"
  shift
  local log
  log="$(mktemp)"
  if ! {
    if [ ! -f "$dir/build.ninja" ]; then
      cmake -S "$PWK_ROOT" -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" ${PWK_TARGET:+--target "$PWK_TARGET"} -- --quiet
  } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  [ "${PWK_QUIET:-0}" = 1 ] || cat "$log" >&2
  rm -f "$log"
}
