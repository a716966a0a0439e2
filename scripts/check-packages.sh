#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check-packages.sh DIR: the Debian packages in DIR, unpacked together into a
# throwaway folder (dpkg -x), hold every file of installed-files, their links
# resolve inside them, no file is in two packages, their programs run from
# there, and each package depends on the packages it needs and on none that
# it does not (dpkg -I).
set -eu
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^project(orvanta VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt")
ma=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
bad() { echo "$*"; fail=1; }

debs=$(ls "$dir"/*.deb | grep -v -- '-dbgsym_')
for d in $debs; do
  dpkg -x "$d" "$root"
  dpkg-deb -c "$d" | awk '$1 !~ /^d/ {print $6}' >>"$root.files"
done
trap 'rm -rf "$root" "$root.files"' EXIT
sort "$root.files" | uniq -d | while read -r f; do echo "in two packages: $f"; done | grep . && fail=1

# Man pages are compressed in a package; etc/ is the system's /etc.
for f in $(sed -e '/^#/d' -e "s|^LIB/|lib/$ma/|" -e "s|^PY/|lib/python3/dist-packages/|" -e '/^etc\//!s|^|usr/|' "$here/installed-files"); do
  [ -e "$root/$f" ] || [ -e "$root/$f.gz" ] || bad "in no package: /$f"
done
for l in $(find "$root" -type l); do
  case $(readlink "$l") in /*) bad "absolute link: ${l#"$root"}";; esac
  [ -e "$l" ] || bad "dangling link: ${l#"$root"}"
done
grep -q '^ivonacl = /usr/bin/espeak-engine$' "$root/usr/share/orvanta/orvanta.cfg.sample" ||
  bad "the packaged sample configuration does not name /usr/bin/espeak-engine"
# A system .pc file names /usr itself: pkg-config leaves only the literal
# system folders out of the flags.
for pc in orvanta velmira_mbrola; do
  grep -qx 'prefix=/usr' "$root/usr/lib/$ma/pkgconfig/$pc.pc" || bad "$pc.pc: prefix is not /usr"
done

# The packaged programs run from the unpacked files alone: each finds the
# packaged libraries it needs (through its run path, as installed).
u=$root/usr
[ "$("$u/bin/orvanta-say" --version 2>&1)" = "orvanta-say (Orvanta) $version" ] || bad "packaged orvanta-say does not run"
[ "$(printf 'za\305\274\303\263\305\202\304\207\n' | "$u/bin/velmira-prep" | od -An -tx1 | tr -d ' ')" = "7a61bff3b3e60a" ] ||
  bad "packaged velmira-prep does not find its libvelmira"
[ "$(echo ma | "$u/bin/phrase-driver" 2>&1 | head -n 1)" = "m 55" ] || bad "packaged phrase-driver does not load the module"
[ "$(echo QUIT | "$u/lib/speech-dispatcher-modules/sd_orvanta" "$root/etc/speech-dispatcher/modules/orvanta.conf" 2>&1)" = "210 OK QUIT" ] ||
  bad "packaged sd_orvanta does not run"
[ "$(ORVANTA_LIBRARY="$u/lib/$ma/liborvanta.so.0" PYTHONPATH="$u/lib/python3/dist-packages" \
     /usr/bin/python3 -c 'import orvanta; print(orvanta.to_iso2("Zażółć"))' 2>&1)" = "Zażółć" ] ||
  bad "packaged Python module orvanta does not load its library"
for server in espeak-engine espeak-bridge; do
  found=$(ldd "$u/bin/$server" | awk '$1 == "libpcaudio.so.0" {print $3}')
  [ -n "$found" ] && [ "$(readlink -f "$found")" = "$(readlink -f "$u/lib/$ma/orvanta/libpcaudio.so.0")" ] ||
    bad "packaged $server does not find its own libpcaudio.so.0"
done

# package | what its Depends must hold (space-separated) | what it must not name
while IFS='|' read -r pkg need never; do
  deb=$(ls "$dir/${pkg}_"*.deb 2>/dev/null || true)
  [ -n "$deb" ] || { bad "no package $pkg"; continue; }
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || bad "$pkg: version $(dpkg-deb -f "$deb" Version), not $version"
  deps=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//')
  for n in $need; do
    n=$(echo "$n" | sed -e "s/@V@/$version/" -e 's/_/ /g')
    echo "$deps" | grep -qx -- "$n" || bad "$pkg: does not depend on '$n' (Depends: $(echo $deps))"
  done
  [ -z "$never" ] || ! echo "$deps" | grep -qE -- "$never" || bad "$pkg: depends on $(echo "$deps" | grep -E -- "$never" | head -n 1)"
done <<TABLE
liborvanta0||orvanta|velmira|espeak|sox
liborvanta-dev|liborvanta0_(=_@V@)|velmira|espeak
orvanta-say|liborvanta0_(>=_.*) sox|velmira|espeak
orvanta-espeak|libespeak-ng1.*|orvanta|velmira
libvelmira-mbrola0||orvanta|velmira|espeak
libvelmira-mbrola-dev|libvelmira-mbrola0_(=_@V@)|orvanta|espeak
velmira-prep||orvanta|velmira|espeak
speech-dispatcher-orvanta|liborvanta0_(>=_.*) speech-dispatcher libsonic0.*|velmira|espeak
python3-orvanta|liborvanta0_(>=_@V@) python3:any|velmira|espeak
TABLE
[ "$fail" -eq 0 ] || exit 1
echo "packages hold every installed file, with the right dependencies"
