#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release of the checked-out commit into dist/: the source
# tarball (git archive), the Debian packages and the 32-bit Windows SDK
# archive, all built from that tarball's contents, then prints their
# SHA-256 sums (also in dist/SHA256SUMS). The version is the one of
# project(VERSION) in CMakeLists.txt; the top entry of CHANGELOG.md must
# name it, and the working tree must have no uncommitted changes.
#   scripts/release.sh          JOBS sets the parallel jobs (4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fail() { echo "release: $1" >&2; exit 1; }

version=$(sed -nE 's/^project\(pairset VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project(pairset VERSION x.y.z) in CMakeLists.txt"
top=$(grep -m 1 '^## ' CHANGELOG.md || true)
if ! grep -qE "^## \\[?v?${version//./\\.}\\]?([^0-9.]|$)" <<<"$top"; then
  fail "the top entry of CHANGELOG.md is '${top:-none}', not $version: name the release there first"
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  fail "the working tree has uncommitted changes; a release is built from a commit"
fi
commit=$(git rev-parse --short HEAD)

dist="$root/dist"
work="$root/build/release-$version"
rm -rf "$dist" "$work"
mkdir -p "$dist" "$work"
tarball="pairset-$version.tar.gz"
git archive --format=tar.gz --prefix="pairset-$version/" -o "$dist/$tarball" HEAD
tar -xzf "$dist/$tarball" -C "$work"
src="$work/pairset-$version"
echo "release: pairset $version from commit $commit"

# Dates written into the packages are the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
"$src/scripts/package.sh" deb "$dist"
"$src/scripts/package.sh" windows "$dist"

cd "$dist"
sha256sum -- * >SHA256SUMS
cat SHA256SUMS
