#!/usr/bin/env bash
# Builds TWN (showing the build's progress) and starts it with the
# arguments given, in the directory this script was called from: that
# directory is drive C:. It runs the distribution's copy (build/dist), so
# TWN finds the distribution's TWN.SAV with the ready archive definitions
# when you have none of your own (TWNCFG, the current directory or the
# PATH); one of yours is used and never overwritten.
set -eu
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run # what building and running take; the tests need more
echo "run.sh: building TWN in $root/build ..." >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target dist >&2
cd "$here"
exec "$root/build/dist/twn311s" "$@"
