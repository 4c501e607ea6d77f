# Shared by scripts/pwk and scripts/test: make sure the build's Debian packages
# are present, then configure and build one build folder.
# Sourced, not run. Everything it prints goes to standard error, so that the
# program's own output on standard output stays clean.

PWK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PWK_PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev googletest libgtest-dev libgmock-dev libbenchmark-dev tmux groff-base dpkg-dev python3)

pwk_ensure_packages() {
  local missing=() p
  for p in "${PWK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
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
# the build says nothing unless it fails.
pwk_build() {
  local dir="$1"
  shift
  local log
  log="$(mktemp)"
  if ! {
    if [ ! -f "$dir/build.ninja" ]; then
      cmake -S "$PWK_ROOT" -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" -- --quiet
  } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  [ "${PWK_QUIET:-0}" = 1 ] || cat "$log" >&2
  rm -f "$log"
}
