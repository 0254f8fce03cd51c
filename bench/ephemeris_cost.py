#!/usr/bin/env python3
"""The cost of the ephemerides (--at) beside the same runs without them, on a full catalogue.

    bench/ephemeris_cost.py [--build DIR] [--catalogue FILE] [--pairs K] [--at TIME]
                            [--subset N] [--later TIME]

Runs the real binary (default build/program/orbsieve, the optimised program) in pairs A B A B
... (K pairs, default 3) and prints for each comparison the median of the pairs' ratios B / A
in wall time and in CPU time (user + system of the program and its threads), with the
1-minute load average before each run (lowest and highest):

  twobody     A: every object, plain (-q, no window: the whole catalogue is selected, with
              --csv); B: the same with --at TIME --ephemeris-model twobody (every object's
              ephemeris in the table). Limit: 2.
  twobody-nocsv  A: -q; B: -q --at TIME --ephemeris-model twobody --dec : (an open sky
              window: every object's ephemeris, no table).
  pha         A: the PHA query (--planet 3 --moid :0.05 --H :22 -q); B: the same with
              --at TIME --V :20 --elong 60: (the default, integrated model). Limit: 1.3.

Then the integrated ephemeris per object: the first N data lines (--subset, default 20000)
with --at LATER (default 100 days after the generated catalogue's epoch 2025 May 5) and --csv,
--ephemeris-model nbody against twobody, in pairs; the CPU time difference per object (us)
is the integration's cost (target: at most 50 us). The planets' table and the solar system's
walk to the dates are in it, once per run.

The catalogue defaults to /work/gen/mpcorb_1500k.dat (bench/make_catalogue.py -n 1500000).
Nothing it writes is kept (a temporary directory).
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def timed(command, cwd):
    """(wall s, CPU s) of one run of the program."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def pairs(name, a, b, k, cwd, per=None):
    ratios_wall, ratios_cpu, loads, cpu_a, cpu_b = [], [], [], [], []
    for _ in range(k):
        loads.append(load())
        wa, ca = timed(a, cwd)
        loads.append(load())
        wb, cb = timed(b, cwd)
        ratios_wall.append(wb / wa)
        ratios_cpu.append(cb / ca)
        cpu_a.append(ca)
        cpu_b.append(cb)
        print(f"  {name}: A {wa:.2f} s wall {ca:.2f} s cpu, B {wb:.2f} s wall {cb:.2f} s cpu",
              file=sys.stderr)
    line = (f"{name:14s} wall B/A {statistics.median(ratios_wall):6.3f} "
            f"({min(ratios_wall):.3f}..{max(ratios_wall):.3f})  "
            f"cpu B/A {statistics.median(ratios_cpu):6.3f} "
            f"({min(ratios_cpu):.3f}..{max(ratios_cpu):.3f})  "
            f"A {statistics.median(cpu_a):.2f} s cpu, B {statistics.median(cpu_b):.2f} s cpu  "
            f"load {min(loads):.2f}..{max(loads):.2f}")
    if per:
        extra = [(b - a) / per * 1e6 for a, b in zip(cpu_a, cpu_b)]
        line += f"  (B - A) cpu per object {statistics.median(extra):.1f} us"
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "program"))
    parser.add_argument("--catalogue", default="/work/gen/mpcorb_1500k.dat")
    parser.add_argument("--pairs", type=int, default=3)
    parser.add_argument("--at", default="2025-06-01T00:00")
    parser.add_argument("--later", default="2025-08-13T00:00")
    parser.add_argument("--subset", type=int, default=20000)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    program = os.path.join(args.build, "orbsieve")
    catalogue = os.path.abspath(args.catalogue)
    with tempfile.TemporaryDirectory() as work:
        out = ["-q", "-o", "x"]
        at = ["--at", args.at]
        runs = {
            "twobody": (out + ["--csv", catalogue],
                        out + ["--csv"] + at + ["--ephemeris-model", "twobody", catalogue]),
            "twobody-nocsv": (out + [catalogue],
                              out + at + ["--ephemeris-model", "twobody", "--dec", ":",
                                          catalogue]),
            "pha": (out + ["--planet", "3", "--moid", ":0.05", "--H", ":22", catalogue],
                    out + ["--planet", "3", "--moid", ":0.05", "--H", ":22"] + at +
                    ["--V", ":20", "--elong", "60:", catalogue]),
        }
        for name, (a, b) in runs.items():
            if args.only and name not in args.only.split(","):
                continue
            pairs(name, [program] + a, [program] + b, args.pairs, work)
        if not args.only or "nbody" in args.only.split(","):
            subset = os.path.join(work, "subset.dat")
            with open(catalogue) as f, open(subset, "w") as g:
                written, data = 0, False
                for line in f:
                    if data and line.strip():
                        g.write(line)
                        written += 1
                        if written == args.subset:
                            break
                    data = data or line.startswith("-----")  # the heading's last line
            common = out + ["--csv", "--at", args.later]
            pairs("nbody-100d", [program] + common + ["--ephemeris-model", "twobody", subset],
                  [program] + common + ["--ephemeris-model", "nbody", subset], args.pairs, work,
                  per=written)


if __name__ == "__main__":
    main()
