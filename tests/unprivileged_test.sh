#!/usr/bin/env bash
# Runs the test binary as a user may who is neither root nor allowed to log in: user and group
# 65534, with a login shell that refuses to run anything, also as SHELL, and nothing else of the
# caller's environment; in four shards at once. Exit code 77: the tests cannot be run as another
# user here (not root, or no setpriv), or that user cannot reach the build or the sources.
# Usage: unprivileged_test.sh TEST_BINARY SOURCE_DIR
set -euo pipefail
binary="$1"
source_dir="$2"

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "not root, so the tests cannot be run as another user"
command -v setpriv >/dev/null || skip "setpriv (Debian package util-linux) is missing"
nologin=/usr/sbin/nologin
[ -x "$nologin" ] || nologin=/sbin/nologin
[ -x "$nologin" ] || skip "no nologin shell to give the user"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
as_user() {
  (cd "$work" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH=/usr/bin:/bin HOME=/nonexistent SHELL="$nologin" LANG=C.UTF-8 "$@")
}
as_user test -x "$binary" || skip "user 65534 cannot reach $binary: a folder above it keeps others out"
as_user test -r "$source_dir/fuzz" || skip "user 65534 cannot read $source_dir"

shards=4
pids=()
for ((shard = 0; shard < shards; shard++)); do
  as_user GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$binary" --gtest_brief=1 \
    >"$work/shard-$shard.log" 2>&1 &
  pids+=($!)
done
status=0
for ((shard = 0; shard < shards; shard++)); do
  if ! wait "${pids[$shard]}"; then
    status=1
    echo "FAIL: shard $shard of the tests as user 65534:" >&2
    cat "$work/shard-$shard.log" >&2
  fi
done
[ $status -eq 0 ] && echo "every test passed or was skipped as user 65534, login shell $nologin"
exit $status
