#!/usr/bin/python3
"""Writes JPL's asteroids and comets of Debian's kstars-data in the MPC's two catalogue layouts.

Usage: make_jpl_classes.py ASTEROIDS_JSON COMETS_JSON

ASTEROIDS_JSON and COMETS_JSON are /usr/share/kstars/asteroids.dat and comets.dat of the Debian
package kstars-data (JSON from JPL's Small-Body Database query API). Writes, in the working
directory:
  asteroids.dat      every asteroid with a full set of elements, in the MPC orbit format
                     (columns 1-202, no heading); the MPC flags (columns 162-165) are blank,
                     since JPL's query gives none
  asteroids_jpl.tsv  one line per line of asteroids.dat: number, provisional designation, JPL's
                     unrounded q, e, a, i and JPL's class
  comets.txt         every comet in the MPC comet layout (CometEls.txt), rounded as the MPC
                     rounds: q and e to 6 decimals, angles to 4, the day of perihelion to 4
  comets_jpl.tsv     one line per line of comets.txt: periodic number, provisional designation,
                     JPL's unrounded q, e, i and JPL's class
Two asteroids carry comet designations (A/2018 W3, A/2019 O2): they are packed as comets are,
which the asteroid layout does not read, so their .tsv designations are empty.
Numbers and designations in the .tsv files are the readable ones the catalogue lines pack; a
comet whose designation has no packed form (a year before 1000, a fragment such as F2-P1) has
blank designation columns and an empty provisional designation.
"""

import datetime
import json
import math
import re
import sys

GAUSS_K_DEG = math.degrees(0.01720209895)  # mean motion at a = 1 au (deg/day)
MJD0 = datetime.datetime(1858, 11, 17)
BASE62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def rows(path):
    data = json.load(open(path))
    return [dict(zip(data["fields"], r)) for r in data["data"]]


