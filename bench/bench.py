#!/usr/bin/env python3
"""Side-by-side benchmark of TWN and other duplicate finders.

usage: bench.py [TREE ...]          (default: every tree not opt-in)

Each tree is generated once (reproducibly) under BENCH_DIR, the cache is
warmed, and then every program runs RUNS times in turn (A B C ... A B C),
each timed as a whole process (wall clock, and the peak resident set size
through GNU time, /usr/bin/time). The medians of the wall
clock times and of the peak resident set sizes are printed in one table,
with each program's ratio to the best of the other finders (content
modes) or to the find | sort baseline (Name and Length modes). The groups
of duplicate files every content program found are compared as sets of
host paths (zero-length files left out: most finders skip them).

Environment: RUNS (default 3), BENCH_DIR (default /tmp/twn-bench), TWN
(default build/twn), HOSTPATHS (default build/bin/twn_bench_hostpaths),
BENCH_LARGE=1 (also the 1,000,000-file and 200 MiB trees), BENCH_HUGE=1
(also the 10,000,000-file tree, made in an ext4 image of its own that is
mounted for the run: root only), KEEP_TREES=1 (keep generated trees),
PEERS (default "jdupes fdupes rmlint rdfind"), BENCH_CPUS (a CPU list for
taskset: every program runs on those CPUs alone), BARELOOP (default
build/bin/twn_bench_bareloop).
Exit status 0 only when every run succeeded and all found the same groups.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
RUNS = int(os.environ.get("RUNS", "3"))
BENCH_DIR = os.environ.get("BENCH_DIR", "/tmp/twn-bench")
TWN = os.environ.get("TWN", os.path.join(REPO, "build", "twn"))
HOSTPATHS = os.environ.get("HOSTPATHS", os.path.join(REPO, "build", "bin", "twn_bench_hostpaths"))
PEERS = os.environ.get("PEERS", "jdupes fdupes rmlint rdfind").split()
BARELOOP = os.environ.get("BARELOOP", os.path.join(REPO, "build", "bin", "twn_bench_bareloop"))
CPUS = os.environ.get("BENCH_CPUS", "")

# name: (generator arguments, opt-in)
TREES = {
    "mixed-10k": (["gen_tree.py", "10000"], False),
    "mixed-100k": (["gen_tree.py", "100000"], False),
    "small-100k": (["gen_special.py", "small", "100000"], False),
    "small-1m": (["gen_special.py", "small", "1000000"], True),
    "longnames-50k": (["gen_special.py", "longnames", "50000"], False),
    "tail-200": (["gen_special.py", "tail", "200"], False),
    "tail-2000": (["gen_special.py", "tail", "2000"], False),
    "big-20x200m": (["gen_special.py", "big", "20"], True),
    "small-10m": (["gen_special.py", "small", "10000000"], "huge"),
}
# Trees whose files are read whole where their heads agree: the bare loop
# of opening, reading and CRCs on two threads runs beside the programs.
WHOLE_READ = {"tail-200", "tail-2000", "big-20x200m"}
# Beside TWN on the 10,000,000 files: jdupes alone (the others take hours).
HUGE_PEERS = ["jdupes"]

# The 10,000,000 small files would take 10 M inodes of the file system the
# benchmark lives on; they are made in an ext4 image of their own instead:
# 1 KiB blocks, 256-byte inodes with small files kept inside them, about
# 5.5 GB written of a 13 GiB sparse file, 10.1 M inodes.
HUGE_IMAGE_BYTES = 13 << 30
HUGE_INODES = 10100000


def mount_huge(name):
    """Makes (or, kept from an earlier run, reuses) the image for a huge
    tree and mounts it; returns the mount point."""
    image = os.path.join(BENCH_DIR, "huge-%s.img" % name)
    point = os.path.join(BENCH_DIR, "huge-%s" % name)
    os.makedirs(point, exist_ok=True)
    if not os.path.exists(image):
        with open(image, "wb") as f:
            f.truncate(HUGE_IMAGE_BYTES)
        subprocess.run(["mkfs.ext4", "-q", "-F", "-b", "1024", "-I", "256", "-N", str(HUGE_INODES),
                        "-O", "inline_data,^has_journal", "-m", "0", image], check=True)
    # Direct I/O on the image: the tree's blocks are cached once, by the
    # loop device, not a second time as pages of the image file.
    device = subprocess.run(["losetup", "--find", "--show", "--direct-io=on", image], check=True,
                            capture_output=True, text=True).stdout.strip()
    r = subprocess.run(["mount", "-o", "noatime", device, point])
    if r.returncode != 0:
        subprocess.run(["losetup", "-d", device])
        sys.exit("cannot mount %s" % image)
    return point, device


def unmount_huge(name, device, keep):
    image = os.path.join(BENCH_DIR, "huge-%s.img" % name)
    point = os.path.join(BENCH_DIR, "huge-%s" % name)
    subprocess.run(["umount", point], check=False)
    subprocess.run(["losetup", "-d", device], check=False)
    os.rmdir(point)
    if not keep:
        os.remove(image)


def tree_args(name, path):
    args, _ = TREES[name]
    script = os.path.join(HERE, args[0])
    if args[0] == "gen_tree.py":
        return [sys.executable, script, path] + args[1:]
    return [sys.executable, script, args[1], path] + args[2:]


def programs(tree, work, name):
    """(name, command, output file, kind); kind content, name or length."""
    # Every program is started straight from here, its settings in its
    # environment and its output redirected by this script: an "env" or a
    # shell in front of one of them would add a program start to its time.
    def twn(mode, log, extra=None):
        env = {"TWN_HEADLESS": "1", "TWNDRIVES": "C=%s;W=%s" % (tree, work), "TWNCFG": "W:\\"}
        env.update(extra or {})
        return Run([TWN, "/d=c", "/w=w", "/m=" + mode, "/lw=W:\\" + log], env=env)
    out = lambda n: os.path.join(work, n)
    one = {"TWNTHREADS": "1"}
    progs = [
        ("twn fastalias", twn("fastalias", "fast.log"), out("fast.log"), "content"),
        ("twn fullalias", twn("fullalias", "full.log"), out("full.log"), "content"),
        # The same on the program's own thread alone, against the workers.
        ("twn fastalias 1 thread", twn("fastalias", "fast1.log", one), out("fast1.log"), "content"),
        ("twn fullalias 1 thread", twn("fullalias", "full1.log", one), out("full1.log"), "content"),
    ]
    peer_cmds = {
        "jdupes": (Run(["jdupes", "-r", "-q", tree], stdout=out("jdupes.out")), out("jdupes.out")),
        "fdupes": (Run(["fdupes", "-r", "-q", tree], stdout=out("fdupes.out")), out("fdupes.out")),
        "rmlint": (Run(["rmlint", tree, "-T", "df", "-o", "fdupes:" + out("rmlint.out")]), out("rmlint.out")),
        "rdfind": (Run(["rdfind", "-dryrun", "true", "-outputname", out("rdfind.out"), tree]), out("rdfind.out")),
    }
    for p in peers_of(name):
        cmd, o = peer_cmds[p]
        progs.append((p, cmd, o, "content"))
    if name in WHOLE_READ:
        listing = out("files.txt")
        with open(listing, "w", encoding="utf-8", errors="surrogateescape") as f:
            for d, _, files in os.walk(tree):
                for n in sorted(files):
                    f.write(os.path.join(d, n) + "\n")
        progs.append(("bare loop 2 threads", Run([BARELOOP], env={"THREADS": "2"}, stdin=listing),
                      None, "floor"))
    if TREES[name][1] == "huge":
        # Ten million files take minutes a run: the two content modes on the
        # workers beside jdupes, nothing else.
        return [p for p in progs if p[0] in ("twn fastalias", "twn fullalias") or p[0] in HUGE_PEERS]
    progs += [
        ("twn name", twn("name", "name.log"), out("name.log"), "name"),
        ("twn length", twn("length", "length.log"), out("length.log"), "length"),
        # The baseline is a pipeline of two programs: one shell starts both.
        ("find-sort names", Run(["sh", "-c", "find \"$0\" -type f -printf '%f\\n' | sort >\"$1\"", tree, out("names.out")]),
         out("names.out"), "name"),
        ("find-sort lengths", Run(["sh", "-c", "find \"$0\" -type f -printf '%s\\n' | sort -n >\"$1\"", tree, out("lengths.out")]),
         out("lengths.out"), "length"),
    ]
    return progs


class Run:
    """One program to time: its arguments, the variables added to its
    environment, the file its standard output goes to (else nowhere) and
    the file its standard input comes from (else nothing)."""
    def __init__(self, argv, env=None, stdout=None, stdin=None):
        self.argv, self.env, self.stdout, self.stdin = argv, env or {}, stdout, stdin


def peers_of(name):
    return [p for p in PEERS if p in HUGE_PEERS] if TREES[name][1] == "huge" else PEERS


def timed(cmd, cwd):
    """Runs cmd (a Run); (wall seconds, peak resident KiB) or None. GNU time
    reports the peak of the program itself (a process forked from this
    script would count the script's own pages); the wall clock is taken
    here, finer than GNU time's hundredths."""
    time_file = os.path.join(cwd, "time.txt")
    env = dict(os.environ, **cmd.env)
    out = open(cmd.stdout, "wb") if cmd.stdout else subprocess.DEVNULL
    inp = open(cmd.stdin, "rb") if cmd.stdin else subprocess.DEVNULL
    # On the CPUs asked for: taskset sets the mask and becomes the program.
    pin = ["taskset", "-c", CPUS] if CPUS else []
    start = time.perf_counter()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", time_file] + pin + cmd.argv, cwd=cwd,
                       env=env, stdin=inp, stdout=out, stderr=subprocess.PIPE)
    secs = time.perf_counter() - start
    if cmd.stdout:
        out.close()
    if cmd.stdin:
        inp.close()
    # rmlint exits 1 when it found duplicates; the others 0.
    name = os.path.basename(cmd.argv[0])
    if r.returncode not in (0, 1) or (r.returncode == 1 and name != "rmlint"):
        sys.stderr.write("  %s failed (%d): %s\n" % (name, r.returncode, r.stderr[-400:].decode(errors="replace")))
        return None
    return secs, int(open(time_file).read().split()[-1])


