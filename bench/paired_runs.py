#!/usr/bin/env python3
"""Paired runs of two Google Benchmark binaries: a baseline A and a candidate B.

    bench/paired_runs.py A B [--filter REGEX] [--rounds N] [--min-time S] [--clock cpu|real]

Runs A, B, A, B, ... N rounds each (default 6), every run with the same filter and one
repetition of --benchmark_min_time S seconds (default 0.3; a benchmark that fixes its own
repetitions keeps them, and their median stands for the run), and prints for every benchmark
both binaries have: the median time per iteration of A and of B (microseconds; CPU time by
default, which a machine shared with other work disturbs less than wall time), and the median
of the per-round ratios B / A with their range. The load average (from /proc/loadavg) is
printed before each run and summed up at the end, since the figures mean little without it.
A build of the baseline is the caller's affair, e.g. the same bench source compiled against
the code before a change.
"""

import argparse
import json
import statistics
import subprocess
import sys


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run(binary, bench_filter, min_time, clock):
    out = subprocess.run(
        [binary, "--benchmark_filter=" + bench_filter, "--benchmark_repetitions=1",
         "--benchmark_min_time=%g" % min_time, "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]
        times.setdefault(b["run_name"], []).append(b[clock + "_time"] * scale)
    # A benchmark that fixes its own repetitions gives several: their median.
    return {name: statistics.median(t) for name, t in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--filter", default=".")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--min-time", type=float, default=0.3)
    parser.add_argument("--clock", choices=("cpu", "real"), default="cpu")
    args = parser.parse_args()

    a_times, b_times, loads = {}, {}, []
    for r in range(args.rounds):
        for label, binary, store in (("A", args.a, a_times), ("B", args.b, b_times)):
            loads.append(load())
            print("round %d %s load %.2f" % (r + 1, label, loads[-1]), file=sys.stderr)
            for name, t in run(binary, args.filter, args.min_time, args.clock).items():
                store.setdefault(name, []).append(t)

    print("%-44s %10s %10s %8s %17s" % ("benchmark", "A us", "B us", "B/A", "range"))
    for name in a_times:
        if name not in b_times:
            continue
        ratios = [b / a for a, b in zip(a_times[name], b_times[name])]
        print("%-44s %10.3f %10.3f %8.3f %8.3f..%-7.3f" %
              (name, statistics.median(a_times[name]), statistics.median(b_times[name]),
               statistics.median(ratios), min(ratios), max(ratios)))
    print("load average over the runs: min %.2f median %.2f max %.2f" %
          (min(loads), statistics.median(loads), max(loads)))


if __name__ == "__main__":
    main()
