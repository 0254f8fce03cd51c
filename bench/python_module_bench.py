#!/usr/bin/env python3
"""Times the Python module orbsieve against the program, in one run, as ratios.

    python_module_bench.py [--lines N] [--work DIR] [--repeat K] [--read-repeat K] [--orbits N]
                           [--skip-fwf] [--catalogue PATH] [--only-read] [--baseline DIR]
                           [--only-select-table]

1. select() on the generated catalogue (make_catalogue.py, --lines lines), pha scenario,
   DataFrame included, against the program's run with --csv on the same parameter file; the
   interpreter has made the same selection once before, as in a notebook.
2. moid() over --orbits near-Earth orbits (the bundled example's 20,060, repeated) against the
   Earth: exact MOIDs per second of CPU time (per core), and per second of wall time held to one
   processor and on all of them.
3. (--read-repeat pairs) read_catalogue() on the same catalogue (or --catalogue), read in the
   interpreter's process: usecols= of seven elements against pandas' read_fwf of the same seven
   fields; every column against the former read_catalogue, which ran the program and parsed its
   --csv table back (kept as orbsieve._read_catalogue_through_program); the peak memory against
   the DataFrame's memory_usage(deep=True); and the peak of a read in chunks of 200,000 rows,
   paired with the same read by another build of the module (--baseline, its PYTHONPATH: the
   module before a change), in the usual loop and in one that lets each chunk go.
4. (--only-select-table, or with the reads) select()'s table on a large selection (every object
   of the catalogue, no planet): filled from the program's column form against the same table
   read back from its --csv text (orbsieve._select_through_csv), paired; the time, the peak of
   the interpreter's process and of the program's.

Runs are paired (A B A B ...); the ratio given is the median of the pairs' ratios, and the load
average (uptime) is printed beside each pair, as the machine may be shared. Each Python
measurement runs in a process of its own, so that its peak memory is its own.

Run with the Python the module is built for, the module importable (PYTHONPATH=<build>/python
or an installed orbsieve), from a Release build (pip install . builds one).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def load():
    return os.getloadavg()[0]


def timed(command, cwd, env=None):
    """Runs command; returns (wall seconds, its standard output)."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env)
    out, err = proc.communicate()
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(command), err.decode(errors="replace")))
    return wall, out


# A measurement inside a fresh Python: prints {"seconds":..., "peak_mib":..., ...} as JSON.
PYTHON_MEASURE = r"""
import json, resource, sys, time
import orbsieve
%(setup)s
def cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime
start, cpu_start = time.perf_counter(), cpu()
%(body)s
seconds, cpu_seconds = time.perf_counter() - start, cpu() - cpu_start
own = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
children = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(json.dumps({"seconds": seconds, "cpu_seconds": cpu_seconds, "peak_mib": own, "program_peak_mib": children,
                  "rows": rows}))
"""


def python_measure(body, cwd, cpus=None, setup="", pythonpath=None):
    """The measurement in a fresh Python; pythonpath: the module's (default: this one's)."""
    command = [sys.executable, "-c", PYTHON_MEASURE % {"setup": setup, "body": body}]
    if cpus is not None:
        command = ["taskset", "-c", cpus] + command
    env = None
    if pythonpath is not None:
        env = dict(os.environ, PYTHONPATH=pythonpath)
    _, out = timed(command, cwd, env)
    return json.loads(out.decode().splitlines()[-1])


