#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check-man.sh PAGE...: each manual page renders through man -l with groff's
# warnings on, and passes mandoc's lint, without a single message.
set -eu
fail=0
for page in "$@"; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || echo "man failed")
  out=$out$(mandoc -T lint -W warning "$page" 2>&1 || true)
  if [ -n "$out" ]; then
    echo "$out"
    fail=1
  fi
done
[ "$fail" -eq 0 ] || exit 1
echo "$# manual pages render cleanly"
