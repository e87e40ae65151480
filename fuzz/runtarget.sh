#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds, after replaying its seeds (fuzz/seeds/<target>/
# and the built seeds/<target>/) and kept findings (fuzz/findings/<target>/):
#   bash fuzz/runtarget.sh <fuzz build folder> <seconds> <target> <work folder> [--fresh]
# New inputs go to <work folder>/corpus/ (emptied first with --fresh), findings to
# <work folder>/crashes/; a finding fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 seconds=$2 target=$3 work=$4
[ "${5:-}" != --fresh ] || rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/crashes"
inputs=()
for folder in "$here/seeds/$target" "$build/seeds/$target" "$here/findings/$target"; do
  [ -d "$folder" ] && inputs+=("$folder")
done
case $target in
projectfile) options=(-dict="$here/projectfile.dict" -max_len=65536) ;;
# A container takes more than 4 MiB.
apfs) options=(-max_len=$((5 << 20)) -rss_limit_mb=4096 -timeout=20) ;;
*) options=(-max_len=$((3 << 20)) -rss_limit_mb=4096 -timeout=20) ;;
esac
exec "$build/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" \
  -artifact_prefix="$work/crashes/" "$work/corpus" "${inputs[@]}"
