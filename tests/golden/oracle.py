#!/usr/bin/env python3
"""Independent reference for the golden end-to-end cases.

Written apart from the C++ program, from the rules of the system alone, to
check the expected listing and report files before they are committed:

    oracle.py CASE_DIR      writes CASE_DIR/expected.out, expected.mpc, expected.dat

It handles what the golden cases hold: a plain parameter file (one value at
the start of each value line), catalogue numbers that are blank or written
with a decimal point, LF or CR LF line ends. Python floats are IEEE doubles
and math.cos/sin/acos/sqrt are the platform's libm, so the MOID search below
follows the same arithmetic as the program's literal search.
"""

import math
import os
import sys

TWOPI = 6.283185307
DEG = TWOPI / 360.0

# a, e, i, node, arg. of perihelion (angles as single-precision values), steps
PLANETS = {
    1: (0.3870989, 0.2056221, 7.005, 48.3307, 29.1241, 1000),
    2: (0.7233379, 0.0067716, 3.39457, 76.6822, 54.8198, 1000),
    3: (0.9999884, 0.0167368, 0.00012, 25.3, 77.7406, 1000),
    4: (1.523675, 0.09329, 1.84989, 49.5616, 286.5091, 2000),
    5: (5.203997, 0.0487196, 1.30467, 100.4839, 275.0919, 2000),
    6: (9.58195, 0.0552731, 2.48524, 113.6439, 335.5037, 4000),
    7: (19.24745, 0.0437152, 0.77273, 74.0141, 97.4113, 4000),
    8: (30.14118, 0.0111681, 1.76763, 131.796, 259.254, 5000),
}


def single(x):
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


def fmt_f(v, w, d):
    """A decimal field Fw.d as the writing rules give it."""
    if math.isnan(v) or math.isinf(v):
        return "*" * w
    neg = v < 0 or (v == 0 and math.copysign(1, v) < 0)
    text = "%#.*f" % (d, abs(v))
    if set(text) <= set("0."):
        neg = False
    n = len(text) + (1 if neg else 0)
    if n <= w:
        return " " * (w - n) + ("-" if neg else "") + text
    if n == w + 1 and text.startswith("0"):
        return ("-" if neg else "") + text[1:]
    return "*" * w


def fmt_i(v, w):
    t = str(v)
    return t.rjust(w) if len(t) <= w else "*" * w


def fmt_a(t, w):
    return t.rjust(w) if w > len(t) else t[:w]


def number(field, d):
    s = field.replace(" ", "")
    if s == "" or s in "+-":
        return 0.0
    if "." not in s and "e" not in s.lower() and "d" not in s.lower():
        v = int(s)
        return v / 10 ** d if v else 0.0
    return float(s)


def parse_record(line):
    line = line[:202].ljust(202)
    c = lambda a, b: line[a - 1:b]
    return {
        "desig": c(1, 7), "h": number(c(8, 13), 2), "g": number(c(14, 19), 2),
        "century": c(21, 21), "tens": int(c(22, 22).strip() or 0),
        "units": int(c(23, 23).strip() or 0), "month": c(24, 24), "day": c(25, 25),
        "M": number(c(26, 35), 5), "w": number(c(36, 46), 5), "node": number(c(47, 57), 5),
        "i": number(c(58, 68), 5), "e": number(c(69, 79), 7), "n": number(c(80, 91), 8),
        "a": number(c(92, 103), 7), "U": c(104, 106), "ref": c(107, 122),
        "opps": int(c(123, 126).strip() or 0), "tail": c(127, 202),
    }


def record_line(r):
    return (fmt_a(r["desig"], 7) + fmt_f(r["h"], 6, 2) + fmt_f(r["g"], 6, 2) + " " +
            r["century"] + fmt_i(r["tens"], 1) + fmt_i(r["units"], 1) + r["month"] + r["day"] +
            fmt_f(r["M"], 10, 5) + fmt_f(r["w"], 11, 5) + fmt_f(r["node"], 11, 5) +
            fmt_f(r["i"], 11, 5) + fmt_f(r["e"], 11, 7) + fmt_f(r["n"], 12, 8) +
            fmt_f(r["a"], 12, 7) + r["U"] + r["ref"] + fmt_i(r["opps"], 4) + r["tail"])


