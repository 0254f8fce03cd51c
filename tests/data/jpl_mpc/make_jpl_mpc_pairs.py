#!/usr/bin/env python3
"""Pairs of orbits of the same object from JPL and from the MPC, at different epochs.

Run by hand (see PROVENANCE.md):
  make_jpl_mpc_pairs.py COMETS_DAT NASA_CSV COMETELS_TXT NEA2016_TXT NEA2019_DAT > jpl_mpc_pairs.csv

Each row holds one object's perihelion elements (J2000 ecliptic, degrees; q in au; perihelion
time and epoch as Julian Dates) from JPL and from the MPC. Comets: JPL's SBDB query reply
(kstars comets.dat) against the MPC's CometEls.txt, matched by designation. Numbered NEAs: JPL's
elements in the NeoWs table (nasa.csv, SPK-IDs 2000000 + number) against the MPC's NEA files
of 2016 and 2019, matched by number. The MPC's asteroid elements (a, e, M at the epoch) become
q and the perihelion time with k = 0.01720209895.
"""
import csv
import json
import math
import sys

K = 0.01720209895


def calendar_jd(year, month, day):
    """Julian Date at 0h of a Gregorian date (day a whole number)."""
    a = (14 - month) // 12
    y = year + 4800 - a
    m = month + 12 * a - 3
    return day + (153 * m + 2) // 5 + 365 * y + y // 4 - y // 100 + y // 400 - 32045 - 0.5


def packed_digit(c):
    return int(c) if c.isdigit() else ord(c) - ord('A') + 10


def unpack_number(packed):
    packed = packed.strip()
    if not packed:
        return None
    if packed[0].isalpha():
        if len(packed) != 5 or not packed[1:].isdigit():
            return None
        head = ord(packed[0]) - (ord('A') - 10 if packed[0].isupper() else ord('a') - 36)
        return head * 10000 + int(packed[1:])
    return int(packed) if packed.isdigit() else None


def comet_key(name):
    name = name.strip().split(' (')[0]
    head = name.split('/')[0]
    if head[:-1].isdigit() and head[-1] in 'PDI':
        return head
    return name


def mpc_comets(path):
    out = {}
    for line in open(path):
        if len(line) < 103 or not line[81:89].strip():
            continue
        year, month, day = int(line[14:18]), int(line[19:21]), float(line[22:29])
        epoch = calendar_jd(int(line[81:85]), int(line[85:87]), int(line[87:89]))
        out[comet_key(line[102:158])] = dict(
            epoch=epoch, q=float(line[30:39]), e=float(line[41:49]), i=float(line[71:79]),
            node=float(line[61:69]), peri=float(line[51:59]),
            tp=calendar_jd(year, month, 1) + day - 1.0)
    return out


def mpc_neas(path):
    out = {}
    for line in open(path):
        if len(line) < 103 or line[20] not in 'IJK':
            continue
        number = unpack_number(line[0:5])
        if number is None or line[5:7].strip():
            continue
        century = {'I': 1800, 'J': 1900, 'K': 2000}[line[20]]
        epoch = calendar_jd(century + int(line[21:23]), packed_digit(line[23]),
                            packed_digit(line[24]))
        mean = math.radians(float(line[26:35]))
        e = float(line[70:79])
        a = float(line[92:103])
        n = K / a ** 1.5
        mean = math.remainder(mean, 2 * math.pi)
        out[number] = dict(epoch=epoch, q=a * (1 - e), e=e, i=float(line[59:68]),
                           node=float(line[48:57]), peri=float(line[37:46]), tp=epoch - mean / n)
    return out


def main():
    comets_dat, nasa_csv, cometels, nea2016, nea2019 = sys.argv[1:6]
    writer = csv.writer(sys.stdout, lineterminator='\n')
    fields = ['epoch', 'q', 'e', 'i', 'node', 'peri', 'tp']
    writer.writerow(['name', 'kind'] + ['jpl_' + f for f in fields] + ['mpc_' + f for f in fields])

    mpc = mpc_comets(cometels)
    data = json.load(open(comets_dat))
    col = {f: n for n, f in enumerate(data['fields'])}
    # A designation JPL gives more than once (fragments, apparitions) keeps the orbit whose
    # epoch is nearest the MPC's.
    best = {}
    for row in data['data']:
        key = comet_key(row[col['full_name']])
        if key not in mpc or row[col['epoch.mjd']] is None:
            continue
        jpl = dict(epoch=float(row[col['epoch.mjd']]) + 2400000.5, q=float(row[col['q']]),
                   e=float(row[col['e']]), i=float(row[col['i']]), node=float(row[col['om']]),
                   peri=float(row[col['w']]), tp=float(row[col['tp']]))
        gap = abs(jpl['epoch'] - mpc[key]['epoch'])
        if key not in best or gap < best[key][0]:
            best[key] = (gap, jpl)
    for key, (gap, jpl) in best.items():
        writer.writerow([key, 'comet'] + [repr(jpl[f]) for f in fields] +
                        [repr(mpc[key][f]) for f in fields])

    seen = set()
    with open(nasa_csv, encoding='utf-8-sig', newline='') as f:
        rows = list(csv.DictReader(f))
    for source in (nea2016, nea2019):
        mpc = mpc_neas(source)
        for row in rows:
            spk = row['Neo Reference ID']
            if not spk.startswith('2') or len(spk) != 7:
                continue
            number = int(spk) - 2000000
            if number not in mpc or (number, source) in seen:
                continue
            seen.add((number, source))
            jpl = dict(epoch=float(row['Epoch Osculation']), q=float(row['Perihelion Distance']),
                       e=float(row['Eccentricity']), i=float(row['Inclination']),
                       node=float(row['Asc Node Longitude']), peri=float(row['Perihelion Arg']),
                       tp=float(row['Perihelion Time']))
            writer.writerow([str(number), 'nea'] + [repr(jpl[f]) for f in fields] +
                            [repr(mpc[number][f]) for f in fields])


if __name__ == '__main__':
    main()
