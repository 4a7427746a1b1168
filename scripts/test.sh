#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, and short fuzz runs.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
# The sources keep the repository's .clang-format.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
# The content modes on files of 5 GiB (sparse, some 25 GiB read) run here
# only, not under the sanitizers: they take some ten seconds.
(cd build && TWN_BIG_FILES=1 ctest --output-on-failure -j"$jobs")
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTWN_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs")
if [ -f fuzz/CMakeLists.txt ]; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTWN_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzz_all
  for f in build-fuzz/mod/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    echo "fuzz: $(basename "$f")"
    "$f" -max_total_time=15 -print_final_stats=0 >/dev/null 2>build-fuzz/"$(basename "$f")".log ||
      { tail -n 30 build-fuzz/"$(basename "$f")".log; exit 1; }
  done
fi
