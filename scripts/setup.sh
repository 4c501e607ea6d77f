# Shared by scripts/pwk, scripts/test and scripts/fuzz: make sure the Debian packages a script
# needs are present, then configure and build one build folder.
# Sourced, not run. Everything it prints goes to standard error, so that the
# program's own output on standard output stays clean.

PWK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# What building and running pwk needs (for the containers of emulators and virtual machines,
# libvhdi and libvmdk, the libbfio they read through, and zlib); a script adds what else it
# needs to PWK_PACKAGES.
PWK_PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev libvhdi-dev libvmdk-dev libbfio-dev
  zlib1g-dev)
# What the tests, the benchmarks and the install and package tests need besides (dosfstools,
# mtools and fdisk make the disk images the image reader is tested on; e2fsprogs, exfatprogs and
# ntfs-3g the volumes of other file systems it names; genisoimage and xorriso the CD images,
# which isoinfo, from genisoimage, and libcdio-utils' iso-info list; qemu-utils the containers;
# the compressors the other kinds of image that are told apart).
PWK_TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev tmux groff-base dpkg-dev
  python3 lintian zsh fish dosfstools mtools fdisk e2fsprogs exfatprogs ntfs-3g genisoimage xorriso
  libcdio-utils qemu-utils xz-utils bzip2 zstd strace)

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
  pwk_apt_get update -qq
  pwk_apt_get install -y -qq "${missing[@]}"
}

# pwk_apt_get ARGS...: apt-get ARGS, its output on standard error. While another apt-get or
# dpkg holds a lock that it needs, it waits, as apt-get itself can wait for dpkg's lock, and
# says so once; after ten minutes it gives up with apt-get's own message.
pwk_apt_get() {
  local errors waited=0
  errors="$(mktemp)"
  until apt-get -o DPkg::Lock::Timeout=600 "$@" >&2 2>"$errors"; do
    if ! grep -q '^E: Could not get lock' "$errors" || [ "$waited" -ge 600 ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return 1
    fi
    [ "$waited" -gt 0 ] ||
      echo "pwk: waiting for the apt-get or dpkg that holds $(sed -n 's/^E: Could not get lock \([^ ]*[^ .]\).*/\1/p' "$errors" | head -n 1) to finish" >&2
    sleep 1
    waited=$((waited + 1))
  done
  cat "$errors" >&2
  rm -f "$errors"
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
