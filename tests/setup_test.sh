#!/usr/bin/env bash
# The package set-up that ./scripts/pwk and ./scripts/test share, over stand-ins for apt-get,
# dpkg-query and id in a folder of their own: as root it installs what is missing, waits while
# another apt-get or dpkg holds a lock (saying so once), and stops on any other failure of
# apt-get with apt-get's own message.
# Usage: setup_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir "$work/bin"
# No package is installed; the user is root.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
# apt-get fails as its lock is held as often as $work/held says, then as $work/outcome says.
cat >"$work/bin/apt-get" <<'STAND_IN'
#!/bin/sh
echo "$*" >>"$WORK/calls"
held="$(cat "$WORK/held")"
if [ "$held" -gt 0 ]; then
  echo $((held - 1)) >"$WORK/held"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
if [ "$(cat "$WORK/outcome")" = broken ]; then
  echo "E: Unable to locate package pwk-stand-in" >&2
  exit 100
fi
echo "installed"
STAND_IN
chmod +x "$work/bin/"*

# ensure HELD OUTCOME: pwk_ensure_packages for one missing package; its status, and what it
# said in $work/said.
ensure() {
  echo "$1" >"$work/held"
  echo "$2" >"$work/outcome"
  : >"$work/calls"
  WORK="$work" PATH="$work/bin:$PATH" bash -c 'set -euo pipefail; . "$1/scripts/setup.sh"
    PWK_PACKAGES=(pwk-stand-in); pwk_ensure_packages' _ "$source_dir" >"$work/said" 2>&1
}

ensure 2 fine || fail "the set-up did not wait for the lock:"$'\n'"$(cat "$work/said")"
[ "$(grep -c 'pwk: waiting for the apt-get or dpkg that holds /var/lib/apt/lists/lock to finish' \
  "$work/said")" = 1 ] || fail "the wait is not said once:"$'\n'"$(cat "$work/said")"
! grep -q '^E:' "$work/said" || fail "the lock's messages were shown:"$'\n'"$(cat "$work/said")"
[ "$(cut -d' ' -f3- "$work/calls")" = "update -qq
update -qq
update -qq
install -y -qq pwk-stand-in" ] || fail "apt-get was called as:"$'\n'"$(cat "$work/calls")"
grep -q -- '-o DPkg::Lock::Timeout=' "$work/calls" || fail "apt-get is not asked to wait for dpkg"

if ensure 0 broken; then fail "the set-up went on after apt-get failed"; fi
grep -q '^E: Unable to locate package pwk-stand-in' "$work/said" ||
  fail "apt-get's own message is not shown:"$'\n'"$(cat "$work/said")"
! grep -q 'waiting' "$work/said" || fail "a failure that is no lock was waited on"
echo "the set-up waits for apt's lock and stops on its other failures"
