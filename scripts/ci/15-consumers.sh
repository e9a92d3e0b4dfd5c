#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library as its users get it: installed into a fresh prefix (shared,
# then static, then both into one), then consumed by small C and C++ programs through
# find_package, pkg-config, add_subdirectory and a plain -lpairset. Checks
# what the installed files promise: headers under include/pairset/, versioned
# SONAMEs, $ORIGIN run paths, no test entry points, a library that keeps
# calling its own functions, an API reference without warnings. Builds and
# runs examples/ against the installed package, and checks that every code
# block of the README and the guides is part of an example.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$root/build/consumers"
src="$root/tests/packaging"
jobs=${JOBS:-$(nproc)}
started=$SECONDS
step() { echo "15-consumers: $1 ($((SECONDS - started)) s)"; }
fail() { echo "15-consumers: $1" >&2; exit 1; }
# Nothing but a program's own run path may lead it to the libraries.
unset LD_LIBRARY_PATH
warnings=(-Wall -Wextra -Wpedantic -Werror)
# The folder the libraries are installed in (lib, or lib/<multiarch>).
libdir_of() { dirname "$(dirname "$(find "$1" -name pairset.pc)")"; }

rm -rf "$work"
for kind in shared static; do
  shared=$([ "$kind" = shared ] && echo ON || echo OFF)
  dir="$work/$kind"
  prefix="$dir/prefix"
  # No build type given: the library is built for release. The shared build
  # is installed where it was configured to go, the static one to a prefix
  # given only at install time (the files must follow either).
  if [ "$kind" = shared ]; then
    configured=(-DCMAKE_INSTALL_PREFIX="$prefix")
    installed=()
  else
    configured=()
    installed=(--prefix "$prefix")
  fi
  cmake -S "$root" -B "$dir/build" -DBUILD_SHARED_LIBS="$shared" -DPAIRSET_WERROR=ON \
    -DPAIRSET_BUILD_TESTS=OFF -DPAIRSET_BUILD_PYTHON=OFF "${configured[@]}" >/dev/null
  grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$dir/build/CMakeCache.txt" || fail "$kind: no Release by default"
  cmake --build "$dir/build" -j "$jobs" >/dev/null
  cmake --install "$dir/build" "${installed[@]}" >/dev/null
  step "$kind library built and installed"

  loose=$(find "$prefix/include" -mindepth 1 -maxdepth 1 ! -name pairset)
  [ -z "$loose" ] || fail "$kind: installed outside include/pairset/: $loose"
  libdir=$(libdir_of "$prefix")
  include="$prefix/include/pairset"
  run() { "$@" >/dev/null || fail "$kind: $* failed"; }

  # find_package and add_subdirectory: one consumer project, both ways.
  cmake -S "$src/consumer" -B "$dir/find_package" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$dir/find_package" -j "$jobs" >/dev/null
  run "$dir/find_package/consumer_c"
  run "$dir/find_package/consumer_cpp"
  cmake -S "$src/consumer" -B "$dir/add_subdirectory" -DPAIRSET_SOURCE_DIR="$root" \
    -DBUILD_SHARED_LIBS="$shared" >/dev/null
  cmake --build "$dir/add_subdirectory" -j "$jobs" >/dev/null
  run "$dir/add_subdirectory/consumer_c"
  run "$dir/add_subdirectory/consumer_cpp"
  step "$kind: find_package and add_subdirectory consumers run"

  # pkg-config, and the compiler alone.
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  out="$dir/direct"
  mkdir -p "$out"
  if [ "$kind" = shared ]; then
    pc_flags=$(pkg-config --cflags --libs pairset)
    plain_libs=(-lpairset)
    rpath=(-Wl,-rpath,"$libdir")
  else
    pc_flags=$(pkg-config --cflags --libs --static pairset)
    plain_libs=(-lpairset -llexicon -lrynutils -lACE -lstdc++)
    rpath=()
  fi
  # shellcheck disable=SC2086 # pkg-config's answer is a list of words
  cc "${warnings[@]}" "$src/consumer.c" $pc_flags "${rpath[@]}" -o "$out/pc_c"
  # shellcheck disable=SC2086
  c++ "${warnings[@]}" "$src/consumer.cpp" $pc_flags "${rpath[@]}" -o "$out/pc_cpp"
  cc "${warnings[@]}" "$src/consumer.c" -I"$include" -L"$libdir" "${plain_libs[@]}" "${rpath[@]}" -o "$out/plain_c"
  c++ "${warnings[@]}" "$src/consumer.cpp" -I"$include" -L"$libdir" "${plain_libs[@]}" "${rpath[@]}" -o "$out/plain_cpp"
  for program in pc_c pc_cpp plain_c plain_cpp; do
    run "$out/$program"
  done
  step "$kind: pkg-config and plain -lpairset consumers run"
done

