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
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
