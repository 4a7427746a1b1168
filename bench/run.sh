#!/bin/sh
# Benchmark of build/twn in batch mode (FastAlias and FullAlias) against a
# plain coreutils baseline (find | xargs sha256sum, grouped by hash) on the
# same generated tree, with a warm cache. See bench/README.md.
#
# usage: bench/run.sh [FILES...]        (default: 10000 100000)
# env:   RUNS=3           runs per program and tree (median reported)
#        BENCH_DIR=...    where trees and outputs live (default /tmp/twn-bench)
#        TWN=...          the program (default build/twn of the repository)
#        KEEP_TREES=1     keep the generated trees for the next run
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
twn=${TWN:-$repo/build/twn}
runs=${RUNS:-3}
bench_dir=${BENCH_DIR:-/tmp/twn-bench}
sizes=${*:-10000 100000}

[ -x "$twn" ] || { echo "no program at $twn (build it first: cmake --build build)"; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time (GNU time) is needed"; exit 2; }
mkdir -p "$bench_dir"

# median of the numbers on standard input
median() { sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

# timed NAME OUT CMD...: runs CMD under GNU time, appends "seconds kib" to OUT
timed() {
    name=$1; out=$2; shift 2
    /usr/bin/time -v -o "$bench_dir/time.txt" "$@" >/dev/null 2>"$bench_dir/$name.err" </dev/null || {
        echo "  $name failed ($(grep "Exit status" "$bench_dir/time.txt")), see $bench_dir/$name.err"; return 1; }
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
        /Maximum resident set size/ { m = $2 }
        END { printf "%.2f %d\n", s, m }' "$bench_dir/time.txt" >>"$out"
}

status=0
for n in $sizes; do
    tree=$bench_dir/tree-$n
    work=$bench_dir/work-$n
    if [ ! -d "$tree" ]; then
        echo "generating $n files..."
        python3 "$here/gen_tree.py" "$tree" "$n"
    fi
    rm -rf "$work"; mkdir -p "$work"
    # Warm the cache.
    find "$tree" -type f -print0 | xargs -0 cat >/dev/null
    echo "tree $tree: $(find "$tree" -type f | wc -l) files, $(du -sh "$tree" | cut -f1)"

    for mode in fastalias fullalias baseline; do
        results=$bench_dir/results-$n-$mode
        : >"$results"
        i=0
        while [ $i -lt "$runs" ]; do
            i=$((i + 1))
            if [ $mode = baseline ]; then
                timed baseline "$results" sh "$here/baseline.sh" "$tree" "$work/baseline.groups" || status=1
            else
                list=$(echo "$mode" | cut -c1-4).log # 8.3 names only: fast.log, full.log
                rm -f "$work/$list"
                timed "twn-$mode" "$results" env TWN_HEADLESS=1 TWNDRIVES="C=$tree;W=$work" TWNCFG='W:\' \
                    "$twn" /d=c /w=w /m=$mode "/lw=W:\\$list" || status=1
            fi
        done
        secs=$(cut -d' ' -f1 "$results" | median)
        kib=$(cut -d' ' -f2 "$results" | median)
        printf '  %-10s median %7.2f s  peak %8d KiB  (runs: %s)\n' "$mode" "$secs" "$kib" \
            "$(cut -d' ' -f1 "$results" | tr '\n' ' ')"
    done

    for mode in fastalias fullalias; do
        list=$work/$(echo "$mode" | cut -c1-4).log
        if [ -f "$list" ]; then
            echo " check $mode:"
            python3 "$here/compare.py" "$tree" "$list" "$work/baseline.groups" || status=1
        else
            echo " check $mode: no list written"; status=1
        fi
    done
    # What TWN left behind besides its list and settings file.
    left=$(cd "$work" && ls | grep -v -i -e '\.log$' -e '^twn\.sav$' -e '^baseline\.groups$' || true)
    [ -z "$left" ] || { echo " left in the working disk: $left"; status=1; }
    [ -n "${KEEP_TREES:-}" ] || rm -rf "$tree"
done
exit $status
