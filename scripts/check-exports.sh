#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check-exports.sh LIBRARY VERSION-SCRIPT: the library's defined dynamic
# symbols must be exactly the global names of the version script, and when
# the script names a version node, each of them must carry it as its default
# version (so a program linked today keeps binding to these very names).
set -eu
lib=$1 map=$2
want=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p' "$map" | grep -v '^local$' | sort -u)
node=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_.]*\)[[:space:]]*{.*/\1/p' "$map" | head -n 1)
symbols=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | grep -v '^_')
have=$(echo "$symbols" | sed 's/@.*//' | sort -u)
if [ "$want" != "$have" ]; then
  echo "exported names differ from $map:"
  diff -u /dev/fd/3 /dev/fd/4 3<<W 4<<H || true
$want
W
$have
H
  exit 1
fi
if [ -n "$node" ]; then
  stray=$(echo "$symbols" | grep -v "@@$node\$" || true)
  if [ -n "$stray" ]; then
    echo "exported without the version node $node:"
    echo "$stray"
    exit 1
  fi
fi
echo "exports match: $(echo "$have" | wc -l) names${node:+ under $node}"
