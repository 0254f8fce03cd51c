#!/usr/bin/env python3
"""The Jupiter-family comets of the MPC's real CometEls.txt, selected by the program
(--planet 5 --tisserand 2:3), are those whose T_J, computed here apart from the program from
the file's own columns, lies in [2, 3].

Run by ctest with ORBSIEVE_BINARY set; standard library only."""

import csv
import io
import math
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CATALOGUE = HERE / "data" / "comets" / "CometEls.txt"
JUPITER_A = 5.203997  # the planet table's semimajor axis (au)


def tisserand(q, e, incl_deg):
    """T_J written with q, for every conic."""
    return JUPITER_A * (1 - e) / q + 2 * math.cos(math.radians(incl_deg)) * math.sqrt(
        q * (1 + e) / JUPITER_A)


def expected():
    chosen, near = set(), []
    for line in CATALOGUE.read_text().splitlines():
        designation = line[:12].strip()
        q, e, incl = float(line[30:39]), float(line[41:49]), float(line[71:79])
        t = tisserand(q, e, incl)
        if 2 <= t <= 3:
            chosen.add(designation)
        if min(abs(t - 2), abs(t - 3)) < 1e-9:
            near.append(designation)
    return chosen, near


def selected(binary):
    with tempfile.TemporaryDirectory() as tmp:
        run = subprocess.run([binary, "--planet", "5", "--tisserand", "2:3", "--csv", "-q",
                              "-o", "jfc", str(CATALOGUE)], cwd=tmp, capture_output=True,
                             text=True, check=False)
        if run.returncode != 0:
            sys.exit(f"orbsieve ended with {run.returncode}: {run.stderr}")
        rows = list(csv.DictReader(io.StringIO((pathlib.Path(tmp) / "jfc.csv").read_text())))
        return {row["designation"] for row in rows}, rows


def main():
    binary = os.environ["ORBSIEVE_BINARY"]
    chosen, near = expected()
    got, rows = selected(binary)
    failures = []
    if near:
        failures.append(f"comets within 1e-9 of a window end, undecidable here: {near}")
    if got != chosen:
        failures.append(f"selected only by the program: {sorted(got - chosen)}; "
                        f"only here: {sorted(chosen - got)}")
    if len(chosen) < 400:  # the file holds some 500 Jupiter-family comets
        failures.append(f"only {len(chosen)} Jupiter-family comets: the columns were misread")
    for row in rows:
        line_t = float(row["tisserand"])
        own = tisserand(float(row["q_au"]), float(row["e"]), float(row["i_deg"]))
        if abs(line_t - own) > 1e-9:
            failures.append(f"{row['designation']}: T_J {line_t} against {own}")
    print(f"{len(got)} Jupiter-family comets selected, {len(chosen)} expected")
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