# ------------------------------------------------------------ the groups

def blank_separated(path):
    groups, cur = [], []
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        line = line.rstrip("\n")
        if line == "":
            if cur:
                groups.append(cur)
            cur = []
        else:
            cur.append(line)
    if cur:
        groups.append(cur)
    return groups


def rdfind_groups(path):
    by_id = {}
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        if line.startswith("#"):
            continue
        parts = line.rstrip("\n").split(" ", 7)
        if len(parts) < 8:
            continue
        by_id.setdefault(abs(int(parts[1])), []).append(parts[7])
    return list(by_id.values())


def twn_dos_groups(path):
    """Groups of full DOS paths from a list TWN wrote."""
    lines = open(path, encoding="latin-1").read().split("\n")
    rule = next(i for i, l in enumerate(lines) if l.startswith("-" * 74))
    groups, cur = [], []
    for line in lines[rule + 1:]:
        if line.startswith("NO DUPLICATE FILES IN LIST"):
            break
        if line.strip() == "":
            if cur:
                groups.append(cur)
            cur = []
            continue
        cur.append(line[50:] + line[0:12].strip())
    if cur:
        groups.append(cur)
    return groups


def to_host(tree, work, dos_groups):
    flat = [p for g in dos_groups for p in g]
    env = dict(os.environ, TWNDRIVES="C=%s;W=%s" % (tree, work))
    r = subprocess.run([HOSTPATHS], input="\n".join(flat) + "\n", capture_output=True, text=True,
                       env=env, errors="surrogateescape")
    hosts = r.stdout.split("\n")
    out, k = [], 0
    for g in dos_groups:
        out.append(hosts[k:k + len(g)])
        k += len(g)
    return out


