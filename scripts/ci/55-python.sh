#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python module as a user gets it: installed into a prefix beside the
# library and kvs, its pytest suite run against that installation (never
# against the build tree), then built by pip from the source tree into a
# virtual environment and imported there. Debian's python3 throughout,
# whatever python3 comes first on PATH. The build of 10-linux is reused
# when it is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$root/build/python"
python=/usr/bin/python3
jobs=${JOBS:-$(nproc)}
started=$SECONDS
step() { echo "55-python: $1 ($((SECONDS - started)) s)"; }
fail() { echo "55-python: $1" >&2; exit 1; }

build="$root/build/linux"
if [ ! -f "$build/CMakeCache.txt" ]; then
  build="$work/build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSET_WERROR=ON -DPAIRSET_BUILD_TESTS=OFF >/dev/null
fi
# The module is required here, for Debian's interpreter.
cmake "$build" -DPAIRSET_BUILD_PYTHON=ON -DPython_EXECUTABLE=$python >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -rf "$work/prefix" "$work/venv" "$work/run"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
step "built and installed into $work/prefix"

site=$(find "$work/prefix" -path '*/pairset/__init__.py' -printf '%h\n' | head -1)
[ -n "$site" ] || fail "the installed prefix holds no package pairset"
site=$(dirname "$site")
for file in __init__.py _types.py _pairset.pyi py.typed; do
  [ -f "$site/pairset/$file" ] || fail "the installed package lacks $file"
done
mkdir -p "$work/run"
# From a folder of its own, so that nothing of the source tree is imported.
imported=$(cd "$work/run" && PYTHONPATH="$site" $python -c 'import pairset; print(pairset.__file__)')
[[ "$imported" == "$site/"* ]] || fail "pairset was imported from $imported, not from the installation"
status=0
(cd "$work/run" && PYTHONPATH="$site" PAIRSET_KVS="$work/prefix/bin/kvs" \
  PAIRSET_TEST_DATA="$root/tests/serialize/data" \
  $python -m pytest -q -p no:cacheprovider -W error::pytest.PytestUnraisableExceptionWarning "$root/python/tests") || status=$?
# 5 is pytest's "no tests were collected": a failure here too.
[ "$status" -eq 0 ] || fail "pytest against the installed module failed (exit $status)"
step "pytest passed against the installed module"

# pip from the source tree, as a Python user builds it (no registry is
# reached: the build requirements come from the system).
$python -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-build-isolation --no-deps "$root" >/dev/null \
  || fail "pip install of the source tree failed"
(cd "$work/run" && "$work/venv/bin/python" -c '
import pairset
with pairset.Set() as s:
    s.put(1, "pip", "VT_String")
    assert pairset.Set.from_memory(s.to_memory())[1] == "pip"
') || fail "the module pip built does not work"
(cd "$work/run" && "$work/venv/bin/python" "$root/examples/python_sets.py") | diff -u "$root/examples/expected/python_sets.txt" - \
  || fail "the Python example's output is not what examples/expected/python_sets.txt says"
step "pip built the module from the source tree; the example runs"
