#!/usr/bin/env bash
# The thumbnail benchmark's own dependencies (never part of ./test).
set -euo pipefail
command -v vipsthumbnail >/dev/null && exit 0
SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends libvips-tools >/dev/null
