#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build, run and test (clang and libFuzzer's
# runtime for the fuzz targets), and any named as arguments; only the missing ones.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  zlib1g-dev libssl-dev libicu-dev libtiff-dev libpng-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  7zip sleuthkit libfshfs-utils dmg2img libtiff-tools icnsutils libplist-utils openssl
  xvfb xauth openbox x11-utils xdotool pigz fontconfig fonts-dejavu-core fonts-dejavu-extra fonts-noto-color-emoji
  libdeflate-dev apfsprogs libfsapfs-utils liblcms2-utils python3 tzdata
  clang libclang-rt-14-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm installs the peer readers the checks use; some nodejs packages bring it themselves.
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