def program_peak(command, cwd):
    """Wall seconds and peak RSS (MiB) of the program, from the kernel's account of it."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (" ".join(command), proc.stderr.read().decode()))
    return wall, usage.ru_maxrss / 1024


def pairs(name_a, run_a, name_b, run_b, repeat):
    """A B A B ...: prints each pair with the load; returns the median ratio B/A."""
    ratios = []
    print("  %-28s %-28s %s" % (name_a, name_b, "load"))
    for _ in range(repeat):
        a_load = load()
        a = run_a()
        b = run_b()
        ratios.append(b[0] / a[0])
        print("  %9.3f s %7.1f MiB          %9.3f s %7.1f MiB          %.2f..%.2f" %
              (a[0], a[1], b[0], b[1], a_load, load()), flush=True)
    return statistics.median(ratios)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--lines", type=int, default=1_500_000)
    ap.add_argument("--work", default="/tmp/orbsieve-python-bench")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--read-repeat", type=int, default=1,
                    help="pairs of the whole-catalogue reads, which take minutes each (0: none)")
    ap.add_argument("--orbits", type=int, default=1_000_000)
    ap.add_argument("--skip-fwf", action="store_true", help="leave out pandas' read_fwf")
    ap.add_argument("--catalogue", help="the catalogue of the reads (default: the generated "
                    "one in --work), e.g. /work/gen/mpcorb_1500k.dat")
    ap.add_argument("--only-read", action="store_true", help="the reads alone (3.)")
    ap.add_argument("--baseline", help="PYTHONPATH of another build of the module (before a "
                    "change), whose chunked reads are paired with this one's")
    ap.add_argument("--only-select-table", action="store_true",
                    help="select's table alone (4.), on --catalogue or the generated one")
    args = ap.parse_args()

    import orbsieve
    program = orbsieve._program()
    os.makedirs(args.work, exist_ok=True)
    catalogue = os.path.join(args.work, "mpcorb.dat")
    ent = os.path.join(args.work, "pha.ent")
    if (args.only_read or args.only_select_table) and args.catalogue:
        print("program %s, %d processors" % (program, os.cpu_count()))
        if args.only_read:
            read_catalogues(args.catalogue, args.work, args.read_repeat, args.skip_fwf,
                            args.baseline)
        if args.only_select_table:
            select_table(args.catalogue, args.work, args.repeat)
        return
    if not os.path.exists(catalogue):
        subprocess.run([sys.executable, os.path.join(HERE, "make_catalogue.py"), "-n",
                        str(args.lines), "-o", catalogue, "-q"], check=True)
    if not os.path.exists(ent):
        subprocess.run([sys.executable, os.path.join(HERE, "make_catalogue.py"), "--scenario",
                        "pha", "--ent", ent, "--ent-only", "-o", "mpcorb.dat", "-q"], check=True)
    print("program %s, catalogue %s (%.0f MB), %d processors" %
          (program, catalogue, os.path.getsize(catalogue) / 1e6, os.cpu_count()))
    if args.only_read or args.only_select_table:
        if args.only_read:
            read_catalogues(args.catalogue or catalogue, args.work, args.read_repeat,
                            args.skip_fwf, args.baseline)
        if args.only_select_table:
            select_table(args.catalogue or catalogue, args.work, args.repeat)
        return

    # 1. select against the command line with --csv.
    print("\nselect(params=pha.ent) against orbsieve --params pha.ent --csv -q")
    cli = [program, "--params", "pha.ent", "--csv", "-q", "-o", "cli"]
    select_body = "rows = len(orbsieve.select(params='pha.ent'))"
    # A notebook's call: the interpreter has made the selection once before (the first call
    # in a fresh interpreter pays about 0.1 s more, once: pandas' first paths, the module's pages).
    select_warm = select_body
    ratio = pairs("command line --csv", lambda: program_peak(cli, args.work),
                  "select()", lambda: (lambda m: (m["seconds"], m["peak_mib"]))(
                      python_measure(select_body, args.work, setup=select_warm)), args.repeat)
    print("  select / command line: %.2f (median of %d pairs; at most 1.3 asked)" %
          (ratio, args.repeat))

    # 2. Exact MOIDs with the Earth over near-Earth-like orbits.
    print("\nmoid() over %d near-Earth orbits (examples/nea2019.dat repeated) against the Earth"
          % args.orbits)
    # The real near-Earth asteroids of the bundled example, repeated to the number asked.
    moid_setup = r"""
import numpy as np
neas = orbsieve.read_catalogue(%r)
n = %d
q, e, i, node, argper = (np.resize(neas[c].to_numpy(), n)
                         for c in ("q_au", "e", "i_deg", "node_deg", "argper_deg"))
