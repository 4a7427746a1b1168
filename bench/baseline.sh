#!/bin/sh
# The coreutils baseline: every non-empty file hashed with sha256sum, the
# hashes sorted, and each hash shared by two or more files printed as one
# group of paths (groups separated by an empty line).
# usage: baseline.sh TREE OUT
find "$1" -type f -size +0 -print0 | xargs -0 sha256sum | sort |
    awk '{ if ($1 == prev) { buf = buf "\n" $2; n++ }
           else { if (n > 1) print buf "\n"; buf = $2; n = 1; prev = $1 } }
         END { if (n > 1) print buf "\n" }' >"$2"
