#!/bin/sh
# check-exports.sh LIBRARY VERSION-SCRIPT: the library's defined dynamic
# symbols must be exactly the global names of the version script.
set -eu
lib=$1 map=$2
want=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p' "$map" | grep -v '^local$' | sort -u)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | grep -v '^_' | sort -u)
if [ "$want" != "$have" ]; then
  echo "exported names differ from $map:"
  diff -u /dev/fd/3 /dev/fd/4 3<<W 4<<H || true
$want
W
$have
H
  exit 1
fi
echo "exports match: $(echo "$have" | wc -l) names"
