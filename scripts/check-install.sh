#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check-install.sh BUILD-DIR VERSION: installs the build into a temporary
# prefix and checks that a user gets everything: programs, libraries,
# headers, pkg-config files, man pages, the stand-in engine with its voice,
# the sample configuration and the speech-dispatcher module (the list in
# installed-files); then builds a small C program against the installed
# library.
set -eu
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$(sed -n 's/^libdir=\${prefix}\///p' "$prefix"/lib*/pkgconfig/orvanta.pc 2>/dev/null || true)
[ -n "$lib" ] || lib=lib
missing=0
py=$(sed -n 's/^ORVANTA_PYTHON_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for f in $(sed -e '/^#/d' -e "s|^LIB/|$lib/|" -e "s|^PY/|$py/|" "$(dirname "$0")/installed-files"); do
  if [ ! -e "$prefix/$f" ]; then echo "not installed: $f"; missing=1; fi
done
[ "$missing" -eq 0 ] || exit 1
grep -q "ivonacl = $prefix/bin/espeak-engine" "$prefix/share/orvanta/orvanta.cfg.sample" || {
  echo "sample configuration does not name the installed engine"; exit 1; }

cat >"$prefix/probe.c" <<'C'
#include <stdio.h>
#include <orvanta.h>
int main(void) { puts(ORVA_version()); return 0; }
C
export PKG_CONFIG_PATH="$prefix/$lib/pkgconfig"
# The pkg-config files must point into this prefix by themselves: no
# --define-prefix, which would hide a prefix fixed at configure time.
real=$(cd "$prefix" && pwd -P)
for pc in orvanta velmira_mbrola; do
  for pair in "includedir include" "libdir $lib"; do
    set -- $pair
    dir=$(pkg-config --variable="$1" $pc)
    [ -d "$dir" ] && [ "$(cd "$dir" && pwd -P)" = "$real/$2" ] || {
      echo "$pc.pc: $1 is '$dir', not $prefix/$2"; exit 1; }
  done
done
# shellcheck disable=SC2046
cc -std=c99 -o "$prefix/probe" "$prefix/probe.c" $(pkg-config --cflags --libs orvanta)
out=$(LD_LIBRARY_PATH="$prefix/$lib" "$prefix/probe")
[ "$out" = "$version" ] || { echo "probe printed '$out'"; exit 1; }
# Installed programs find their libraries without LD_LIBRARY_PATH.
"$prefix/bin/orvanta-say" -h 2>&1 | grep -qxF "Orvanta $version" || { echo "installed orvanta-say does not run"; exit 1; }
[ "$(printf 'za\305\274\303\263\305\202\304\207\n' | "$prefix/bin/velmira-prep" | od -An -tx1 | tr -d ' ')" = "7a61bff3b3e60a" ] || {
  echo "installed velmira-prep does not find its libvelmira"; exit 1; }
# The installed module finds liborvanta from the server's module folder.
out=$(echo QUIT | "$prefix/lib/speech-dispatcher-modules/sd_orvanta" "$prefix/etc/speech-dispatcher/modules/orvanta.conf")
[ "$out" = "210 OK QUIT" ] || { echo "installed sd_orvanta does not run: '$out'"; exit 1; }
# The installed servers take the silent audio output installed with them,
# not the system's libpcaudio and its sound system.
for server in espeak-engine espeak-bridge; do
  [ -e "$prefix/bin/$server" ] || continue
  found=$(ldd "$prefix/bin/$server" | awk '$1 == "libpcaudio.so.0" {print $3}')
  [ -n "$found" ] && [ "$(readlink -f "$found")" = "$(readlink -f "$prefix/$lib/orvanta/libpcaudio.so.0")" ] || {
    echo "installed $server does not find its own libpcaudio.so.0"; exit 1; }
done
echo "install complete under a temporary prefix"
