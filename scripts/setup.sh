#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that are missing from the named lists of
# scripts/packages/ (one area's packages each, one a line):
#   setup.sh main        only what ./scripts/run.sh needs (main.txt)
#   setup.sh [all]       every list: the build, the tests and every CI stage
#   setup.sh fuzz docs   the lists named
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=()
if [ $# -eq 0 ] || [ "$*" = all ]; then
  lists=("$here"/packages/*.txt)
else
  for name in "$@"; do
    if [ ! -f "$here/packages/$name.txt" ]; then
      echo "setup: no package list $name (lists: $(cd "$here/packages" && ls *.txt | sed 's/\.txt$//' | tr '\n' ' '))" >&2
      exit 2
    fi
    lists+=("$here/packages/$name.txt")
  done
fi

wanted=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
# The i386 list's i686 cross compiler and gcc-multilib (which g++-multilib
# needs) exclude each other in Debian: installing one removes the other.
# Say so rather than let apt remove what the user installed.
if printf '%s\n' "${missing[@]}" | grep -qx 'g++-i686-linux-gnu'; then
  for multilib in gcc-multilib g++-multilib; do
    if dpkg-query -W -f='${Status}' "$multilib" 2>/dev/null | grep -q 'install ok installed'; then
      echo "setup: the linux-i386 list's g++-i686-linux-gnu cannot be installed beside $multilib" \
        "(Debian's packages conflict): remove $multilib first, or leave out linux-i386" >&2
      exit 2
    fi
  done
fi
# Another package manager run (an unattended upgrade, a second setup) may
# hold the locks: apt waits for them, for at most PAIRSET_APT_LOCK_WAIT
# seconds (default 600), instead of giving up at once.
wait_lock=(-o "DPkg::Lock::Timeout=${PAIRSET_APT_LOCK_WAIT:-600}")
echo "setup: installing ${missing[*]}"
$sudo apt-get "${wait_lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