def normalise(groups):
    result = set()
    for g in groups:
        g = [p for p in g if p and os.path.getsize(p) > 0]
        if len(g) > 1:
            result.add(frozenset(g))
    return result


def crc32_of_file(path):
    crc = 0
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            crc = zlib.crc32(block, crc)
    return crc


def crc_collisions_only(found, ref):
    """Whether found differs from ref only by groups that join files of one
    size and one CRC-32 whose bytes differ (each made of ref groups and
    single files)."""
    ref_files = {p: g for g in ref for p in g}
    for g in found - ref:
        if len({(os.path.getsize(p), crc32_of_file(p)) for p in g}) != 1:
            return False
        parts = {ref_files.get(p, frozenset([p])) for p in g}
        if frozenset().union(*parts) != g:
            return False
    for g in ref - found:
        if not any(g <= h for h in found - ref):
            return False
    return True


def groups_of(name, out_file, tree, work):
    if name.startswith("twn"):
        return normalise(to_host(tree, work, twn_dos_groups(out_file)))
    if name == "rdfind":
        return normalise(rdfind_groups(out_file))
    return normalise(blank_separated(out_file))


# ------------------------------------------------------------ main

def bench_tree(name, rows):
    if TREES[name][1] != "huge":
        return bench_tree_in(name, rows, os.path.join(BENCH_DIR, "tree-" + name))
    point, device = mount_huge(name)
    try:
        return bench_tree_in(name, rows, os.path.join(point, "tree-" + name))
    finally:
        unmount_huge(name, device, bool(os.environ.get("KEEP_TREES")))


