#!/usr/bin/env python3
"""Generates a reproducible file tree for the duplicate-finder benchmark.

usage: gen_tree.py DIR FILES [SEED]

The tree has nested directories (up to four levels below the root), file
sizes skewed towards small files with a long tail (up to 2 MiB), and these
shares of the files:
  - 10 % exact copies of an earlier file (in another directory),
  -  5 % files of the same size and the same first 4 KiB as an earlier file
        but a different tail (a head CRC cannot tell them apart),
  -  5 % files of the same size as an earlier file with a different head,
  -  2 % zero-length files,
  - the rest unique random contents.
Every name is a valid 8.3 name in lower case, and every DOS path stays
below 67 characters, so each file has the same name on the host and in the
DOS view (upper-cased).
The same DIR, FILES and SEED always give the same tree (names, sizes and
bytes).
"""
import os
import random
import sys

POOL = 3000


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    root = sys.argv[1]
    total = int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1991
    rng = random.Random(seed)
    os.makedirs(root, exist_ok=False)

    # Directories: about one per 40 files, nested up to depth 4.
    dirs = [""]
    ndirs = max(1, total // 40)
    for i in range(ndirs):
        parent = rng.choice(dirs)
        if parent.count("/") >= 3:
            parent = ""
        name = "d%05d" % i
        path = name if parent == "" else parent + "/" + name
        os.makedirs(os.path.join(root, path))
        dirs.append(path)

    def random_size():
        # Log-normal around 3 KiB with a long tail, capped at 2 MiB.
        size = int(rng.lognormvariate(8.0, 1.6))
        return max(1, min(size, 2 * 1024 * 1024))

    def random_bytes(n):
        return rng.randbytes(n)

    written = []  # (path, size) of files with contents of their own
    contents_of = {}
    count = 0
    kinds = {"unique": 0, "copy": 0, "samehead": 0, "samesize": 0, "empty": 0}
    while count < total:
        d = rng.choice(dirs)
        ext = rng.choice(["dat", "txt", "exe", "bin", "doc", "c", "h", "pas"])
        name = "f%07d.%s" % (count, ext)
        path = name if d == "" else d + "/" + name
        roll = rng.random()
        if roll < 0.02:
            data = b""
            kind = "empty"
        elif roll < 0.12 and written:
            src = rng.choice(written)
            data = contents_of[src]
            kind = "copy"
        elif roll < 0.17 and written:
            src = rng.choice(written)
            base = contents_of[src]
            if len(base) > 4096 + 16:
                tail = bytearray(base[4096:])
                tail[rng.randrange(len(tail))] ^= 0x5A
                data = base[:4096] + bytes(tail)
                kind = "samehead"
            else:
                data = random_bytes(random_size())
                kind = "unique"
        elif roll < 0.22 and written:
            src = rng.choice(written)
            data = random_bytes(len(contents_of[src]))
            kind = "samesize"
        else:
            data = random_bytes(random_size())
            kind = "unique"
        with open(os.path.join(root, path), "wb") as f:
            f.write(data)
        if kind in ("unique", "samesize", "samehead") and len(data) <= 256 * 1024:
            # Later files copy from a bounded pool of earlier files of
            # moderate size, which keeps the generator's memory small.
            if len(written) < POOL:
                written.append(path)
            else:
                slot = rng.randrange(POOL)
                del contents_of[written[slot]]
                written[slot] = path
            contents_of[path] = data
        kinds[kind] += 1
        count += 1
    print("generated %d files in %d directories under %s: %s"
          % (count, len(dirs), root, kinds))


if __name__ == "__main__":
    main()
