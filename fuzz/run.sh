#!/usr/bin/env bash
# Fuzzes the readers of outside input with libFuzzer for a bounded time (not part of CI):
#   bash fuzz/run.sh [seconds] [target...]     (default 60 seconds for each target)
# Targets: projectfile, udif, hfsplus, lzfse, dsstore, alias, icns, encryptedheader.
# The disk-image targets start from seeds that fuzz/makeseeds.cpp writes with our own writers.
# Findings land in build-fuzz/crashes/<target>/; keep each as a fixture in the tests of its
# area (tests/model/data/fuzz/ for project files).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(projectfile udif hfsplus lzfse dsstore alias icns encryptedheader)
bash scripts/setup.sh clang
out=build-fuzz
mkdir -p "$out/obj"
sanitize=(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
flags=(-std=c++20 -g -O1 -fPIC -Isrc "${sanitize[@]}")
# shellcheck disable=SC2207 # word splitting of the flags is meant
libs=($(pkg-config --libs zlib libcrypto icu-uc libdeflate) -lpthread)

build_projectfile() {
  # The reader and the records it builds; the rest of the model reaches into other areas.
  local sources=()
  for f in projectreader projectwriter jsonvalue strictutf8 uuidtext options codablecolor \
    dmgitem dmgoverlayimage dmgtextoverlay dmgproject iconlayout; do
    sources+=("src/model/$f.cpp")
  done
  # shellcheck disable=SC2046 # word splitting of the flags is meant
  clang++ "${flags[@]}" -fsanitize=fuzzer $(pkg-config --cflags Qt6Core Qt6Gui) \
    fuzz/projectfile_fuzz.cpp "${sources[@]}" \
    $(pkg-config --libs Qt6Core Qt6Gui) -o "$out/projectfile_fuzz"
}

# The disk-image library, once, instrumented for every target that links it.
build_diskimage() {
  [ -f "$out/diskimage.a" ] && [ -x "$out/makeseeds" ] && [ -z "$(find src/diskimage fuzz -newer "$out/diskimage.a" \
    \( -name '*.cpp' -o -name '*.h' \) -print -quit)" ] && return
  find src/diskimage -name '*.cpp' -print0 |
    xargs -0 -P6 -I{} sh -c 'clang++ "$@" -c "$0" -o "'"$out"'/obj/$(echo "$0" | tr / _).o"' \
      {} "${flags[@]}" -fsanitize=fuzzer-no-link
  rm -f "$out/diskimage.a"
  ar rcs "$out/diskimage.a" "$out"/obj/*.o
  clang++ "${flags[@]}" -fsanitize=fuzzer-no-link fuzz/makeseeds.cpp "$out/diskimage.a" \
    "${libs[@]}" -o "$out/makeseeds"
  rm -rf "$out/seeds"
  "$out/makeseeds" "$out/seeds"
}

for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target" "$out/crashes/$target"
  if [ "$target" = projectfile ]; then
    build_projectfile
    seeds=(fuzz/seeds $(ls -d tests/model/data/fuzz 2>/dev/null))
    extra=(-dict=fuzz/projectfile.dict -max_len=65536)
  else
    build_diskimage
    clang++ "${flags[@]}" -fsanitize=fuzzer "fuzz/${target}_fuzz.cpp" "$out/diskimage.a" \
      "${libs[@]}" -o "$out/${target}_fuzz"
    seeds=("$out/seeds/$target")
    extra=(-max_len=$((3 << 20)) -rss_limit_mb=4096 -timeout=20)
  fi
  echo "== $target"
  "$out/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "${extra[@]}" \
    -artifact_prefix="$out/crashes/$target/" "$out/corpus/$target" "${seeds[@]}" ||
    echo "== $target: finding in $out/crashes/$target/"
done
