#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, with apt-get, whatever of the build and test tools is missing.
set -eu
pkgs="cmake make g++ clang libclang-rt-14-dev reuse python3 python3-pytest dh-python pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libespeak-ng-dev espeak-ng-data sox libsox-fmt-base iproute2 util-linux hyperfine locales
      debhelper dpkg-dev fakeroot lintian man-db groff-base mandoc bash-completion
      libsonic-dev speech-dispatcher speech-dispatcher-espeak-ng pulseaudio pulseaudio-utils
      libsndfile1-dev
      unicode-data unicode-cldr-core"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing (run as root to install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing
