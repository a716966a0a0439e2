#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check-man-example.sh PAGE INCLUDE-DIR LIBRARY: the C program in the page's
# EXAMPLE (PRZYKŁAD) section, as a reader sees it in man, compiles without a
# warning against the header and the library, and runs: with a voice that
# cannot be opened it reports the library's message and exits with 1.
set -eu
page=$1 include=$2
libdir=$(cd "$(dirname "$3")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null |
  awk '/^(EXAMPLE|PRZYKŁAD)/ {on = 1} on && /#include/ && !indent {match($0, /^ */); indent = RLENGTH}
       indent { print substr($0, indent + 1) } indent && /^ *}$/ && match($0, /^ */) && RLENGTH == indent { exit }' \
  >"$work/example.c"
grep -q 'main' "$work/example.c" || { echo "no example program in $page"; exit 1; }
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$include" -o "$work/example" "$work/example.c" \
   -L"$libdir" -lorvanta
cd "$work"
printf '[ewa]\nfrequency = 22050\n' >orvanta.cfg
status=0
HOME=$work LD_LIBRARY_PATH=$libdir ./example ewa >out 2>err || status=$?
if [ "$status" -ne 1 ] || [ "$(cat err)" != "ewa: Brak parametru 'mode' w sekcji [ewa]" ]; then
  echo "example exited with $status, printing: $(cat err)"; exit 1
fi
echo "the example of $page compiles and runs"
