#!/usr/bin/env python3
"""The cost of --pairs: paired runs of the program on a catalogue, plain then with --pairs.

    bench/run_pairs_cost.py BINARY CATALOGUE [--pairs DMAX] [--rounds N] [--lines L]...

For each --lines L (default: the whole catalogue) the first L data lines of CATALOGUE (with its
heading) are written to a temporary file; the program then runs on it N times (default 3) in
turn, plain (-q) and with --pairs DMAX (default 10), and prints the median wall time, CPU time
(user + system) and peak memory of each, the median of the per-round CPU and wall ratios, and
the load average (1 minute) before each run. The CPU time is the figure to read on a machine
shared with other work. Nothing is written outside a temporary directory.
"""

import argparse
import os
import resource
import statistics
import subprocess
import tempfile
import time


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def timed(cmd, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, after.ru_maxrss


def sample(catalogue, lines, path):
    """The heading and the first `lines` data lines (lines of 160 columns or more)."""
    kept = 0
    with open(catalogue, "rb") as src, open(path, "wb") as out:
        for line in src:
            data = len(line) >= 160
            if data and kept >= lines:
                break
            kept += data
            out.write(line)
    return kept


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("catalogue")
    ap.add_argument("--pairs", type=float, default=10.0)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--lines", type=int, action="append")
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    with tempfile.TemporaryDirectory(prefix="pairs-cost-") as work:
        for lines in args.lines or [None]:
            path = os.path.abspath(args.catalogue)
            n = "all"
            if lines is not None:
                path = os.path.join(work, "sample.dat")
                n = sample(args.catalogue, lines, path)
            plain, paired, loads = [], [], []
            for _ in range(args.rounds):
                loads.append(load())
                plain.append(timed([binary, "-q", "-o", "plain", path], work))
                loads.append(load())
                paired.append(timed([binary, "-q", "--pairs", "%g" % args.pairs, "-o", "pairs",
                                     path], work))
            med = lambda runs, k: statistics.median(r[k] for r in runs)
            cpu_ratio = statistics.median(b[1] / a[1] for a, b in zip(plain, paired))
            wall_ratio = statistics.median(b[0] / a[0] for a, b in zip(plain, paired))
            with open(os.path.join(work, "pairs.pairs.csv")) as f:
                found = sum(1 for _ in f) - 1
            print("%s lines: plain wall %.2f s CPU %.2f s; --pairs %g wall %.2f s CPU %.2f s, "
                  "peak memory %.0f MB, %d pairs; ratios CPU %.2f wall %.2f; load %s"
                  % (n, med(plain, 0), med(plain, 1), args.pairs, med(paired, 0),
                     med(paired, 1), med(paired, 2) / 1024, found, cpu_ratio, wall_ratio,
                     " ".join("%.1f" % x for x in loads)), flush=True)


if __name__ == "__main__":
    main()
