#!/bin/sh
# check-layers.sh TABLE: each line of TABLE is "concern|deps|objects", deps
# separated by spaces and object files by ";".  Reads the symbols of every
# object file with nm and fails when an object calls (or reads) a symbol that
# another concern defines and that concern is not among its deps: a lower
# layer reaching a higher one, or a reach the table does not show.
set -eu
table=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

: >"$work/defined"
: >"$work/used"
while IFS='|' read -r concern deps objects; do
  [ -n "$concern" ] || continue
  printf '%s %s\n' "$concern" "$deps" >>"$work/deps"
  old_ifs=$IFS
  IFS=';'
  for obj in $objects; do
    IFS=$old_ifs
    [ -f "$obj" ] || { echo "missing object file of $concern: $obj"; exit 1; }
    # Strong definitions only: inline functions and templates (weak, "W" or
    # "V") are copied into every object that uses them.
    nm --defined-only "$obj" | awk -v c="$concern" '$2 ~ /^[TDBR]$/ { print $3, c }' >>"$work/defined"
    nm --undefined-only "$obj" | awk -v c="$concern" -v o="$obj" '{ print $2, c, o }' >>"$work/used"
    IFS=';'
  done
  IFS=$old_ifs
done <"$table"

[ -s "$work/defined" ] || { echo "no symbols found in the object files"; exit 1; }

awk '
  FILENAME == ARGV[1] { allowed[$1] = " " $1 " "; for (i = 2; i <= NF; ++i) allowed[$1] = allowed[$1] $i " "; next }
  FILENAME == ARGV[2] { owner[$1] = $2; next }
  {
    sym = $1; user = $2; obj = $3
    if (!(sym in owner)) next
    if (index(allowed[user], " " owner[sym] " ") == 0) {
      printf "%s (%s) uses %s of %s, which it does not depend on\n", user, obj, sym, owner[sym]
      bad = 1
    }
  }
  END { exit bad }
' "$work/deps" "$work/defined" "$work/used" || {
  echo "a concern reaches one it does not depend on (see the table in liborvanta/CMakeLists.txt)"
  exit 1
}
echo "every call stays within the layers"
