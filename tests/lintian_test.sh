#!/usr/bin/env bash
# Builds the Debian package of a release build into a temporary folder and fails on any error
# or warning lintian finds in it. Exit code 77: lintian is not installed, or the build is one
# for testing, which makes no package.
# Usage: lintian_test.sh BUILD_DIR release|testing
set -euo pipefail
build="$1"
kind="$2"
if [ "$kind" != release ]; then
  echo "a build for testing makes no package" >&2
  exit 77
fi
if ! command -v lintian >/dev/null || ! command -v cpack >/dev/null; then
  echo "lintian or cpack missing: the package is not checked (Debian packages lintian, cmake)" >&2
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
  echo "FAIL: cpack failed:"$'\n'"$(cat "$work/cpack.log")" >&2
  exit 1
}
# lintian warns on stderr that it runs as root; its findings go to standard output.
if ! findings="$(lintian --fail-on error,warning "$work"/pwk_*.deb 2>/dev/null)"; then
  echo "FAIL: lintian finds errors or warnings:"$'\n'"$findings" >&2
  exit 1
fi
echo "lintian: no error, no warning${findings:+; besides: $findings}"