""" % (os.path.join(HERE, "..", "examples", "nea2019.dat"), args.orbits)
    moid_body = ("m = orbsieve.moid(q=q, e=e, i=i, node=node, argper=argper, planet=3)\n"
                 "rows = int(np.isfinite(m).sum())")
    # Per core: MOIDs per second of the process's CPU time, which a shared machine's load
    # does not stretch as it stretches the wall time; on all cores: per second of wall time.
    rates = {"one": [], "cpu": [], "all": []}
    for _ in range(args.repeat):
        for cpus, key in (("0", "one"), (None, "all")):
            before = load()
            m = python_measure(moid_body, args.work, cpus, moid_setup)
            rates[key].append(args.orbits / m["seconds"])
            if key == "all":
                rates["cpu"].append(args.orbits / m["cpu_seconds"])
            print("  %-4s processor%s: %10.0f MOIDs/s of wall time, %10.0f of CPU time  "
                  "(load %.2f..%.2f)" % (key, "" if key == "one" else "s", args.orbits /
                                         m["seconds"], args.orbits / m["cpu_seconds"], before,
                                         load()), flush=True)
    print("  per core: %.0f MOIDs per CPU second (median; at least 250,000 asked); one "
          "processor: %.0f/s; all cores: %.0f/s of wall time" %
          (statistics.median(rates["cpu"]), statistics.median(rates["one"]),
           statistics.median(rates["all"])))

    if args.read_repeat < 1:
        return
    read_catalogues(args.catalogue or catalogue, args.work, args.read_repeat, args.skip_fwf,
                    args.baseline)
    select_table(args.catalogue or catalogue, args.work, args.repeat)


SEVEN = ["a_au", "e", "i_deg", "node_deg", "argper_deg", "M_deg", "H"]

# pandas' read_fwf of the same seven fields: the columns of the orbit record.
FWF_SEVEN = r"""
import pandas as pd
path = %(path)r
with open(path, 'rb') as f:
    heading = next(k for k, line in enumerate(f) if line.startswith(b'-----')) + 1
