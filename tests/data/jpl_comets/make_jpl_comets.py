#!/usr/bin/env python3
"""Writes JPL's comets with a published Earth MOID and an epoch in 1900-2100 as a comet
catalogue in the MPC's layout (CometEls.txt), rounded as the MPC rounds its lines, with the
published MOIDs beside it.

Usage: make_jpl_comets.py COMETS_DAT
  COMETS_DAT  JPL Small-Body Database query result (JSON; Debian kstars-data's comets.dat)
Writes jpl_comets.txt and jpl_comets.csv in the working directory. Standard library only.
Run by hand; see PROVENANCE.md."""

import datetime
import json
import sys

J1900 = datetime.date(1900, 1, 1)
J2101 = datetime.date(2101, 1, 1)
MJD_ZERO = datetime.datetime(1858, 11, 17)  # MJD 0 is 1858 Nov 17, 0 h


def calendar(jd):
    """(year, month, day with fraction) of a Julian Date, by the proleptic Gregorian calendar."""
    moment = MJD_ZERO + datetime.timedelta(days=jd - 2400000.5)
    midnight = datetime.datetime(moment.year, moment.month, moment.day)
    day = moment.day + (moment - midnight).total_seconds() / 86400.0
    return moment.year, moment.month, day


def orbit_type(name):
    """The MPC's orbit type letter from JPL's full name (1P/Halley, C/1995 O1 (Hale-Bopp))."""
    head = name.strip().split("/")[0]
    letter = head[-1] if head else "C"
    return letter if letter in "CPDXIA" else "C"


def line(index, row):
    q, e, i, w, om, tp = (float(row[k]) for k in ("q", "e", "i", "w", "om", "tp"))
    year, month, day = calendar(tp)
    # T's day to 4 decimals: a day rounded up to the next month's first keeps its month.
    day = round(day, 4)
    epoch = MJD_ZERO + datetime.timedelta(days=float(row["epoch.mjd"]))
    h = f"{float(row['M1']):4.1f}" if row["M1"] not in (None, "") else "    "
    text = (f"    {orbit_type(row['full_name'])}{index:07d}  {year:4d} {month:02d} {day:7.4f} "
            f"{q:9.6f}  {e:8.6f}  {w % 360:8.4f}  {om % 360:8.4f}  {i:8.4f}  "
            f"{epoch:%Y%m%d}  {h}       {row['full_name'].strip()[:56]:56s} JPL SBDB")
    return text


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        data = json.load(f)
    rows = [dict(zip(data["fields"], values)) for values in data["data"]]
    chosen = []
    for row in rows:
        if row["moid"] in (None, "") or row["epoch.mjd"] is None:
            continue
        epoch = (MJD_ZERO + datetime.timedelta(days=float(row["epoch.mjd"]))).date()
        if J1900 <= epoch < J2101:
            chosen.append(row)
    with open("jpl_comets.txt", "w", encoding="utf-8") as txt, \
            open("jpl_comets.csv", "w", encoding="utf-8") as csv:
        csv.write("designation,earth_moid,e\n")
        for k, row in enumerate(chosen, start=1):
            text = line(k, row)
            txt.write(text + "\n")
            moid = row["moid"]
            moid = "0" + moid if moid.startswith(".") else moid
            csv.write(f"{text[:12].strip()},{moid},{float(row['e']):.6f}\n")
    open_orbits = sum(1 for row in chosen if float(row["e"]) >= 1)
    print(f"{len(chosen)} comets, {open_orbits} on open orbits")


if __name__ == "__main__":
    main()
