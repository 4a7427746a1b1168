#!/usr/bin/env python3
"""Generates the benchmark's special trees, reproducibly.

usage: gen_special.py KIND DIR FILES [SEED]

KIND:
  small      FILES files of 0-200 bytes in directories of 1,000 files each;
             10 % are copies of an earlier file, the rest random bytes (the
             shortest sizes also meet by chance, as on real disks).
  longnames  FILES files in one directory, with long host names (45-70
             characters, blanks and mixed case); sizes 1-8 KiB; 10 % copies.
  tail       FILES files of 1 MiB that are equal except in their last two
             bytes (which hold the file's number): no duplicates at all.
  big        FILES identical files of 200 MiB.
The same KIND, DIR, FILES and SEED always give the same tree.
"""
import os
import random
import sys

WORDS = ["Quarterly", "report", "draft", "Holiday", "photo", "backup", "copy",
         "of", "the", "final", "version", "Meeting", "notes", "invoice",
         "scan", "letter", "To", "Mum", "project", "plan", "old", "new"]


def copies(rng, pool, make, count, write):
    """Writes count files; 10 % repeat an earlier file's bytes."""
    for i in range(count):
        if pool and rng.random() < 0.10:
            data = rng.choice(pool)
        else:
            data = make()
            if len(pool) < 2000:
                pool.append(data)
            else:
                pool[rng.randrange(len(pool))] = data
        write(i, data)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    kind, root, total = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1991)
    os.makedirs(root, exist_ok=False)

    if kind == "small":
        def write(i, data):
            d = os.path.join(root, "d%05d" % (i // 1000))
            if i % 1000 == 0:
                os.mkdir(d)
            with open(os.path.join(d, "f%07d.dat" % i), "wb") as f:
                f.write(data)
        copies(rng, [], lambda: rng.randbytes(rng.randrange(201)), total, write)
    elif kind == "longnames":
        used = set()

        def write(i, data):
            while True:
                words = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(5, 9)))
                name = "%s %06d.%s" % (words, i, rng.choice(["txt", "jpeg", "doc", "html"]))
                if 45 <= len(name) <= 70 and name not in used:
                    break
            used.add(name)
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
        copies(rng, [], lambda: rng.randbytes(rng.randrange(1024, 8193)), total, write)
    elif kind == "tail":
        body = bytearray(rng.randbytes(1024 * 1024))
        for i in range(total):
            body[-2] = i & 0xFF
            body[-1] = (i >> 8) & 0xFF
            with open(os.path.join(root, "t%05d.bin" % i), "wb") as f:
                f.write(body)
    elif kind == "big":
        block = rng.randbytes(1024 * 1024)
        for i in range(total):
            with open(os.path.join(root, "big%02d.img" % i), "wb") as f:
                for _ in range(200):
                    f.write(block)
    else:
        sys.exit("unknown kind " + kind)
    print("generated %s tree of %d files under %s" % (kind, total, root))


if __name__ == "__main__":
    main()
