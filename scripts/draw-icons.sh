#!/usr/bin/env bash
# Redraws the icon pictures in resources/Icons from scripts/drawicons.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -fPIC -O1 -Isrc scripts/drawicons.cpp src/theme/symbolimage.cpp \
  $(pkg-config --cflags --libs Qt6Gui) -o "$work/drawicons"
QT_QPA_PLATFORM=offscreen "$work/drawicons" resources/Icons
