#!/usr/bin/env python3
"""Times the real orbsieve binary on a full-size catalogue, scenario by scenario.

    bench/run_scenarios.py [--build DIR] [--lines N] [--work DIR] [--repeat K] [--large]

Makes (once, in the work directory) a catalogue of N data lines with the team's
catalogue generator and the four scenario parameter files it offers (none,
pha, jupiter, wide), runs the binary on each (answering "y"), and prints for
each scenario: wall time (best of K rounds, each running every scenario once), peak resident memory (through GNU time when
/usr/bin/time exists, package "time"), and the ratio
of its time to `wc -l` on the same file and to the `none` scenario. With
--large it also streams a catalogue ten times larger (the same data lines
repeated) through the `none` and `pha` scenarios to show that memory does not
grow with the catalogue. Nothing it writes is meant to be committed.

Then the command-line variants (skipped with --no-cli): the pha and wide
scenarios run as `orbsieve --params FILE -q`, and again with --csv (the table
with the sampled, exact and epoch MOIDs of each selected object) and with
--moid-model exact and epoch, each with its ratio to the same scenario's plain
command-line run.

Then the MOID models (skipped with --no-moid-models; alone with --moid-models-only): each
query run with --moid-model exact and epoch beside the same query with the default sampled
model, in pairs (sampled, model, sampled, model, ...; --pairs K), each figure the median of
the pairs' ratios, in wall time and in CPU time, with the machine's load average (one minute,
lowest and highest over the pairs) beside it: the PHA query (--planet 3 --moid :0.05 --H :22),
the same with --csv against the sampled run with --csv, and the Jupiter query (--planet 5
--moid :0.5). The PHA rows carry their limits (1.3 in wall time, 1.5 in CPU time).

Then the class and flag windows (skipped with --no-class, run alone with --only-class): the
none and pha scenarios and a run with every window open (`open`, no parameter file: it selects
the whole catalogue) as command-line runs, plain and with `--class APO,ATE,IEO --flag pha`,
in pairs (plain, windowed, plain, windowed, ...), each printed with the median of the pairs'
time ratios and the machine's load (1-minute average) before and after.

Then the gzip scenarios (skipped with --no-gzip): the catalogue gzipped once
with the gzip tool (package gzip) is read by `igzip -dc FILE > /dev/null`
(package isal) and by the binary in the none and pha scenarios, in rounds as
above, each figure with its ratio to igzip's; and a gzip bomb made on the fly
(--bomb-gb GB of one unselected catalogue line, in 20 MB members of a few kB
each) is run through the none scenario to show that peak memory stays flat
whatever the stream unpacks to.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GENERATOR = os.path.join(HERE, "make_catalogue.py")
SCENARIOS = ["none", "pha", "jupiter", "wide"]
GZIP_SCENARIOS = ["none", "pha"]


# A forked child starts with its parent's resident pages, and the peak that the
# kernel keeps survives exec: measured from this Python process, the figure
# would include the interpreter. GNU time is a small C parent.
GNU_TIME = "/usr/bin/time" if os.path.exists("/usr/bin/time") else None


def run(cmd, cwd, stdin_bytes=None):
    """Runs cmd; returns (wall seconds, peak RSS in MiB, CPU seconds: user and system, all
    threads)."""
    if GNU_TIME:
        cmd = [GNU_TIME, "-f", "maxrss_kb=%M"] + cmd
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    if stdin_bytes is not None:
        proc.stdin.write(stdin_bytes)
    proc.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (" ".join(cmd), err))
    rss_kb = usage.ru_maxrss
    for line in err.splitlines():
        if line.startswith("maxrss_kb="):
            rss_kb = int(line.split("=")[1])
    return wall, rss_kb / 1024.0, usage.ru_utime + usage.ru_stime


def best_of(k, cmd, cwd, stdin_bytes=None):
    runs = [run(cmd, cwd, stdin_bytes) for _ in range(k)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def gzip_ent(work, scenario):
    """The scenario's parameter file with the catalogue named mpcorb.gz."""
    text = open(os.path.join(work, scenario + ".ent")).read()
    return text.replace("mpcorb.dat", "mpcorb.gz")