def pacjd(century, tens, units, month, day):
    y = {"I": 1800, "J": 1900, "K": 2000}.get(century, 0) + 10 * tens + units
    m = int(month) if month in "123456789" and month != "" else (
        "ABC".index(month) + 10 if month in "ABC" and month != "" else 0)
    if day != "" and day in "123456789":
        d = int(day)
    elif day != "" and "A" <= day <= "V":
        d = ord(day) - ord("A") + 10
    else:
        d = 0

    def div(a, b):  # truncating division
        q = abs(a) // abs(b)
        return q if (a >= 0) == (b > 0) else -q

    k = div(m - 14, 12)
    n = (d - 32075 + div(1461 * (y + 4800 + k), 4) + div(367 * (m - 2 - 12 * k), 12)
         - div(3 * div(y + 4900 + k, 100), 4))
    return n - 0.5


def taba(planet, steps, moid_max, a_p, w, node, inc, e, a):
    _, e_p, i_p, node_p, w_p, _ = planet
    i_p, node_p, w_p = DEG * single(i_p), DEG * single(node_p), DEG * single(w_p)
    result = 99.0
    if steps < 1:
        return result
    h = TWOPI / steps
    w, node, inc = w * DEG, node * DEG, inc * DEG
    lower = a_p * (1 - e_p) - 3 * moid_max
    upper = (1 + e_p) * a_p + 3 * moid_max
    drop = 50 * moid_max
    p = (1 - e * e) * a
    p_p = (1 - e_p * e_p) * a_p
    f = (TWOPI - w) - h
    for _ in range(steps):
        f = f + h
        r = p / (1 + e * math.cos(f))
        if r > upper or r < lower:
            continue
        u = w + f
        x = r * (math.cos(u) * math.cos(node) - math.sin(u) * math.sin(node) * math.cos(inc))
        y = r * (math.cos(u) * math.sin(node) + math.sin(u) * math.cos(node) * math.cos(inc))
        z = r * math.sin(u) * math.sin(inc)
        try:
            lam = math.acos(x / math.sqrt(x * x + y * y))
        except (ZeroDivisionError, ValueError):
            lam = float("nan")
        if y < 0:
            lam = TWOPI - lam
        F = lam - node_p - w_p - 10 * h
        if F < 0:
            F = F + TWOPI
        best = 99.0
        dropped = False
        while True:
            mark = 0
            for j in range(1, 21):
                F = F + h
                r_p = p_p / (1 + e_p * math.cos(F))
                u_p = F + w_p
                xp = r_p * (math.cos(u_p) * math.cos(node_p) -
                            math.sin(u_p) * math.sin(node_p) * math.cos(i_p))
                yp = r_p * (math.cos(u_p) * math.sin(node_p) +
                            math.sin(u_p) * math.cos(node_p) * math.cos(i_p))
                zp = r_p * math.sin(u_p) * math.sin(i_p)
                d = math.sqrt((x - xp) ** 2 + (y - yp) ** 2 + (z - zp) ** 2)
                if d > drop:
                    dropped = True
                    break
                if d <= best:
                    best = d
                    mark = j
            if dropped:
                break
            if mark == 20:
                F = F - 2 * h
            elif mark == 1:
                F = F - 38 * h
            else:
                break
        if dropped:
            continue
        if best <= result:
            result = best
    return result


def read_ent(path):
    lines = [l for l in open(path, encoding="latin-1").read().split("\n")]
    values = [l.split()[0] for l in lines if l.strip()][1::2]
    assert len(values) == 31, len(values)
    names = ["cat", "base", "a_min", "a_max", "e_min", "e_max", "i_min", "i_max", "q_min",
             "q_max", "Q_min", "Q_max", "h_min", "h_max", "w_min", "w_max", "node_min",
             "node_max", "m_min", "m_max", "lp_min", "lp_max", "lm_min", "lm_max", "o_min",
             "o_max", "planet", "t_min", "t_max", "moid_min", "moid_max"]
    lim = {}
    for name, v in zip(names, values):
        if name in ("cat", "base"):
            lim[name] = v
        elif name in ("o_min", "o_max", "planet"):
            lim[name] = int(v)
        else:
            lim[name] = float(v.replace("d", "e").replace("D", "e"))
    lim["a_min"] = max(lim["a_min"], 0.0001)
    return lim


def inside(lo, v, hi):
    return lo <= v <= hi


