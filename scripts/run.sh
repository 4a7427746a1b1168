#!/usr/bin/env bash
# Builds TWN and starts it with the arguments given.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target twn >/dev/null
exec build/twn "$@"
