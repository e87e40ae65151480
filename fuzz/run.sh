#!/usr/bin/env bash
# Fuzzes the readers of outside input with libFuzzer for a longer time than the tests do:
#   bash fuzz/run.sh [seconds] [target...]     (default 60 seconds for each target)
# Targets: fuzz/targets.txt. Builds them with clang++ into build-fuzz/ (fuzz/CMakeLists.txt);
# the corpus of each grows in build-fuzz/runs/<target>/corpus/ and its findings land in
# build-fuzz/runs/<target>/crashes/. Keep a finding, once mended, in fuzz/findings/<target>/:
# the tests fuzz.<target> replay it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets <fuzz/targets.txt
bash scripts/setup.sh
out=build-fuzz
cmake -S fuzz -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out"
for target in "${targets[@]}"; do
  echo "== $target"
  bash fuzz/runtarget.sh "$out" "$seconds" "$target" "$out/runs/$target" ||
    echo "== $target: finding in $out/runs/$target/crashes/"
done
