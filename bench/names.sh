#!/bin/sh
# Benchmark of the name modes (Name and Name 3, /m=name and /m=n3) on trees
# of many small files whose long, mixed-case host names get aliases, so the
# sort reads every key from the host names in the swap files. Shows the
# wall-clock time and the peak resident set size for each tree size: the
# memory should not grow with the number of files. With TWN_BASE naming
# another build of the program, that build runs on the same trees too (to
# see what comparing host names costs against an earlier build).
#
# usage: bench/names.sh [FILES...]      (default: 10000 100000)
# env:   RUNS=3          runs per program, mode and tree (median reported)
#        BENCH_DIR=...   trees and outputs (default /tmp/twn-bench-names)
#        TWN=...         the program (default build/twn of the repository)
#        TWN_BASE=...    a second program to time the same way
#        KEEP_TREES=1    keep the generated trees
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
twn=${TWN:-$repo/build/twn}
base=${TWN_BASE:-}
runs=${RUNS:-3}
bench_dir=${BENCH_DIR:-/tmp/twn-bench-names}
sizes=${*:-10000 100000}

[ -x "$twn" ] || { echo "no program at $twn (build it first: cmake --build build)"; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time (GNU time) is needed"; exit 2; }
mkdir -p "$bench_dir"

median() { sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

# A tree of empty files (the name modes never read contents): about 200
# files a directory, names such as "Holiday Photo 01234.jpeg" in varied
# case, a third of them repeated in another directory.
make_tree() {
    python3 - "$1" "$2" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1)
words = ["Holiday", "photo", "Report", "notes", "Budget", "draft", "Invoice", "scan"]
exts = ["jpeg", "txt", "Pdf", "docx", "TXT"]
names = []
for i in range(n):
    if names and rnd.random() < 0.33:
        name = rnd.choice(names)
        name = name.upper() if rnd.random() < 0.5 else name.lower()
    else:
        name = "%s %s %05d.%s" % (rnd.choice(words), rnd.choice(words), i, rnd.choice(exts))
        names.append(name)
    d = os.path.join(root, "d%03d" % (i // 200 % 1000), "s%02d" % (i // 200 // 1000))
    os.makedirs(d, exist_ok=True)
    path = os.path.join(d, name)
    if os.path.exists(path):
        path = os.path.join(d, "x" + name)
    open(path, "w").close()
PY
}

status=0
for n in $sizes; do
    tree=$bench_dir/tree-$n
    work=$bench_dir/work-$n
    [ -d "$tree" ] || { echo "generating $n files..."; make_tree "$tree" "$n"; }
    rm -rf "$work"; mkdir -p "$work"
    find "$tree" >/dev/null # warm the directory cache
    echo "tree $tree: $(find "$tree" -type f | wc -l) files"
    for prog in "$twn" $base; do
        for mode in name n3; do
            results=$bench_dir/results
            : >"$results"
            i=0
            while [ $i -lt "$runs" ]; do
                i=$((i + 1))
                rm -f "$work/names.log"
                if /usr/bin/time -v -o "$bench_dir/time.txt" env TWNDRIVES="C=$tree;W=$work" \
                    TWNCFG='W:\' "$prog" /d=c /w=w /m=$mode /lw=W:\\names.log \
                    >/dev/null 2>"$bench_dir/err.txt" </dev/null; then
                    awk -F': ' '
                        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
                        /Maximum resident set size/ { m = $2 }
                        END { printf "%.2f %d\n", s, m }' "$bench_dir/time.txt" >>"$results"
                else
                    echo "  $prog /m=$mode failed, see $bench_dir/err.txt"; status=1
                fi
            done
            [ -s "$results" ] || continue
            secs=$(cut -d' ' -f1 "$results" | median)
            kib=$(cut -d' ' -f2 "$results" | median)
            rows=$(grep -c '^[^ ].*  [0-9]' "$work/names.log" 2>/dev/null || true)
            printf '  %-40s /m=%-4s %8s s  %8s KiB peak  %s rows listed\n' "$prog" "$mode" "$secs" "$kib" "$rows"
        done
    done
    [ "${KEEP_TREES:-0}" = 1 ] || rm -rf "$tree"
    rm -rf "$work"
done
exit $status