# Both builds in one prefix, in either order: neither install takes the
# other's place. find_package and pairset.pc give the shared libraries unless
# the static ones are asked for (COMPONENTS static, pairset_USE_STATIC_LIBS,
# pairset-static.pc).
# linked_to PROGRAM: shared or static, by whether it needs libpairset.so.
linked_to() {
  if readelf -d "$1" | grep -q 'NEEDED.*\[libpairset\.so'; then echo shared; else echo static; fi
}
expect_link() {
  "$2" >/dev/null || fail "both ($order): $2 failed"
  [ "$(linked_to "$2")" = "$1" ] || fail "both ($order): $2 is not linked to the $1 libraries"
}
for order in "shared static" "static shared"; do
  dir="$work/both-${order// /-}"
  prefix="$dir/prefix"
  for kind in $order; do
    cmake --install "$work/$kind/build" --prefix "$prefix" >/dev/null
  done
  ls "$prefix"/lib*/cmake/pairset/pairset-shared-targets.cmake "$prefix"/lib*/cmake/pairset/pairset-static-targets.cmake \
    >/dev/null || fail "both ($order): a targets file is missing"
  cmake -S "$src/consumer" -B "$dir/default" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake -S "$src/consumer" -B "$dir/component" -DCMAKE_PREFIX_PATH="$prefix" -DPAIRSET_COMPONENTS=static >/dev/null
  cmake -S "$src/consumer" -B "$dir/variable" -DCMAKE_PREFIX_PATH="$prefix" -Dpairset_USE_STATIC_LIBS=ON >/dev/null
  for way in default component variable; do
    cmake --build "$dir/$way" -j "$jobs" >/dev/null
  done
  expect_link shared "$dir/default/consumer_cpp"
  expect_link static "$dir/component/consumer_cpp"
  expect_link static "$dir/variable/consumer_c"
  export PKG_CONFIG_PATH
  PKG_CONFIG_PATH="$(libdir_of "$prefix")/pkgconfig"
  pkg-config --cflags pairset | grep -q PAIRSET_STATIC && fail "both ($order): pairset.pc describes the static build"
  libdir=$(libdir_of "$prefix")
  # shellcheck disable=SC2046 # pkg-config's answer is a list of words
  c++ "${warnings[@]}" "$src/consumer.cpp" $(pkg-config --cflags --libs pairset) -Wl,-rpath,"$libdir" -o "$dir/pc_shared"
  # shellcheck disable=SC2046
  c++ "${warnings[@]}" "$src/consumer.cpp" $(pkg-config --cflags --libs pairset-static) -o "$dir/pc_static"
  expect_link shared "$dir/pc_shared"
  expect_link static "$dir/pc_static"
  step "both kinds installed ($order): shared by default, static on request"
done

# The examples of examples/ as a user builds them: a project of their own
# against the installed package, each program's output compared with the
# one it promises; and every C or C++ block of the README and the guides is
# part of one of them.
prefix="$work/shared/prefix"
cmake -S "$root/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLES_WERROR=ON >/dev/null
cmake --build "$work/examples" -j "$jobs" >/dev/null
"$root/examples/run.sh" "$work/examples" || fail "an example's output is not what examples/expected/ says"
"$root/examples/check_snippets.sh" || fail "the README or a guide shows code that no example compiles"
step "examples built against the installed package and run; documentation snippets checked"

# The shared libraries: a versioned SONAME each, found beside each other,
# no test entry point, and calls to their own exports bound to themselves.
libdir=$(libdir_of "$work/shared/prefix")
for name in pairset lexicon rynutils; do
  dynamic=$(readelf -d "$libdir/lib$name.so")
  grep -q "Library soname: \[lib$name\.so\.[0-9][0-9]*\]" <<<"$dynamic" || fail "lib$name.so: no versioned SONAME"
  grep -q 'Library runpath: \[\$ORIGIN\]' <<<"$dynamic" || fail "lib$name.so: run path is not \$ORIGIN"
done
if nm -D --defined-only "$libdir/libpairset.so" | grep -q pairset_internal_; then
  fail "libpairset.so exports test entry points"
fi
cc "${warnings[@]}" "$src/own_symbols.c" -I"$work/shared/prefix/include/pairset" -L"$libdir" -lpairset \
  -Wl,-rpath,"$libdir" -o "$work/shared/own_symbols"
"$work/shared/own_symbols" || fail "the installed library calls a program's functions of its own names"
"$work/shared/prefix/bin/kvs" --help >/dev/null || fail "the installed kvs does not start"
step "shared libraries: SONAMEs, run paths, exports and binding checked; the installed kvs starts"

command -v doxygen >/dev/null || fail "doxygen is missing (scripts/setup.sh build)"
cmake --build "$work/shared/build" --target docs >/dev/null
step "API reference built without warnings"
# The build made the reference and the manual pages, and the install took
# them, without the Debian packages' own files.
prefix="$work/shared/prefix"
[ -f "$prefix/share/doc/pairset/html/index.html" ] || fail "the API reference was not installed with the library"
MANPATH="$prefix/share/man" man CTkvs_ReadFile 2>/dev/null | grep -q 'CTkvs_ReadFile' ||
  fail "man CTkvs_ReadFile finds no page in the installed manual"
man -l "$prefix/share/man/man3/KVSet.3" 2>/dev/null | grep -q 'owning or borrowing' || fail "man -l KVSet.3 renders nothing"
debian_files=$(find "$prefix/share/doc" -name copyright -o -name 'changelog.Debian*')
[ -z "$debian_files" ] || fail "cmake --install put the packages' files: $debian_files"
step "reference and manual pages installed; man finds CTkvs_ReadFile"