def pack_number(n):
    if n < 100000:
        return "%05d" % n
    if n < 620000:
        return BASE62[n // 10000] + "%04d" % (n % 10000)
    m, digits = n - 620000, ""
    for _ in range(4):
        digits = BASE62[m % 62] + digits
        m //= 62
    return "~" + digits


def pack_count(n):
    """The two characters of a cycle count or an order within a half-month."""
    return "%02d" % n if n < 100 else BASE62[n // 10] + str(n % 10)


def pack_year(year):
    if not 1000 <= year <= 2199:
        return None
    return BASE62[year // 100] + "%02d" % (year % 100)


def pack_asteroid_provisional(text):
    m = re.fullmatch(r"(\d{4}) (P-L|T-1|T-2|T-3)", text)
    if m:
        return {"P-L": "PLS", "T-1": "T1S", "T-2": "T2S", "T-3": "T3S"}[m[2]] + m[1]
    m = re.fullmatch(r"(\d{4}) ([A-Z])([A-Z])(\d*)", text)
    return pack_year(int(m[1])) + m[2] + pack_count(int(m[4] or 0)) + m[3]


def pack_epoch(mjd):
    d = MJD0 + datetime.timedelta(days=float(mjd))
    return pack_year(d.year) + BASE62[d.month] + BASE62[d.day]


def calendar(jd):
    """Year, month and day with fraction of a Julian Date; the Julian calendar before 1582
    October 15 (Meeus, Astronomical Algorithms, chapter 7)."""
    z = math.floor(jd + 0.5)
    f = jd + 0.5 - z
    a = z
    if z >= 2299161:
        alpha = math.floor((z - 1867216.25) / 36524.25)
        a = z + 1 + alpha - alpha // 4
    b = a + 1524
    c = math.floor((b - 122.1) / 365.25)
    d = math.floor(365.25 * c)
    e = math.floor((b - d) / 30.6001)
    day = b - d - math.floor(30.6001 * e) + f
    month = e - 1 if e < 14 else e - 13
    year = c - 4716 if month > 2 else c - 4715
    return year, month, day


def fixed(x, width, decimals):
    text = "%*.*f" % (width, decimals, x)
    assert len(text) == width, (x, width)
    return text


def asteroid_lines(objects):
    lines, table = [], []
    for o in objects:
        if any(o[k] is None for k in ("e", "a", "i", "om", "w", "ma", "epoch_mjd")):
            continue  # no mean anomaly: no line in the MPC format
        name = o["full_name"].strip()
        m = re.fullmatch(r"(\d+)(?: (.*?))? \((.*)\)", name) or re.fullmatch(r"\((.*)\)", name)
        if m.re.groups == 3:
            number, label, provisional = int(m[1]), m[2], m[3]
            packed, readable = pack_number(number), "(%d)%s" % (number, " " + label if label else "")
            expected = (str(number), "")
        else:
            provisional = m[1]
            c = re.fullmatch(r"A/(\d{4}) ([A-Z])(\d+)", provisional)
            if c:
                # An asteroid on a comet's orbit, designated as a comet: packed as a comet is,
                # a form the asteroid layout's rules do not hold.
                packed = pack_year(int(c[1])) + c[2] + pack_count(int(c[3])) + "0"
                readable, expected = provisional, ("", "")
            else:
                packed, readable = pack_asteroid_provisional(provisional), provisional
                expected = ("", provisional)
        a, e = float(o["a"]), float(o["e"])
        h = float(o["H"]) if o["H"] else None
        g = float(o["G"]) if o["G"] else None
        line = (packed.ljust(7) + (fixed(h, 6, 2) if h is not None else " " * 6) +
                (fixed(g, 6, 2) if g is not None else " " * 6) + " " + pack_epoch(o["epoch_mjd"]) +
                fixed(float(o["ma"]), 10, 5) + fixed(float(o["w"]), 11, 5) +
                fixed(float(o["om"]), 11, 5) + fixed(float(o["i"]), 11, 5) +
                fixed(e, 11, 7) + fixed(GAUSS_K_DEG / a ** 1.5, 12, 8) + fixed(a, 12, 7))
        line = line.ljust(165) + " " + readable.ljust(28)[:28]
        assert len(line) == 194
        lines.append(line.ljust(202))
        table.append("\t".join(expected + (o["q"], o["e"], o["a"], o["i"], o["class"])))
    return lines, table


def comet_designation(name):
    """Columns 1-12 and the readable number and provisional designation."""
    m = re.fullmatch(r"(\d+)([PDCXIA])/.*", name)
    if m:
        return "%04d%s       " % (int(m[1]), m[2]), m[1], ""
    m = re.fullmatch(r"([PDCXIA])/(-?\d+) ([A-Z])(?:(\d+)(?:-([A-Z]))?|([A-Z])(\d*))(?: \(.*\))?", name)
    provisional = name.split(" (")[0]
    if not m or pack_year(int(m[2])) is None or re.search(r"-[A-Z]\d", provisional):
        return "    " + name[0] + "       ", "", ""
    year = pack_year(int(m[2]))
    if m[4]:
        packed = year + m[3] + pack_count(int(m[4])) + (m[5].lower() if m[5] else "0")
    else:
        packed = year + m[3] + pack_count(int(m[7] or 0)) + m[6]
    return "    " + m[1] + packed, "", provisional


def comet_lines(objects):
    lines, table = [], []
    for o in objects:
        name = o["full_name"].strip()
        columns, number, provisional = comet_designation(name)
        year, month, day = calendar(float(o["tp"]))
        epoch = calendar(float(o["epoch.mjd"]) + 2400000.5)
        h = fixed(float(o["M1"]), 4, 1) if o["M1"] else "    "
        line = (columns + "  " + "%4d" % year + " " + "%02d" % month + " " +
                fixed(day, 7, 4) + " " + fixed(float(o["q"]), 9, 6) + "  " +
                fixed(float(o["e"]), 8, 6) + "  " + fixed(float(o["w"]), 8, 4) + "  " +
                fixed(float(o["om"]), 8, 4) + "  " + fixed(float(o["i"]), 8, 4) + "  " +
                "%04d%02d%02d" % (epoch[0], epoch[1], int(epoch[2])) + "  " + h + "       " + name.ljust(56)[:56] + " " +
                o["orbit_id"])
        assert line[101:102] == " " and len(line) >= 162, line
        lines.append(line)
        table.append("\t".join((number, provisional, o["q"], o["e"], o["i"], o["class"])))
    return lines, table


def write(path, lines):
    with open(path, "w") as f:
        f.write("".join(line + "\n" for line in lines))


def main():
    asteroids, asteroid_table = asteroid_lines(rows(sys.argv[1]))
    comets, comet_table = comet_lines(rows(sys.argv[2]))
    write("asteroids.dat", asteroids)
    write("asteroids_jpl.tsv", asteroid_table)
    write("comets.txt", comets)
    write("comets_jpl.tsv", comet_table)
    print(len(asteroids), "asteroids,", len(comets), "comets")


if __name__ == "__main__":
    main()