def bench_tree_in(name, rows, tree):
    work = os.path.join(BENCH_DIR, "work-" + name)
    if not os.path.isdir(tree):
        print("generating %s ..." % name, flush=True)
        subprocess.run(tree_args(name, tree), check=True)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if TREES[name][1] != "huge":
        subprocess.run("find '%s' -type f -print0 | xargs -0 cat >/dev/null" % tree, shell=True,
                       check=True)
    # Ten million files and their inodes do not stay in the page cache of
    # a machine of some 20 GB beside the peers' own memory: that tree runs
    # as it comes, every program reading from the disk as much as it must.
    progs = programs(tree, work, name)
    peers = peers_of(name)
    figures = {p[0]: [] for p in progs}
    ok = True
    for run in range(RUNS):
        for pname, cmd, out_file, _ in progs:
            if out_file and os.path.exists(out_file):
                os.remove(out_file)
            f = timed(cmd, work)
            if f is None:
                ok = False
            else:
                figures[pname].append(f)
    medians = {}
    for pname, _, _, _ in progs:
        fs = figures[pname]
        if fs:
            medians[pname] = (statistics.median(s for s, _ in fs), statistics.median(k for _, k in fs))

    # Same duplicate files found by every content program?
    sets = {}
    for pname, _, out_file, kind in progs:
        if kind == "content" and os.path.exists(out_file):
            sets[pname] = groups_of(pname, out_file, tree, work)
    ref = sets.get(peers[0]) if peers else None
    check = {}
    for pname, s in sets.items():
        if ref is None:
            check[pname] = "-"
            continue
        same = s == ref
        if not same and pname.startswith("twn fastalias") and crc_collisions_only(s, ref):
            # FastAlias calls files equal when their CRC-32s are: files of
            # one size and one CRC with different bytes form one group.
            check[pname] = "same but for %d CRC-32 collision(s)" % len(s - ref)
            continue
        check[pname] = "same" if same else "DIFFERENT (%d groups vs %d)" % (len(s), len(ref))
        ok = ok and same
    groups_n = len(ref) if ref is not None else 0
    files_n = sum(len(g) for g in ref) if ref is not None else 0

    best_peer = min((medians[p][0] for p in peers if p in medians), default=None)
    base = {"name": medians.get("find-sort names", (None,))[0],
            "length": medians.get("find-sort lengths", (None,))[0]}
    for pname, _, _, kind in progs:
        if pname not in medians:
            rows.append((name, pname, None, None, None, "failed"))
            continue
        secs, kib = medians[pname]
        ref_secs = best_peer if kind in ("content", "floor") else base[kind]
        ratio = secs / ref_secs if ref_secs else None
        rows.append((name, pname, secs, kib, ratio, check.get(pname, "")))
    print("%s: %d groups, %d files (non-empty) found by %s" % (name, groups_n, files_n,
          peers[0] if peers else "-"), flush=True)
    if "bare loop 2 threads" in medians:
        floor = medians["bare loop 2 threads"][0]
        for pname in ("twn fastalias", "twn fullalias"):
            if pname in medians:
                rows_floor.append("%s: %s %.2fx the bare loop on two threads"
                                  % (name, pname[4:], medians[pname][0] / floor))
    left = [f for f in os.listdir(work) if not f.lower().endswith((".log", ".out", ".txt", ".sav"))]
    if left:
        print("  left in the working directory: %s" % left)
        ok = False
    if not os.environ.get("KEEP_TREES") and TREES[name][1] != "huge":
        shutil.rmtree(tree)
    return ok


