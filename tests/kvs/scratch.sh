# SPDX-License-Identifier: MIT
# Sourced by the kvs process tests: the case runs in a scratch folder of its
# own, removed at exit, and fail counts a failure and lets the case go on.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
