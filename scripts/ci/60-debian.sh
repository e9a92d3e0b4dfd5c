#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages as a user gets them: built with CPack
# (scripts/package.sh deb), checked by lintian (no errors; the suppressed
# tags are in scripts/ci/lintian-suppressions with their reasons),
# installed with apt, then used from the system alone: the examples built
# with find_package and no prefix path and run, pkg-config, kvs on an image,
# the Python module imported by Debian's python3.
# The packages are removed again, whatever happened.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$root/build/debian"
dist="$work/dist"
started=$SECONDS
step() { echo "60-debian: $1 ($((SECONDS - started)) s)"; }
fail() { echo "60-debian: $1" >&2; exit 1; }
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

rm -rf "$work"
"$root/scripts/package.sh" deb "$dist"
packages=()
for deb in "$dist"/*.deb; do
  packages+=("$(dpkg-deb -f "$deb" Package)")
done
step "packages built: ${packages[*]}"

expect_field() {
  local value
  value=$(dpkg-deb -f "$dist/$1"_*.deb "$2")
  [[ "$value" == $3 ]] || fail "$1: $2 is '$value', not '$3'"
}
major=$(sed -nE 's/^project\(pairset VERSION ([0-9]+)\..*/\1/p' "$root/CMakeLists.txt")
[ ${#packages[@]} -eq 5 ] || fail "expected 5 packages, got ${packages[*]}"
expect_field "libpairset$major" Multi-Arch same
expect_field "libpairset$major" Depends '*libace*'
expect_field libpairset-dev Depends "*libpairset$major (= *"
expect_field pairset-doc Architecture all
expect_field pairset-tools Depends "*libpairset$major (= *"
expect_field python3-pairset Depends "*libpairset$major (= *"
expect_field python3-pairset Depends '*python3 (>= 3.*'
contents() { dpkg-deb -c "$dist/$1"_*.deb | awk '{print $6}'; }
grep -qx './usr/lib/.*/libpairset\.a' <<<"$(contents libpairset-dev)" || fail "libpairset-dev holds no static library"
grep -qx './usr/lib/.*/libpairset\.so' <<<"$(contents libpairset-dev)" || fail "libpairset-dev holds no libpairset.so link"
grep -qx './usr/lib/.*/libpairset\.so\.[0-9.]*' <<<"$(contents "libpairset$major")" || fail "libpairset$major holds no shared library"
grep -qx './usr/lib/python3/dist-packages/pairset/_pairset\..*\.so' <<<"$(contents python3-pairset)" \
  || fail "python3-pairset holds no module in Debian's python3 folder"
grep -qx './usr/lib/python3/dist-packages/pairset/py\.typed' <<<"$(contents python3-pairset)" \
  || fail "python3-pairset holds no py.typed"
grep -qx './usr/share/man/man3/CTkvs_ReadFile\.3\.gz' <<<"$(contents libpairset-dev)" ||
  fail "libpairset-dev holds no manual page per function"
grep -qx './usr/share/doc/pairset/html/index\.html' <<<"$(contents pairset-doc)" || fail "pairset-doc holds no API reference"

# The copyright file carries the license text of LICENSE, line by line.
copyright=$(dpkg-deb --fsys-tarfile "$dist/libpairset$major"_*.deb | tar -xO "./usr/share/doc/libpairset$major/copyright")
while IFS= read -r line; do
  [ -z "$line" ] || grep -qxF " $line" <<<"$copyright" || fail "the copyright file lacks the license's line: $line"
done < <(tail -n +2 "$root/LICENSE")

# lintian: errors fail, warnings are shown.
lintian --fail-on error --suppress-tags-from-file "$root/scripts/ci/lintian-suppressions" \
  --tag-display-limit 0 "$dist"/*.deb || fail "lintian reports errors"
step "lintian: no errors"

for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    fail "$package is installed already; remove it first (this stage removes what it installs)"
  fi
done
remove() { DEBIAN_FRONTEND=noninteractive $sudo apt-get remove --purge -y -qq "${packages[@]}" >/dev/null || true; }
trap remove EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$dist"/*.deb >/dev/null
step "installed"

# Nothing but the system's own folders leads to the library.
unset LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH
cmake -S "$root/examples" -B "$work/examples" -DEXAMPLES_WERROR=ON >/dev/null
cmake --build "$work/examples" -j "${JOBS:-4}" >/dev/null
"$root/examples/run.sh" "$work/examples"
version=$(sed -nE 's/^project\(pairset VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
[ "$(pkg-config --modversion pairset)" = "$version" ] || fail "pkg-config does not find pairset $version"
# The static libraries of libpairset-dev, by pkg-config.
# shellcheck disable=SC2046 # pkg-config's answer is a list of words
c++ "$root/tests/packaging/consumer.cpp" $(pkg-config --cflags --libs pairset-static) -o "$work/static_consumer"
"$work/static_consumer" >/dev/null || fail "a program linked with pairset-static.pc failed"
readelf -d "$work/static_consumer" | grep -q 'NEEDED.*libpairset' && fail "pairset-static.pc linked the shared library"
kvs --help >/dev/null || fail "kvs --help failed"
kvs show "$root/tests/serialize/data/rich_set.kvs" >"$work/show.txt" || fail "kvs show failed"
grep -q 'file image' "$work/show.txt" || fail "kvs show printed: $(head -3 "$work/show.txt")"
command -v dllswap >/dev/null || fail "dllswap is not installed"
(cd "$work" && env -u PYTHONPATH /usr/bin/python3 -c '
import pairset
assert pairset.__file__.startswith("/usr/lib/python3/dist-packages/"), pairset.__file__
with pairset.Set() as s:
    s.put(1, "deb", "VT_String")
    assert pairset.Set.from_memory(s.to_memory())[1] == "deb"
') || fail "Debian's python3 cannot use the installed module"
man CTkvs_ReadFile 2>/dev/null | grep -q CTkvs_ReadFile || fail "man CTkvs_ReadFile finds no page"
step "examples, pkg-config, kvs, the manual pages and the Python module work against the installed packages"

remove
trap - EXIT
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    fail "$package is still installed"
  fi
done
step "removed"