# Trees of one kind, the second with ten times the files of the first.
LINEAR_STEPS = [("mixed-10k", "mixed-100k"), ("small-100k", "small-1m"), ("small-1m", "small-10m")]
# The files-read-whole rows against the bare loop, printed below the table.
rows_floor = []


def print_table(rows):
    print("| tree | program | median s | peak RSS MiB | ratio | groups |")
    print("|---|---|---:|---:|---:|---|")
    for tree, prog, secs, kib, ratio, check in rows:
        print("| %s | %s | %s | %s | %s | %s |" % (
            tree, prog, "%.2f" % secs if secs is not None else "-",
            "%.1f" % (kib / 1024) if kib is not None else "-",
            "%.2f" % ratio if ratio is not None else "-", check), flush=True)


def main():
    # Ended by a signal, the benchmark still unmounts what it mounted.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    for tool in [TWN, HOSTPATHS, BARELOOP, "/usr/bin/time"]:
        if not os.access(tool, os.X_OK):
            sys.exit("missing %s (build: cmake --build build --target twn twn_bench_hostpaths)" % tool)
    names = sys.argv[1:] or [n for n, (_, opt_in) in TREES.items()
                             if not opt_in or (opt_in is True and os.environ.get("BENCH_LARGE"))
                             or (opt_in == "huge" and os.environ.get("BENCH_HUGE"))]
    os.makedirs(BENCH_DIR, exist_ok=True)
    rows, ok = [], True
    for n in names:
        if n not in TREES:
            sys.exit("unknown tree %s (trees: %s)" % (n, " ".join(TREES)))
        before = len(rows)
        ok = bench_tree(n, rows) and ok
        # Each tree's rows as soon as they are in, the whole table at the end.
        print_table(rows[before:])
    print()
    print_table(rows)
    print("\nratio: content programs to the fastest of %s; name and length modes to find | sort."
          % ", ".join(PEERS))
    if CPUS:
        print("every program on CPUs %s (taskset)" % CPUS)
    if rows_floor:
        print()
        for line in rows_floor:
            print(line)
    # Growth of TWN's times between trees of one kind ten times apart, from
    # the unrounded medians (linear cost grows 10x; the target allows 12.5x).
    secs = {(t, p): s for t, p, s, _, _, _ in rows if s}
    steps = [(a, b) for a, b in LINEAR_STEPS if a in names and b in names]
    if steps:
        print()
        for a, b in steps:
            growth = ["%s %.1fx" % (p[4:], secs[(b, p)] / secs[(a, p)])
                      for t, p, _, _, _, _ in rows
                      if t == a and p.startswith("twn ") and (a, p) in secs and (b, p) in secs]
            print("%s to %s: %s" % (a, b, ", ".join(growth)))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
