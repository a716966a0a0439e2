#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check-layers.sh TABLE: each line of TABLE is
# "concern|deps|kind|objects|sources", deps separated by spaces, kind "leaf"
# or "layer", object files and source files separated by ";".  Reads the
# symbols of every object file with nm and fails when an object calls (or
# reads) a symbol that another concern defines and that concern is not among
# its deps (a lower layer reaching a higher one, or a reach the table does
# not show), or when a leaf calls the system for a socket, a name lookup or a
# process.  A header can reach upward without a symbol (a constant, an
# inline function, a type), so the include graph is held to the same deps:
# a header belongs to the concern with a source of its stem (x.h to x.cpp),
# else to the one whose source stem starts its name (x_y.h to x.cpp), and a
# concern's sources and headers may include only its own headers and those
# of its deps.
set -eu
table=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

: >"$work/defined"
: >"$work/used"
: >"$work/leaves"
: >"$work/sources"
while IFS='|' read -r concern deps kind objects sources; do
  [ -n "$concern" ] || continue
  old_ifs=$IFS
  IFS=';'
  for src in $sources; do
    printf '%s %s\n' "$concern" "$src" >>"$work/sources"
  done
  IFS=$old_ifs
  printf '%s %s\n' "$concern" "$deps" >>"$work/deps"
  [ "$kind" = leaf ] && echo "$concern" >>"$work/leaves"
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

status=0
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
' "$work/deps" "$work/defined" "$work/used" || status=1

# The calls that make a socket, look a name up or start, wait for or signal
# a process (glibc may add a version or a fortify suffix to the name).
awk '
  FILENAME == ARGV[1] { leaf[$1] = 1; next }
  ($2 in leaf) {
    name = $1
    sub(/@.*/, "", name)
    sub(/^__/, "", name)
    sub(/_chk$/, "", name)
    if (name ~ /^(socket|socketpair|connect|bind|listen|accept4?|send|sendto|sendmsg|recv|recvfrom|recvmsg|poll|ppoll|select|pselect|epoll_.*|gethostbyname.*|getaddrinfo|fork|vfork|clone|execl.*|execv.*|execve|posix_spawn.*|waitpid|wait|wait4|waitid|kill|popen|system)$/) {
      printf "leaf %s (%s) calls %s\n", $2, $3, $1
      bad = 1
    }
  }
  END { exit bad }
' "$work/leaves" "$work/used" || status=1

# The include graph: each source's headers, and the headers in the sources'
# folders, by owner.
: >"$work/stems"
: >"$work/dirs"
while read -r concern src; do
  [ -f "$src" ] || { echo "missing source file of $concern: $src"; exit 1; }
  base=${src##*/}
  printf '%s %s\n' "${base%.*}" "$concern" >>"$work/stems"
  dirname "$src" >>"$work/dirs"
done <"$work/sources"
: >"$work/files"
cat "$work/sources" >"$work/files"
for dir in $(sort -u "$work/dirs"); do
  for h in "$dir"/*.h; do
    [ -f "$h" ] && echo "- $h" >>"$work/files"
  done
done
: >"$work/includes"
while read -r concern file; do
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
    while read -r header; do printf '%s %s %s\n' "$concern" "$file" "${header##*/}"; done >>"$work/includes"
done <"$work/files"
awk '
  function owner(name,   stem) {
    stem = name
    sub(/\.[^.]*$/, "", stem)
    for (;;) {
      if (stem in of) return of[stem]
      if (stem !~ /_/) return ""
      sub(/_[^_]*$/, "", stem)
    }
  }
  FILENAME == ARGV[1] { allowed[$1] = " " $1 " "; for (i = 2; i <= NF; ++i) allowed[$1] = allowed[$1] $i " "; next }
  FILENAME == ARGV[2] { of[$1] = $2; next }
  {
    user = $1; file = $2; header = $3
    if (user == "-") {
      # A header is checked as part of the concern that owns it.
      n = split(file, parts, "/")
      user = owner(parts[n])
      if (user == "") next
    }
    o = owner(header)
    if (o == "" || index(allowed[user], " " o " ") > 0) next
    printf "%s (%s) includes %s of %s, which it does not depend on\n", user, file, header, o
    bad = 1
  }
  END { exit bad }
' "$work/deps" "$work/stems" "$work/includes" || status=1

if [ "$status" -ne 0 ]; then
  echo "the object files or their includes break the layers (see the table in liborvanta/CMakeLists.txt)"
  exit 1
fi
echo "every call stays within the layers"