def select(r, lim):
    """Returns the derived elements of a selected object, or None."""
    a, e = r["a"], r["e"]
    if not inside(lim["h_min"], r["h"], lim["h_max"]): return None
    if not inside(lim["a_min"], a, lim["a_max"]): return None
    if not inside(lim["e_min"], e, lim["e_max"]): return None
    if not inside(lim["i_min"], r["i"], lim["i_max"]): return None
    if not inside(lim["w_min"], r["w"], lim["w_max"]): return None
    if not inside(lim["node_min"], r["node"], lim["node_max"]): return None
    if not inside(lim["m_min"], r["M"], lim["m_max"]): return None
    if not inside(lim["o_min"], r["opps"], lim["o_max"]): return None
    peri = a * (1 - e)
    if not inside(lim["q_min"], peri, lim["q_max"]): return None
    aphel = (e + 1) * a
    if not inside(lim["Q_min"], aphel, lim["Q_max"]): return None
    lp = r["w"] + r["node"]
    if lp > 360: lp -= 360
    if not inside(lim["lp_min"], lp, lim["lp_max"]): return None
    lm = r["M"] + lp
    if lm > 360: lm -= 360
    if not inside(lim["lm_min"], lm, lim["lm_max"]): return None
    tiss = moid = 0.0
    if lim["planet"] >= 1:
        pl = PLANETS[lim["planet"]]
        a_p = pl[0]
        arg = (a / a_p) * (1 - e * e)
        tiss = a_p / a + 2 * (math.sqrt(arg) if arg >= 0 else float("nan")) * math.cos(r["i"] * DEG)
        if not inside(lim["t_min"], tiss, lim["t_max"]): return None
        moid = taba(pl, pl[5], lim["moid_max"], a_p, r["w"], r["node"], r["i"], e, a)
        if not inside(lim["moid_min"], moid, lim["moid_max"]): return None
    return peri, aphel, lp, lm, tiss, moid


def main(case):
    lim = read_ent(os.path.join(case, "orbsieve.ent"))
    data = open(os.path.join(case, lim["cat"]), "rb").read().decode("latin-1")
    lines = data.split("\n")
    complete = lines[:-1]  # a last line without a line end is never a record
    complete = [l[:-1] if l.endswith("\r") else l for l in complete]
    first = next(k for k, l in enumerate(complete) if l[10:11] == "." and l[16:17] == ".")
    out = [" count Desig      a        e       i       U   Tiss   MOID"]
    mpc = ["Desig     H     G   Epoch     M       arg Per.    "
           "Node       Incl.       e            n           a "
           "     U Reference #Obs #Opp    Arc    rms  Perts   Computer"]
    dat = ["Desig      a           e           i       lon nod"
           "   arg per     M       epoch      H    U ops   per"
           "i        aphel  lon per  lon med   Tiss  MOID(UA) Pla     "]
    count = 1
    for line in complete[first:]:
        r = parse_record(line)
        sel = select(r, lim)
        if sel is None:
            continue
        peri, aphel, lp, lm, tiss, moid = sel
        out.append(fmt_i(count, 6) + " " + r["desig"] + fmt_f(r["a"], 9, 4) +
                   fmt_f(r["e"], 9, 4) + fmt_f(r["i"], 9, 4) + r["U"] + fmt_f(tiss, 8, 4) +
                   fmt_f(moid, 8, 4))
        count += 1
        mpc.append(record_line(r))
        jd = pacjd(r["century"], r["tens"], r["units"], r["month"], r["day"])
        dat.append(r["desig"] + fmt_f(r["a"], 12, 7) + fmt_f(r["e"], 12, 7) +
                   fmt_f(r["i"], 10, 5) + fmt_f(r["node"], 10, 5) + fmt_f(r["w"], 10, 5) +
                   fmt_f(r["M"], 10, 5) + fmt_f(jd, 10, 1) + fmt_f(r["h"], 6, 2) + r["U"] +
                   fmt_i(r["opps"], 4) + fmt_f(peri, 10, 6) + fmt_f(aphel, 11, 5) +
                   fmt_f(lp, 9, 4) + fmt_f(lm, 9, 4) + fmt_f(tiss, 8, 4) + fmt_f(moid, 8, 4) +
                   fmt_i(lim["planet"], 2))
    enc = lambda ls: ("\n".join(ls) + "\n").encode("latin-1")
    open(os.path.join(case, "expected.out"), "wb").write(enc(out))
    open(os.path.join(case, "expected.mpc"), "wb").write(enc(mpc))
    open(os.path.join(case, "expected.dat"), "wb").write(enc(dat))


if __name__ == "__main__":
    for case in sys.argv[1:]:
        main(case)
