#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shipped width on Linux: the tree cross-built for 32-bit x86 and its
# tests run under qemu-i386-static (threads included), so that what changes
# at 32 bits (pointer, size_t and long widths, alignment, the images' size
# arithmetic, display addresses) is executed, not only compiled. The fuzz
# seeds are replayed through the 32-bit readers among the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/linux-i386"
sysroot="$build/sysroot"
jobs=$(nproc)
started=$SECONDS
step() { echo "35-linux-i386: $1 ($((SECONDS - started)) s)"; }

# Debian's i386 ACE cannot be installed beside the 64-bit one, so ACE and
# GoogleTest are unpacked into a folder of this build. Packages are fetched
# only when that folder lacks the versions the package index names.
# The ACE run-time package carries its version in its name.
ace_runtime=$(apt-cache depends libace-dev:i386 2>/dev/null | sed -nE 's/^ *Depends: (libace-[0-9][^: ]*).*/\1/p' || true)
if [ -z "$ace_runtime" ]; then
  echo "35-linux-i386: the package index has no i386 packages; run scripts/setup.sh first" >&2
  exit 1
fi
packages=(libace-dev:i386 "$ace_runtime:i386" libgtest-dev:i386 libgmock-dev:i386)
wanted=$(apt-cache policy "${packages[@]}" | sed -nE 's/^ +Candidate: //p' | paste -sd' ')
if [ "$(cat "$sysroot.versions" 2>/dev/null)" != "$wanted" ]; then
  rm -rf "$sysroot" "$build/debs"
  mkdir -p "$build/debs"
  (cd "$build/debs" && apt-get download -qq "${packages[@]}")
  for deb in "$build"/debs/*.deb; do
    dpkg-deb -x "$deb" "$sysroot"
  done
  echo "$wanted" >"$sysroot.versions"
  step "i386 ACE and GoogleTest unpacked"
fi

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-linux-i386.cmake" \
  -DPAIRSET_I386_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSET_WERROR=ON -DPAIRSET_BUILD_TESTS=ON -DPAIRSET_TEST_SHARDS=8 >/dev/null
cmake --build "$build" -j "$jobs"
step "built"

# CTest starts each test program through qemu-i386-static (the toolchain's
# emulator), each as a few shards rather than one process per case: a start
# under the emulator costs more than most cases. Programs that the tests
# start in turn (the updater) reach the kernel: in a user namespace with a
# binfmt_misc of its own, 32-bit x86 programs go to the emulator too,
# whether or not this kernel can run them.
qemu=$(command -v qemu-i386-static)
i386_elf='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
in_emulating_namespace() {
  unshare --user --map-root-user --mount bash -c '
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc &&
      printf "%s" ":pairset-i386:M::$1:$2:$3:F" >/proc/sys/fs/binfmt_misc/register || exit 125
    shift 3
    exec "$@"' emulating "$i386_elf" "$i386_mask" "$qemu" "$@"
}
tests=(ctest --test-dir "$build" --output-on-failure -j "$jobs")
if in_emulating_namespace true 2>/dev/null; then
  in_emulating_namespace "${tests[@]}"
  step "tests passed under qemu-i386-static, started programs included"
elif /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "35-linux-i386: no binfmt_misc of our own here: programs that tests start run on this kernel's own 32-bit support"
  "${tests[@]}"
  step "tests passed under qemu-i386-static"
else
  # Only the updater's process tests start a 32-bit program themselves.
  echo "35-linux-i386: no binfmt_misc of our own and no 32-bit support in this kernel:" \
    "the updater's process tests (DllswapRun, DllswapAcrossFileSystems, DllswapExitCode) are left out"
  GTEST_FILTER='-DllswapRun.*:DllswapAcrossFileSystems.*:Cases/DllswapExitCode.*' "${tests[@]}"
  step "tests passed under qemu-i386-static"
fi
