#!/usr/bin/env bash
# Fuzzes the project-file reader with libFuzzer for a bounded time (not part of CI):
#   bash fuzz/run.sh [seconds]        (default 60)
# Findings land in build-fuzz/crashes/; keep each as a fixture in tests/model/data/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/setup.sh clang
out=build-fuzz
mkdir -p "$out/corpus" "$out/crashes"
# The reader and the records it builds; the rest of the model reaches into other areas.
reader_sources=()
for f in projectreader projectwriter jsonvalue strictutf8 uuidtext options codablecolor \
  dmgitem dmgoverlayimage dmgtextoverlay dmgproject iconlayout; do
  reader_sources+=("src/model/$f.cpp")
done
# shellcheck disable=SC2046 # word splitting of the flags is meant
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc $(pkg-config --cflags Qt6Core Qt6Gui) \
  fuzz/projectfile_fuzz.cpp "${reader_sources[@]}" \
  $(pkg-config --libs Qt6Core Qt6Gui) -o "$out/projectfile_fuzz"
exec "$out/projectfile_fuzz" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
  -dict=fuzz/projectfile.dict -artifact_prefix="$out/crashes/" \
  "$out/corpus" fuzz/seeds $(ls -d tests/model/data/fuzz 2>/dev/null)
