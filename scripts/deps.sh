#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, with apt-get, whatever of the build and test tools is missing.
set -eu
pkgs="cmake make g++ clang libclang-rt-14-dev reuse python3 python3-pytest dh-python pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libespeak-ng-dev espeak-ng-data espeak-ng sox libsox-fmt-base iproute2 util-linux hyperfine locales
      debhelper dpkg-dev fakeroot lintian man-db groff-base mandoc bash-completion
      libsonic-dev speech-dispatcher speech-dispatcher-espeak-ng pulseaudio pulseaudio-utils
      libsndfile1-dev
      unicode-data unicode-cldr-core
      orca xvfb xdotool dbus-x11 zenity at-spi2-core"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Orca speaks its role names in the session's language: the Orca test runs
# in Polish.
polish=yes
locale -a 2>/dev/null | grep -qix 'pl_PL.utf-\{0,1\}8' || polish=no
[ -z "$missing" ] && [ $polish = yes ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  [ -z "$missing" ] || echo "missing packages:$missing (run as root to install them)" >&2
  [ $polish = yes ] || echo "missing locale: pl_PL.UTF-8 (run as root to generate it)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ -n "$missing" ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi
if [ $polish = no ]; then
  sed -i 's/^# *\(pl_PL.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pl_PL.UTF-8 UTF-8' /etc/locale.gen || echo 'pl_PL.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen
fi
