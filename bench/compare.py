#!/usr/bin/env python3
"""Compares the duplicate groups of a TWN list with those of the baseline.

usage: compare.py TREE TWN_LIST BASELINE_GROUPS

TWN_LIST is a list written by TWN with the tree mapped as drive C:.
BASELINE_GROUPS holds host paths, one per line, groups separated by empty
lines. Zero-length files are left out of both sides (the baseline skips
them). Prints the group counts and exits 1 when the duplicate sets differ.
"""
import sys


def twn_groups(tree, path):
    lines = open(path, encoding="latin-1").read().split("\n")
    rule = next(i for i, l in enumerate(lines) if l.startswith("-" * 74))
    groups, current = [], []
    for line in lines[rule + 1:]:
        if line.startswith("NO DUPLICATE FILES IN LIST"):
            break
        if line.strip() == "":
            if current:
                groups.append(current)
            current = []
            continue
        name = line[0:12].strip()
        size = int(line[14:24])
        dos_dir = line[50:]
        if size == 0:
            continue
        assert dos_dir.startswith("C:\\"), dos_dir
        rel = (dos_dir[3:] + name).replace("\\", "/").lower()
        current.append(tree.rstrip("/") + "/" + rel)
    if current:
        groups.append(current)
    return [frozenset(g) for g in groups if len(g) > 1]


def baseline_groups(path):
    groups, current = [], []
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line == "":
            if current:
                groups.append(frozenset(current))
            current = []
        else:
            current.append(line)
    if current:
        groups.append(frozenset(current))
    return [g for g in groups if len(g) > 1]


def main():
    tree, twn_list, base = sys.argv[1:4]
    a = set(twn_groups(tree, twn_list))
    b = set(baseline_groups(base))
    files_a = sum(len(g) for g in a)
    files_b = sum(len(g) for g in b)
    print("  TWN: %d groups, %d files; baseline: %d groups, %d files"
          % (len(a), files_a, len(b), files_b))
    if a != b:
        only_a = a - b
        only_b = b - a
        print("  MISMATCH: %d groups only in TWN, %d only in the baseline" % (len(only_a), len(only_b)))
        for g in list(only_a)[:3]:
            print("   TWN only:", sorted(g))
        for g in list(only_b)[:3]:
            print("   baseline only:", sorted(g))
        return 1
    print("  same duplicate groups")
    return 0


if __name__ == "__main__":
    sys.exit(main())
