#!/bin/sh
# Builds what the benchmark needs and runs it (see bench/README.md).
# usage: bench/run.sh [TREE ...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
if [ -z "${TWN:-}" ]; then
    cmake -S "$repo" -B "$repo/build" >/dev/null
    cmake --build "$repo/build" -j8 --target twn twn_bench_hostpaths twn_bench_bareloop >/dev/null
fi
exec python3 "$here/bench.py" "$@"