def make_bomb(work, catalogue, gigabytes):
    """A small gzip stream that unpacks to `gigabytes` GB: the catalogue's heading lines, then one
    data line that the none scenario does not select, over and over, in members of 20 MB each."""
    import zlib
    selected = set()
    report = os.path.join(work, "out_none.mpc")
    if os.path.exists(report):
        selected = {line[:7] for line in open(report, "rb")}
    heading, line, in_data = [], None, False
    with open(catalogue, "rb") as f:
        for l in f:
            is_data = l[10:11] == b"." and l[16:17] == b"."
            in_data = in_data or is_data
            if not in_data:
                heading.append(l)
            elif is_data and l[:7] not in selected:
                line = l
                break
    body = line * (20_000_000 // len(line))

    def member(data):
        c = zlib.compressobj(9, zlib.DEFLATED, 31)
        return c.compress(data) + c.flush()

    path = os.path.join(work, "bomb.gz")
    rest = member(body)
    with open(path, "wb") as out:
        out.write(member(b"".join(heading) + body))
        for _ in range(int(gigabytes * 1e9 / len(body)) - 1):
            out.write(rest)
    return path


def gzip_scenarios(args, binary, catalogue):
    gz = os.path.join(args.work, "mpcorb.gz")
    if not os.path.exists(gz) or os.path.getmtime(gz) < os.path.getmtime(catalogue):
        print("gzipping the catalogue ...", flush=True)
        with open(gz + ".part", "wb") as out:
            subprocess.check_call(["gzip", "-c", catalogue], stdout=out)
        os.replace(gz + ".part", gz)
    ents = {s: gzip_ent(args.work, s) for s in GZIP_SCENARIOS}
    times = {name: [] for name in ["igzip"] + GZIP_SCENARIOS}
    peaks = {name: 0.0 for name in GZIP_SCENARIOS}
    for _ in range(args.repeat):
        times["igzip"].append(run(["igzip", "-dc", gz], args.work)[0])
        for s in GZIP_SCENARIOS:
            open(os.path.join(args.work, "orbsieve.ent"), "w").write(ents[s])
            t, rss, _ = run([binary], args.work, b"y\n")
            times[s].append(t)
            peaks[s] = max(peaks[s], rss)
    igzip = min(times["igzip"])
    print("gzipped catalogue: %.1f MB; igzip -dc: %.3f s (best of %d rounds)" %
          (os.path.getsize(gz) / 1e6, igzip, args.repeat))
    print("%-8s %9s %9s %9s" % ("gzip", "time s", "peak MiB", "/ igzip"))
    for s in GZIP_SCENARIOS:
        t = min(times[s])
        print("%-8s %9.3f %9.1f %9.2f" % (s, t, peaks[s], t / igzip), flush=True)

    if args.bomb_gb > 0:
        bomb = make_bomb(args.work, catalogue, args.bomb_gb)
        text = ents["none"].replace("mpcorb.gz", "bomb.gz")
        open(os.path.join(args.work, "orbsieve.ent"), "w").write(text)
        t, rss, _ = run([binary], args.work, b"y\n")
        print("bomb: %.1f MB unpacking to %.1f GB, scenario none: %.3f s, peak %.1f MiB" %
              (os.path.getsize(bomb) / 1e6, args.bomb_gb, t, rss), flush=True)
        os.remove(bomb)


# Command-line variants: (name, scenario, extra options); each is compared with the first run of
# its scenario, the plain command-line run.
CLI_VARIANTS = [
    ("pha", "pha", []),
    ("pha --csv", "pha", ["--csv"]),
    ("pha exact", "pha", ["--moid-model", "exact"]),
    ("pha epoch", "pha", ["--moid-model", "epoch"]),
    ("wide", "wide", []),
    ("wide --csv", "wide", ["--csv"]),
]


def cli_scenarios(args, binary):
    times = {name: [] for name, _, _ in CLI_VARIANTS}
    cpus = {name: [] for name, _, _ in CLI_VARIANTS}
    for _ in range(args.repeat):
        for name, scenario, extra in CLI_VARIANTS:
            cmd = [binary, "--params", scenario + ".ent", "-q", "-o", "cli_" + scenario] + extra
            wall, _, cpu = run(cmd, args.work)
            times[name].append(wall)
            cpus[name].append(cpu)
    # The exact MOIDs are computed on worker threads: CPU time shows the work, wall
    # time what a user waits.
    print("command line (best of %d rounds; CPU: user + system, all threads)" % args.repeat)
    print("%-12s %9s %12s %9s %12s" % ("variant", "time s", "/ plain run", "CPU s", "/ plain CPU"))
    for name, scenario, _ in CLI_VARIANTS:
        t = min(times[name])
        c = min(cpus[name])
        print("%-12s %9.3f %12.2f %9.3f %12.2f" % (name, t, t / min(times[scenario]), c,
                                                   c / min(cpus[scenario])), flush=True)


# The MOID models against the sampled one: (query, options, extra options of both runs, limit on
# the wall ratio, limit on the CPU ratio); None: no limit.
MOID_QUERIES = [
    ("pha", ["--planet", "3", "--moid", ":0.05", "--H", ":22"], [], 1.3, 1.5),
    ("pha --csv", ["--planet", "3", "--moid", ":0.05", "--H", ":22"], ["--csv"], 1.3, None),
    ("jupiter", ["--planet", "5", "--moid", ":0.5"], [], None, None),
]


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else 0.5 * (v[n // 2 - 1] + v[n // 2])


def moid_model_scenarios(args, binary, catalogue):
    print("MOID models against the sampled one: median of %d paired runs (sampled, model, ...); "
          "load: 1-minute load average, lowest-highest over the pairs, on %d processors" %
          (args.pairs, os.cpu_count()))
    print("%-10s %-6s %9s %9s %8s %8s %8s %8s %11s" %
          ("query", "model", "sampled s", "model s", "wall x", "limit", "CPU x", "limit", "load"))
    for query, options, extra, wall_limit, cpu_limit in MOID_QUERIES:
        base = [binary] + options + extra + ["-q", catalogue]
        for model in ["exact", "epoch"]:
            walls, cpus, loads, sampled_walls, model_walls = [], [], [], [], []
            for _ in range(args.pairs):
                loads.append(os.getloadavg()[0])
                a_wall, _, a_cpu = run(base + ["-o", "moid_sampled"], args.work)
                b_wall, _, b_cpu = run(base + ["--moid-model", model, "-o", "moid_" + model],
                                       args.work)
                loads.append(os.getloadavg()[0])
                sampled_walls.append(a_wall)
                model_walls.append(b_wall)
                walls.append(b_wall / a_wall)
                cpus.append(b_cpu / a_cpu)
            limit = lambda x: "<= %.1f" % x if x else "-"
            print("%-10s %-6s %9.3f %9.3f %8.2f %8s %8.2f %8s %5.1f-%-5.1f" %
                  (query, model, median(sampled_walls), median(model_walls), median(walls),
                   limit(wall_limit), median(cpus), limit(cpu_limit), min(loads), max(loads)),
                  flush=True)
CLASS_FLAG_OPTIONS = ["--class", "APO,ATE,IEO", "--flag", "pha"]


def class_flag_pairs(args, binary):
    """Paired runs, plain then with the class and flag windows; the median ratio of each pair."""
    print("class and flag windows: %s (%d pairs; load = 1-minute average)" %
          (" ".join(CLASS_FLAG_OPTIONS), args.repeat))
    print("%-8s %10s %10s %9s %9s %11s %11s" % ("scenario", "plain s", "windows s", "median",
                                                 "selected", "load before", "load after"))
    for scenario in ("none", "pha", "open"):
        load_before = os.getloadavg()[0]
        plain, windowed, ratios = [], [], []
        cmd = [binary, "-q", "-o", "cls_" + scenario]
        cmd += ["mpcorb.dat"] if scenario == "open" else ["--params", scenario + ".ent"]
        for _ in range(args.repeat):
            a = run(cmd, args.work)[0]
            b = run(cmd + CLASS_FLAG_OPTIONS, args.work)[0]
            plain.append(a)
            windowed.append(b)
            ratios.append(b / a)
        with open(os.path.join(args.work, "cls_" + scenario + ".dat"), "rb") as f:
            selected = sum(1 for _ in f) - 1
        print("%-8s %10.3f %10.3f %9.3f %9d %11.2f %11.2f" % (
            scenario, median(plain), median(windowed), median(ratios), selected, load_before,
            os.getloadavg()[0]), flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--lines", type=int, default=1500000)
    ap.add_argument("--work", default="/tmp/orbsieve-bench")
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--large", action="store_true")
    ap.add_argument("--no-gzip", action="store_true", help="leave out the gzip scenarios")
    ap.add_argument("--no-cli", action="store_true", help="leave out the command-line variants")
    ap.add_argument("--no-moid-models", action="store_true",
                    help="leave out the MOID models' paired runs")
    ap.add_argument("--moid-models-only", action="store_true",
                    help="run the MOID models' paired runs alone")
    ap.add_argument("--pairs", type=int, default=5, help="paired runs per MOID model (default 5)")
    ap.add_argument("--no-class", action="store_true", help="leave out the class and flag windows")
    ap.add_argument("--only-class", action="store_true",
                    help="run the class and flag windows alone")
    ap.add_argument("--bomb-gb", type=float, default=4.0,
                    help="what the gzip bomb unpacks to, in GB (0: no bomb)")
    args = ap.parse_args()

    binary = os.path.join(args.build, "orbsieve")
    if not os.path.exists(binary):
        sys.exit("no binary at %s: cmake --preset release && cmake --build --preset release" % binary)
    os.makedirs(args.work, exist_ok=True)
    catalogue = os.path.join(args.work, "mpcorb.dat")
    stamp = os.path.join(args.work, "lines")
    if not (os.path.exists(stamp) and open(stamp).read() == str(args.lines)):
        print("making a catalogue of %d lines ..." % args.lines, flush=True)
        subprocess.check_call([sys.executable, GENERATOR, "-n", str(args.lines), "-o", catalogue,
                               "-q"], cwd=args.work)
        open(stamp, "w").write(str(args.lines))
    for s in SCENARIOS:
        subprocess.check_call([sys.executable, GENERATOR, "--scenario", s, "--ent",
                               os.path.join(args.work, s + ".ent"), "--ent-only", "-o",
                               "mpcorb.dat", "-q"], cwd=args.work)

    if args.moid_models_only or args.only_class:
        if args.moid_models_only:
            moid_model_scenarios(args, binary, catalogue)
        if args.only_class:
            class_flag_pairs(args, binary)
        return

    size = os.path.getsize(catalogue)
    # Rounds: each runs wc -l and every scenario once, and each figure is the best of its
    # rounds, so that a slow spell of a shared machine weighs on all of them alike.
    times = {name: [] for name in ["wc"] + SCENARIOS}
    peaks = {name: 0.0 for name in SCENARIOS}
    for _ in range(args.repeat):
        times["wc"].append(run(["wc", "-l", catalogue], args.work)[0])
        for s in SCENARIOS:
            shutil.copy(os.path.join(args.work, s + ".ent"),
                        os.path.join(args.work, "orbsieve.ent"))
            t, rss, _ = run([binary], args.work, b"y\n")
            times[s].append(t)
            peaks[s] = max(peaks[s], rss)
    wc = min(times["wc"])
    print("catalogue: %d data lines, %.1f MB; wc -l: %.3f s (best of %d rounds)" %
          (args.lines, size / 1e6, wc, args.repeat))
    print("%-8s %9s %9s %9s %9s %9s" % ("scenario", "time s", "peak MiB", "/ wc -l", "/ none",
                                          "selected"))
    none_time = min(times["none"])
    for s in SCENARIOS:
        t = min(times[s])
        base = [l for l in open(os.path.join(args.work, s + ".ent")).read().split("\n")][3]
        selected = 0
        report = os.path.join(args.work, base.ljust(8)[:8] + ".dat")
        if os.path.exists(report):
            with open(report, "rb") as f:
                selected = sum(1 for _ in f) - 1
        print("%-8s %9.3f %9.1f %9.2f %9.2f %9d" % (s, t, peaks[s], t / wc, t / none_time,
                                                     selected), flush=True)

    if not args.no_cli:
        cli_scenarios(args, binary)
    if not args.no_moid_models:
        moid_model_scenarios(args, binary, catalogue)
    if not args.no_class:
        class_flag_pairs(args, binary)
    if not args.no_gzip:
        gzip_scenarios(args, binary, catalogue)

    if args.large:
        big = os.path.join(args.work, "big.dat")
        with open(catalogue, "rb") as src:
            data = src.read()
        # Later copies without the heading lines, which would be records there.
        lines = data.split(b"\n")
        first = next(k for k, l in enumerate(lines) if l[10:11] == b"." and l[16:17] == b".")
        body = b"\n".join(lines[first:])
        with open(big, "wb") as out:
            out.write(data)
            for _ in range(9):
                out.write(body)
        for s in ["none", "pha"]:
            text = open(os.path.join(args.work, s + ".ent")).read().replace("mpcorb.dat", "big.dat")
            open(os.path.join(args.work, "orbsieve.ent"), "w").write(text)
            t, rss = best_of(1, [binary], args.work, b"y\n")
            print("large %-4s %.1f GB: %8.3f s, peak %.1f MiB" % (s, os.path.getsize(big) / 1e9, t,
                                                                   rss))
        os.remove(big)


if __name__ == "__main__":
    main()
