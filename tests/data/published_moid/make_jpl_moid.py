#!/usr/bin/env python3
"""Makes jpl_moid.dat and jpl_moid.csv, the published-MOID test catalogue.

The two input files are the project's shared data tables of JPL orbits with published MOIDs
(published_moid.csv: designation,a,e,i,node,argper,M,earth_moid,jupiter_moid; and
published_moid_meta.csv: designation,source,epoch_jd,t_jup_published,precision, same rows).
They are not kept in this repository. Nothing in the build or the tests runs this script; it
is kept to show, and to redo by hand, how the committed files were made:

    python3 make_jpl_moid.py published_moid.csv published_moid_meta.csv OUTPUT_DIR

What it writes (see PROVENANCE.md):
  jpl_moid.dat  a heading in the style of MPCORB.DAT, then one 202-column record per object in
                the MPC orbit format, elements rounded to the decimals of their columns;
  jpl_moid.csv  designation (columns 1-7 of the record, trailing blanks removed), earth_moid,
                jupiter_moid (empty when not published), source, one row per record in order.
"""

import argparse
import csv
import datetime
import math
import os
import re
import sys

GAUSS_K = 0.01720209895  # Gaussian gravitational constant (rad/day for a = 1 au)
H_PLACEHOLDER = 99.99  # the sources give no H; see PROVENANCE.md
G_PLACEHOLDER = 0.15  # the MPC's default slope parameter
SOURCES_KEPT = ("A", "C", "D")
BASE62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
MONTH_CODES = "123456789ABC"
DAY_CODES = "123456789ABCDEFGHIJKLMNOPQRSTUV"
CENTURY_LETTERS = {18: "I", 19: "J", 20: "K"}
ELEMENT_COLUMNS = ("a", "e", "i", "node", "argper", "M")

HEADING = [
    "Orbits from JPL with their published MOIDs, for tests: see PROVENANCE",
    "",
    "Des'n     H     G   Epoch     M        Peri.      Node       Incl.       e"
    "            n           a        Reference #Obs #Opp    Arc    rms  Perts   Computer",
    "",
    "-" * 160,
]