colspecs = [(8, 13), (26, 35), (37, 46), (48, 57), (59, 68), (70, 79), (92, 103)]
names = ['H', 'M_deg', 'argper_deg', 'node_deg', 'i_deg', 'e', 'a_au']
frame = pd.read_fwf(path, colspecs=colspecs, names=names, skiprows=heading)
rows = len(frame)
"""


def read_catalogues(path, work, repeat, skip_fwf, baseline=None):
    """4. read_catalogue in the interpreter's process, against pandas' read_fwf of the same
    seven fields and against the former path (the program's --csv table parsed back), with
    its peak memory against the DataFrame's memory_usage(deep=True)."""
    print("\nread_catalogue() of %s (%.0f MB), in this process" % (path, os.path.getsize(path) / 1e6))
    seven = ("frame = orbsieve.read_catalogue(%r, usecols=%r)\nrows = len(frame)" % (path, SEVEN))
    every = "frame = orbsieve.read_catalogue(%r)\nrows = len(frame)" % path
    former = "frame = orbsieve._read_catalogue_through_program(%r)\nrows = len(frame)" % path
    deep = ("\nimport json as _j; print(_j.dumps({'deep_mib': "
            "float(frame.memory_usage(deep=True).sum()) / 2**20}))")
    measured = {}

    def measure(body, key, extra=""):
        command = [sys.executable, "-c", PYTHON_MEASURE % {"setup": "", "body": body} + extra]
        _, out = timed(command, work)
        lines = out.decode().splitlines()
        m = json.loads(lines[0])
        if extra:
            m.update(json.loads(lines[1]))
        measured.setdefault(key, []).append(m)
        if m["rows"] == 0:
            sys.exit("%s read no rows" % key)
        return m["seconds"], m["peak_mib"]

    if not skip_fwf:
        ratio = pairs("read_fwf, seven fields", lambda: measure(FWF_SEVEN % {"path": path}, "fwf"),
                      "read_catalogue(usecols=7)", lambda: measure(seven, "seven"), repeat)
        print("  read_fwf / read_catalogue(usecols=seven): %.1f (median of %d pairs; at least 10 "
              "asked)" % (1 / ratio, repeat))
    ratio = pairs("former read_catalogue", lambda: measure(former, "former", deep),
                  "read_catalogue()", lambda: measure(every, "every", deep), repeat)
    print("  former / read_catalogue, every column: %.1f (median of %d pairs; at least 3 asked)"
          % (1 / ratio, repeat))
    for key in ("every", "former"):
        for m in measured.get(key, [])[:1]:
            if "deep_mib" in m:
                print("  %-7s peak %.0f MiB, DataFrame %.0f MiB deep: peak / DataFrame %.2f "
                      "(at most 1.5 asked for read_catalogue)" %
                      (key, m["peak_mib"], m["deep_mib"], m["peak_mib"] / m["deep_mib"]))
    chunk_memory(path, work, repeat, baseline)


# The usual loop over chunks of 200,000 rows, and one that lets each chunk go before the next.
CHUNKS = ("rows = 0\nfor chunk in orbsieve.read_catalogue(%r, chunksize=200_000):\n"
          "    rows += len(chunk)%s")

# What a chunk costs: the interpreter with orbsieve (and pandas) imported, then one chunk held.
ONE_CHUNK = r"""
def rss_mib():
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmRSS")) / 1024
base = rss_mib()
chunk = next(iter(orbsieve.read_catalogue(%r, chunksize=200_000)))
rows = len(chunk)
print(json.dumps({"base_mib": base, "chunk_mib": rss_mib() - base,
                  "deep_mib": float(chunk.memory_usage(deep=True).sum()) / 2**20}))
"""


def chunk_memory(path, work, repeat, baseline=None):
    """Peak memory of reads in chunks of 200,000 rows, paired with the baseline's (when given):
    this build's against the baseline build's, A B A B."""
    builds = [("this build", None)] + ([("baseline", baseline)] if baseline else [])
    print("\nread_catalogue(chunksize=200_000) of %s: peak RSS of the whole process "
          "(at most 150 MB asked)" % path)
    for drop in (False, True):
        body = CHUNKS % (path, "\n    del chunk" if drop else "")
        print("  %s" % ("each chunk let go (del chunk)" if drop else "the usual loop"))
        peaks = {name: [] for name, _ in builds}
        for _ in range(repeat):
            line = []
            for name, pythonpath in reversed(builds):
                before = load()
                m = python_measure(body, work, pythonpath=pythonpath)
                peaks[name].append(m["peak_mib"])
                line.append("%s %.0f MiB (%.0f MB), %.2f s, load %.2f..%.2f" % (
                    name, m["peak_mib"], m["peak_mib"] * 2**20 / 1e6, m["seconds"], before,
                    load()))
            print("    " + ";  ".join(line), flush=True)
        if baseline:
            ratios = [a / b for a, b in zip(peaks["this build"], peaks["baseline"])]
            print("    peak, this build / baseline: %.2f (median of %d pairs)" %
                  (statistics.median(ratios), repeat))
    for name, pythonpath in builds:
        out = subprocess.run([sys.executable, "-c", PYTHON_MEASURE % {
            "setup": "", "body": ONE_CHUNK % path}], cwd=work, capture_output=True, check=True,
            env=None if pythonpath is None else dict(os.environ, PYTHONPATH=pythonpath)).stdout
        m = json.loads(out.decode().splitlines()[0])
        print("  %s: the interpreter with orbsieve and pandas %.0f MiB; one chunk %.0f MiB "
              "(memory_usage(deep=True) %.0f MiB): the usual loop holds two chunks while the "
              "second is read, at least %.0f MiB (%.0f MB)" % (
                  name, m["base_mib"], m["chunk_mib"], m["deep_mib"],
                  m["base_mib"] + 2 * m["chunk_mib"],
                  (m["base_mib"] + 2 * m["chunk_mib"]) * 2**20 / 1e6))


def select_table(path, work, repeat):
    """4. select()'s table of every object of the catalogue (no planet): from the program's
    column form against the same table read back from its --csv text."""
    print("\nselect(%s, planet=0): every object; the column form against the --csv text" % path)
    new = "rows = len(orbsieve.select(%r, planet=0))" % path
    old = "rows = len(orbsieve._select_through_csv(%r, planet=0))" % path
    seen = {}

    def run(body, key):
        m = python_measure(body, work)
        seen.setdefault(key, []).append(m)
        return m["seconds"], m["peak_mib"]

    ratio = pairs("--csv text parsed back", lambda: run(old, "csv"), "column form",
                  lambda: run(new, "columns"), repeat)
    print("  column form / csv text, time: %.2f (median of %d pairs)" % (ratio, repeat))
    for key in ("csv", "columns"):
        own = statistics.median(m["peak_mib"] for m in seen[key])
        program = statistics.median(m["program_peak_mib"] for m in seen[key])
        print("  %-8s median peak: interpreter %.0f MiB, program %.0f MiB, rows %d" %
              (key, own, program, seen[key][0]["rows"]))
    ratios = [b["peak_mib"] / a["peak_mib"] for a, b in zip(seen["csv"], seen["columns"])]
    print("  column form / csv text, the interpreter's peak: %.2f (median of %d pairs)" %
          (statistics.median(ratios), repeat))


if __name__ == "__main__":
    main()
