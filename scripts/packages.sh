#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# packages.sh [OUT-DIR]: builds the Debian packages from a copy of the tree in
# a temporary folder (the tree itself gets no build leftovers), runs lintian on
# them and checks what they hold (check-packages.sh).  With OUT-DIR the .deb
# files are kept there.  The package build runs the tests too, as a build
# on a Debian builder would.
set -eu
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/orvanta
mkdir "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # The files of the tree as they are now, committed or not.
  git ls-files --cached --others --exclude-standard | while read -r f; do
    [ -e "$f" ] && printf '%s\n' "$f"
  done | tar -cf - -T - | tar -xf - -C "$src"
else
  tar -cf - --exclude='./build*' --exclude=./fuzz/crashes . | tar -xf - -C "$src"
fi

echo "building the packages"
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$(nproc)" \
   dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || {
  cp "$work/build.log" build-packages.log
  grep -E "Test +#[0-9]+: .*(Failed|Timeout)" build-packages.log | head -n 20
  tail -n 80 build-packages.log; echo "package build failed (its whole log: build-packages.log)"; exit 1; }

changes=$(ls "$work"/*.changes)
# Errors and warnings both fail: a warning that stays is overridden in
# debian/*.lintian-overrides with its reason.
lintian --fail-on error,warning "$changes" || {
  echo "lintian found errors or warnings"; exit 1; }

scripts/check-packages.sh "$work"
if [ "$#" -gt 0 ]; then
  mkdir -p "$1"
  cp "$work"/*.deb "$1"/
fi
echo "packages built and checked"