def pack_number(number):
    """MPC packed form of a minor-planet number: 00433, A0345, ~0000."""
    if number < 100000:
        return "%05d" % number
    if number < 620000:
        return BASE62[number // 10000] + "%04d" % (number % 10000)
    rest = number - 620000
    digits = ""
    for _ in range(4):
        digits = BASE62[rest % 62] + digits
        rest //= 62
    return "~" + digits


def pack_provisional(text):
    """MPC packed form of a provisional designation: '1992 QB1' -> 'J92Q01B'."""
    m = re.fullmatch(r"(\d\d)(\d\d) ([A-Z])([A-Z])(\d*)", text)
    if not m:
        raise ValueError("not a provisional designation: %r" % text)
    century, year, half_month, order, cycle_text = m.groups()
    cycle = int(cycle_text) if cycle_text else 0
    if cycle >= 620:
        raise ValueError("cycle count too large to pack: %r" % text)
    cycle_code = "%02d" % cycle if cycle < 100 else BASE62[cycle // 10] + str(cycle % 10)
    return CENTURY_LETTERS[int(century)] + year + half_month + cycle_code + order


def packed_from_source(designation):
    """Packed designation of a JPL designation: '15760 Albion (1992 QB1)' -> '15760'."""
    m = re.fullmatch(r"(\d+)( .*)?", designation)
    if m:
        return pack_number(int(m.group(1)))
    m = re.fullmatch(r"(\d+)P/.*", designation)
    if m:
        return "%04dP" % int(m.group(1))  # periodic comet, as in the MPC's comet format
    m = re.fullmatch(r"\((.+)\)", designation)
    if m:
        return pack_provisional(m.group(1))
    raise ValueError("designation of unknown form: %r" % designation)


def made_up_designation(index):
    """The index-th made-up packed designation: provisional designations of the year 2099,
    which no real object can hold yet (K99A00A, K99A00B, ...)."""
    half_months = "ABCDEFGHJKLMNOPQRSTUVWXY"
    orders = "ABCDEFGHJKLMNOPQRSTUVWXYZ"
    order = orders[index % len(orders)]
    half_month = half_months[(index // len(orders)) % len(half_months)]
    cycle = index // (len(orders) * len(half_months))
    return pack_provisional("2099 %s%s%d" % (half_month, order, cycle) if cycle else
                            "2099 %s%s" % (half_month, order))


def readable(designation):
    """The source's designation for columns 167-194; a name too long for 28 columns loses its
    parenthesised provisional designation, which the packed number makes redundant."""
    if len(designation) > 28:
        designation = re.sub(r" \([^)]*\)$", "", designation)
    if len(designation) > 28:
        raise ValueError("designation longer than 28 columns: %r" % designation)
    return designation


def packed_epoch(epoch_jd):
    """Packed epoch of a Julian Date of 0h TT: 2458600.5 -> 'K194R'."""
    if epoch_jd % 1.0 != 0.5:
        raise ValueError("epoch is not at 0h: %r" % epoch_jd)
    day = datetime.date.fromordinal(int(epoch_jd - 1721424.5))
    packed = (CENTURY_LETTERS[day.year // 100] + "%02d" % (day.year % 100) +
              MONTH_CODES[day.month - 1] + DAY_CODES[day.day - 1])
    # The program's own conversion back (Fliegel and Van Flandern) must give the same JD.
    y, m, d = day.year, day.month, day.day
    k = int((m - 14) / 12)
    n = (d - 32075 + (1461 * (y + 4800 + k)) // 4 + (367 * (m - 2 - 12 * k)) // 12
         - (3 * ((y + 4900 + k) // 100)) // 4)
    if n - 0.5 != epoch_jd:
        raise ValueError("packed epoch does not round-trip: %r" % epoch_jd)
    return packed


def field(fmt, value, width):
    text = fmt % value
    if len(text) != width or "-" in text:
        raise ValueError("value %r does not fit %s in %d columns" % (value, fmt, width))
    return text


def record(packed, row, epoch, reference, readable_name):
    """One 202-column catalogue line."""
    a = float(row["a"])
    mean_motion_deg = math.degrees(GAUSS_K / a ** 1.5)
    line = (packed.ljust(7)                                # 1-7 packed designation
            + field("%6.2f", H_PLACEHOLDER, 6)             # 8-13 H
            + field("%6.2f", G_PLACEHOLDER, 6)             # 14-19 G
            + " "                                          # 20
            + epoch                                        # 21-25 packed epoch
            + field("%10.5f", float(row["M"]), 10)         # 26-35 M
            + field("%11.5f", float(row["argper"]), 11)    # 36-46 argument of perihelion
            + field("%11.5f", float(row["node"]), 11)      # 47-57 node
            + field("%11.5f", float(row["i"]), 11)         # 58-68 inclination
            + field("%11.7f", float(row["e"]), 11)         # 69-79 e
            + field("%12.8f", mean_motion_deg, 12)         # 80-91 n
            + field("%12.7f", a, 12)                       # 92-103 a
            + "   "                                        # 104-106 U: not given
            + " " + reference.ljust(9) + " " * 6           # 107-122 reference, #Obs blank
            + " " * 4                                      # 123-126 #Opp blank
            + " " * 40                                     # 127-166 arc .. flags blank
            + readable_name.ljust(28)                      # 167-194 readable designation
            + " " * 8)                                     # 195-202 last observation blank
    if len(line) != 202 or len(packed) > 7 or len(reference) > 9:
        raise ValueError("bad record for %r" % packed)
    return line


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("moid_csv", help="published_moid.csv")
    parser.add_argument("meta_csv", help="published_moid_meta.csv")
    parser.add_argument("out_dir", help="where jpl_moid.dat and jpl_moid.csv go")
    args = parser.parse_args()

    with open(args.moid_csv, newline="") as f:
        rows = list(csv.DictReader(f))
    with open(args.meta_csv, newline="") as f:
        metas = list(csv.DictReader(f))
    if len(rows) != len(metas):
        sys.exit("the two files differ in length")

    lines, table, cut, made_up = [], [], [], 0
    for line_number, (row, meta) in enumerate(zip(rows, metas), start=2):
        if row["designation"] != meta["designation"]:
            sys.exit("line %d: designations differ" % line_number)
        source = meta["source"][0]
        if source not in SOURCES_KEPT:
            continue
        if meta["precision"] != "full" or any(row[c] == "" for c in ELEMENT_COLUMNS):
            cut.append("line %d (%s): an element is missing" % (line_number, row["designation"]))
            continue
        if source == "D":
            packed = made_up_designation(made_up)
            made_up += 1
        else:
            packed = packed_from_source(row["designation"])
        reference = "NeoWs" if source == "D" else "JPL-SBDB"
        lines.append(record(packed, row, packed_epoch(float(meta["epoch_jd"])), reference,
                            readable(row["designation"])))
        table.append((packed, row["earth_moid"], row["jupiter_moid"], source))

    packed_names = [t[0] for t in table]
    if len(set(packed_names)) != len(packed_names):
        sys.exit("packed designations are not unique")
    for heading_line in HEADING:
        if heading_line[10:11] == "." and heading_line[16:17] == ".":
            sys.exit("a heading line would be taken for a record")

    with open(os.path.join(args.out_dir, "jpl_moid.dat"), "w", newline="\n") as f:
        for text in HEADING + lines:
            f.write(text + "\n")
    with open(os.path.join(args.out_dir, "jpl_moid.csv"), "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["designation", "earth_moid", "jupiter_moid", "source"])
        out.writerows(table)
    print("%d records (%s), %d made-up designations" %
          (len(lines), ", ".join("%s %d" % (s, sum(t[3] == s for t in table))
                                 for s in SOURCES_KEPT), made_up))
    for note in cut:
        print("cut:", note)


if __name__ == "__main__":
    main()
