#!/usr/bin/python3
"""Draw a picture of an ORBSIEVE selection from its CSV report.

    plot_selection.py BASE.csv [-o FILE.png|.svg|.pdf] [--catalogue CATALOGUE] [--size WxH]
                      [--color-by class]

Two panels side by side, semimajor axis a against eccentricity e and against inclination i.
A comet selection (a table whose orbit_type column is filled) is drawn in the q-e and q-i
planes instead, perihelion distance q in place of a, since open orbits have no a; its
--catalogue is then a comet catalogue (the MPC's CometEls.txt layout).
Each selected object is a point coloured by its exact MOID with the run's planet (log scale), or
by its absolute magnitude H when the run chose no planet; with --color-by class, by its orbit
class (the table's orbit_class column), one colour a class. The a-e panel carries the planet's
crossing curves q = a_p and Q = a_p. With --catalogue, the whole orbit catalogue (MPC orbit
format, plain or gzip-compressed) is drawn underneath as a light density.

The picture goes to BASE.png next to the CSV unless -o names another file; its format follows
the file's suffix. Bad input ends the script with status 2 and one line on standard error.

Needs only Python 3, numpy and matplotlib (Debian: python3-numpy, python3-matplotlib).
"""

import argparse
import contextlib
import csv
import gzip
import io
import math
import os
import re
import sys
import zlib

import numpy as np

PROG = "plot_selection"

# The program's planet table: name and semimajor axis (AU), planet 1 to 8.
PLANETS = (
    ("Mercury", 0.3870989),
    ("Venus", 0.7233379),
    ("Earth", 0.9999884),
    ("Mars", 1.523675),
    ("Jupiter", 5.203997),
    ("Saturn", 9.58195),
    ("Uranus", 19.24745),
    ("Neptune", 30.14118),
)

# CSV columns the picture needs; any others (and their order) do not matter.
NUMERIC_COLUMNS = ("a_au", "e", "i_deg", "H", "moid_exact_au")
NEEDED_COLUMNS = NUMERIC_COLUMNS + ("planet",)

# The program's orbit classes (JPL's), in the order the legend lists them.
ORBIT_CLASSES = ("IEO", "ATE", "APO", "AMO", "MCA", "IMB", "MBA", "OMB", "TJN", "CEN", "TNO",
                 "PAA", "HYA", "AST", "HYP", "PAR", "JFc", "ETc", "CTc", "JFC", "HTC", "COM")

# Catalogue fields read for the density, as 1-based inclusive column ranges of a record.
CATALOGUE_FIELDS = (("a", 93, 103), ("e", 71, 79), ("i", 60, 68))
# The same for a comet catalogue (CometEls.txt): q, e and i.
COMET_FIELDS = (("q", 31, 39), ("e", 42, 49), ("i", 72, 79))
CATALOGUE_CHUNK = 1 << 20  # bytes of catalogue read at once, into one buffer kept throughout

FORMATS = {".png": "png", ".svg": "svg", ".pdf": "pdf"}
# The picture is laid out on a page this many inches wide and drawn at whatever resolution gives
# the asked size in pixels, so a smaller or larger picture is the same picture scaled.
PAGE_WIDTH = 15.0
DEFAULT_SIZE = (1500, 650)


class InputError(Exception):
    """A problem with the script's input, reported as one line and status 2."""


# ---------------------------------------------------------------------------------------------
# The selection CSV


class Selection:
    """The selected objects' a, e, i, H and exact MOID (NaN where empty), and the planet."""

    def __init__(self, columns, names, planet, classes=None, comets=False):
        # For comets, the x axis is q: self.a holds q_au then.
        self.comets = comets
        self.a = columns["q_au"] if comets else columns["a_au"]
        self.e = columns["e"]
        self.i = columns["i_deg"]
        self.h = columns["H"]
        self.moid = columns["moid_exact_au"]
        self.names = names  # shown beside the points of a small selection
        self.planet = planet  # 1..8, or None when the run chose no planet
        self.classes = classes  # each object's orbit class ("" where none), or None: no column

    def __len__(self):
        return len(self.a)


def _number(text, where):
    text = text.strip()
    if not text:
        return math.nan
    try:
        return float(text)
    except ValueError:
        raise InputError(f"{where}: {text!r} is not a number") from None


def _planet_number(text, where):
    """The planet column: a number 1 to 8 (a planet name is taken too)."""
    text = text.strip()
    for number, (name, _) in enumerate(PLANETS, start=1):
        if text.lower() == name.lower():
            return number
    value = _number(text, where)
    if not (math.isfinite(value) and value == int(value) and 1 <= value <= len(PLANETS)):
        raise InputError(f"{where}: {text!r} is not a planet number 1 to {len(PLANETS)}")
    return int(value)


def read_selection(path, need_classes=False):
    """Read the CSV report; raise InputError for anything that cannot be drawn (with
    need_classes, a report without the orbit_class column)."""
    try:
        with open(path, newline="", encoding="utf-8-sig", errors="replace") as fh:
            reader = csv.reader(fh)
            header = next(reader, None)
            if header is None:
                raise InputError(f"{path}: empty file, no header line")
            header = [name.strip() for name in header]
            needed = NEEDED_COLUMNS + (("orbit_class",) if need_classes else ())
            missing = [name for name in needed if name not in header]
            if missing:
                raise InputError(f"{path}: not a selection CSV, missing column(s) "
                                 + ", ".join(missing))
            where = {name: header.index(name) for name in NEEDED_COLUMNS}
            comet_columns = "orbit_type" in header and "q_au" in header
            numeric = NUMERIC_COLUMNS + (("q_au",) if comet_columns else ())
            where.update({name: header.index(name) for name in numeric})
            values = {name: [] for name in numeric}
            comets = False
            labels = [header.index(name) for name in ("name", "designation") if name in header]
            names = []
            class_at = header.index("orbit_class") if "orbit_class" in header else None
            classes = [] if class_at is not None else None
            planets = set()
            for row in reader:
                line = f"{path} line {reader.line_num}"
                if not row:
                    continue  # a blank line holds no object
                if len(row) != len(header):
                    raise InputError(f"{line}: {len(row)} fields, the header has {len(header)}")
                for name in numeric:
                    values[name].append(_number(row[where[name]], f"{line}, {name}"))
                if comet_columns and row[header.index("orbit_type")].strip():
                    comets = True
                names.append(next((row[k].strip() for k in labels if row[k].strip()), ""))
                if classes is not None:
                    classes.append(row[class_at].strip())
                if row[where["planet"]].strip():
                    planets.add(_planet_number(row[where["planet"]], f"{line}, planet"))
    except OSError as err:
        raise InputError(f"cannot read {path}: {err.strerror or err}") from None
    except csv.Error as err:
        raise InputError(f"{path}: malformed CSV: {err}") from None
    if len(planets) > 1:
        raise InputError(f"{path}: rows name different planets {sorted(planets)}")
    columns = {name: np.array(v, dtype=float) for name, v in values.items()}
    return Selection(columns, names, planets.pop() if planets else None, classes, comets)


# ---------------------------------------------------------------------------------------------
# The orbit catalogue


class _Prefixed(io.RawIOBase):
    """The bytes already read from a stream, then the rest of the stream."""

    def __init__(self, prefix, rest):
        super().__init__()
        self._prefix = prefix
        self._rest = rest

    def readable(self):
        return True

    def readinto(self, buffer):
        if self._prefix:
            n = min(len(buffer), len(self._prefix))
            buffer[:n] = self._prefix[:n]
            self._prefix = self._prefix[n:]
            return n
        return self._rest.readinto(buffer)


@contextlib.contextmanager
def _open_catalogue(path):
    """Open the catalogue once for binary reading, through gzip when its first bytes say so.
    The first bytes are read from the same stream as the rest, so a pipe loses nothing."""
    with open(path, "rb") as fh:
        magic = fh.read(2)
        stream = io.BufferedReader(_Prefixed(magic, fh))
        if magic == b"\x1f\x8b":
            with gzip.GzipFile(fileobj=stream, mode="rb") as unpacked:
                yield unpacked
        else:
            yield stream


_DASHES = re.compile(rb"-+[ \t\r]*")  # a whole line of dashes ends the heading
_LINE_SPAN = max(last for _, _, last in CATALOGUE_FIELDS)  # columns of a line that are read


def _number_or_nan(text):
    try:
        return float(text)
    except ValueError:
        return math.nan


def _parse_fixed(field):
    """Values of a fixed-width numeric field, one row of bytes per line (blanks around the
    number allowed); NaN where a row holds no number."""
    text = np.ascontiguousarray(field).view(f"S{field.shape[1]}").ravel()
    try:
        return text.astype(float)
    except ValueError:  # some row holds no number: take the rows one by one
        return np.array([_number_or_nan(t) for t in text.tolist()], dtype=float)


def _parse_lines(rows, starts, ends, fields=CATALOGUE_FIELDS):
    """a, e and i of the lines [starts, ends) of the buffer seen through rows, the view whose
    row k is the buffer from byte k on; lines whose fields do not hold numbers are dropped."""
    lines = rows[starts]  # the first _LINE_SPAN bytes of every line, one copy
    lengths = ends - starts
    result = []
    for _, first, last in fields:
        field = lines[:, first - 1:last]
        field[np.arange(first - 1, last) >= lengths[:, None]] = 32  # past a line's end: blank
        result.append(_parse_fixed(field))
    a, e, i = result
    ok = np.isfinite(a) & np.isfinite(e) & np.isfinite(i)
    return a[ok], e[ok], i[ok]


def read_catalogue(path, fields=CATALOGUE_FIELDS):
    """a, e and i of every orbit line of an MPC-format catalogue (with COMET_FIELDS, q, e and i
    of every line of a comet catalogue).

    The heading ends at the first line made only of dashes; without one, every line is a
    candidate. Lines whose three fields do not hold numbers are passed over. The file is read
    in pieces through one buffer that is never reallocated, which keeps large files fast."""
    size = CATALOGUE_CHUNK
    raw = np.zeros(size + _LINE_SPAN + 1, dtype=np.uint8)  # spare bytes: rows past the end
    rows = np.lib.stride_tricks.as_strided(raw, shape=(size, _LINE_SPAN), strides=(1, 1),
                                           writeable=False)
    is_end = np.empty(size, dtype=bool)
    view = memoryview(raw)
    parts = []
    found_dashes = False
    held = 0  # bytes of an unfinished line kept at the front of the buffer
    skipping = False  # inside a line longer than the buffer, which is no orbit line
    try:
        with _open_catalogue(path) as fh:
            while True:
                got = fh.readinto(view[held:size])
                filled = held + got
                if got == 0:
                    if held == 0 or skipping:
                        break
                    raw[filled] = 10  # a last line without a line end
                    filled += 1
                np.equal(raw[:filled], 10, out=is_end[:filled])
                ends = np.flatnonzero(is_end[:filled])
                if len(ends) == 0:
                    if filled < size:  # a short read: wait for the rest of the line
                        held = filled
                    else:  # a full buffer without a line end
                        held, skipping = 0, True
                    continue
                lines_end = int(ends[-1]) + 1
                starts = np.empty_like(ends)
                starts[0] = 0
                starts[1:] = ends[:-1] + 1
                if skipping:  # the first line is the tail of an overlong one
                    starts, ends, skipping = starts[1:], ends[1:], False
                if not found_dashes:
                    for k in np.flatnonzero(raw[starts] == 45):  # lines that begin with a dash
                        if _DASHES.fullmatch(view[starts[k]:ends[k]]):
                            found_dashes = True
                            parts.clear()
                            starts, ends = starts[k + 1:], ends[k + 1:]
                            break
                if len(starts):
                    parts.append(_parse_lines(rows, starts, ends, fields))
                held = filled - lines_end
                raw[:held] = raw[lines_end:filled].copy()
    except (OSError, EOFError, zlib.error) as err:
        reason = getattr(err, "strerror", None) or str(err) or type(err).__name__
        raise InputError(f"cannot read catalogue {path}: {reason}") from None
    if parts:
        a, e, i = (np.concatenate(p) for p in zip(*parts))
    else:
        a = e = i = np.empty(0)
    if len(a) == 0:
        raise InputError(f"catalogue {path}: no orbit lines")
    return a, e, i


# ---------------------------------------------------------------------------------------------
# The picture


def _padded(low, high, log, pad=0.06):
    if log:
        span = math.log10(high / low)
        return low / 10 ** (pad * span), high * 10 ** (pad * span)
    span = high - low
    return low - pad * span, high + pad * span


def _axis_ranges(sel, catalogue, a_p):
    """(a range, log a?, e top, i top) around the selection, else the catalogue."""
    if len(sel):
        a, e, i = sel.a, sel.e, sel.i
    elif catalogue is not None:
        a, e, i = catalogue
    else:
        a = e = i = np.empty(0)
    a = a[np.isfinite(a) & (a > 0)]
    if len(a) and catalogue is not None and not len(sel):
        a_low, a_high = np.percentile(a, [0.5, 99.5])
    elif len(a):
        a_low, a_high = a.min(), a.max()
    else:
        a_low, a_high = (a_p / 3, a_p * 3) if a_p else (0.3, 40.0)
    if a_p:
        a_low, a_high = min(a_low, a_p), max(a_high, a_p)
    if a_low == a_high:
        a_low, a_high = a_low * 0.9, a_high * 1.1
    log = a_high / a_low > 3
    a_range = _padded(a_low, a_high, log)
    if not log:
        a_range = (max(a_range[0], 0.0), a_range[1])

    e = e[np.isfinite(e)]
    if len(e) and catalogue is not None and not len(sel):
        e_max = np.percentile(e, 99.5)
    else:
        e_max = e.max() if len(e) else None
    if e_max is None:
        e_top = 1.0
    elif e_max >= 1:
        e_top = e_max * 1.06
    else:
        e_top = min(1.0, max(e_max * 1.08, 0.1))

    i = i[np.isfinite(i)]
    if len(i) and catalogue is not None and not len(sel):
        i_max = np.percentile(i, 99.5)
    else:
        i_max = i.max() if len(i) else 40.0
    i_top = min(180.0, max(i_max * 1.08, 5.0))
    return a_range, log, e_top, i_top


def _axes_fraction(a, a_range, log):
    """Where a lies across the a axis, 0 at its left end, 1 at its right."""
    if log:
        return math.log(a / a_range[0]) / math.log(a_range[1] / a_range[0])
    return (a - a_range[0]) / (a_range[1] - a_range[0])


def _density(ax, x, y, x_range, y_range, log_x, colors):
    """Draw the catalogue as a light 2-D histogram with a log colour scale."""
    across = int(np.clip(math.sqrt(len(x)), 60, 240))  # finer bins for a bigger catalogue
    x_bins = (np.geomspace(*x_range, across + 1) if log_x else np.linspace(*x_range, across + 1))
    y_bins = np.linspace(*y_range, across * 2 // 3 + 1)
    counts, _, _ = np.histogram2d(x, y, bins=(x_bins, y_bins))
    counts = np.ma.masked_equal(counts.T, 0)
    if counts.count() == 0:
        return
    ax.pcolormesh(x_bins, y_bins, counts, cmap=colors.ListedColormap(
        np.linspace([0.92, 0.92, 0.92, 1.0], [0.5, 0.5, 0.5, 1.0], 256)),
        norm=colors.LogNorm(vmin=1, vmax=max(counts.max(), 2)), shading="flat",
        rasterized=True, zorder=0)


def _log_axis(ax, ticker, a_range):
    """A log a axis labelled in plain numbers, with more labels over a short span."""
    decades = math.log10(a_range[1] / a_range[0])
    subs = np.arange(1, 10) if decades < 1.2 else (1.0, 2.0, 5.0) if decades < 2.5 else (1.0,)
    ax.set_xscale("log")
    ax.xaxis.set_major_locator(ticker.LogLocator(base=10, subs=subs))
    ax.xaxis.set_minor_locator(ticker.LogLocator(base=10, subs=np.arange(1, 10)))
    ax.xaxis.set_major_formatter(ticker.FuncFormatter(lambda v, _: f"{v:g}"))
    ax.xaxis.set_minor_formatter(ticker.NullFormatter())


def _draw_classes(sel, ax_e, ax_i, size_pt, edge, plt):
    """One colour a class, in the legend with its count; legend handles of the a-e panel."""
    from matplotlib.lines import Line2D
    present = [c for c in ORBIT_CLASSES if c in sel.classes]
    present += sorted(set(c for c in sel.classes if c and c not in ORBIT_CLASSES))
    # Ten clearly different colours first, then the lighter ones.
    palette = plt.get_cmap("tab10").colors + plt.get_cmap("tab20").colors[1::2]
    classes = np.array(sel.classes)
    handles = []
    for k, cls in enumerate(present + [""]):
        shown = classes == cls
        if not shown.any():
            continue
        color = palette[k % len(palette)]
        style = (dict(color=color, **edge) if cls else
                 dict(facecolors="none", edgecolors="0.4", linewidths=0.8))
        label = f"{cls} ({shown.sum():,})" if cls else f"no class ({shown.sum():,})"
        for ax, y in ((ax_e, sel.e), (ax_i, sel.i)):
            ax.scatter(sel.a[shown], y[shown], s=size_pt, zorder=4, rasterized=len(sel) > 5000,
                       **style)
        # A legend marker of its own, readable however small the points are.
        handles.append(Line2D([], [], linestyle="none", marker="o", markersize=6, label=label,
                              markerfacecolor=color if cls else "none",
                              markeredgecolor="black" if cls else "0.4", markeredgewidth=0.5))
    return handles


def draw(sel, csv_name, catalogue, out_path, size, fmt, color_by=None):
    import matplotlib
    matplotlib.use("Agg")
    matplotlib.rcParams["svg.fonttype"] = "none"  # text stays text in an SVG picture
    import matplotlib.colors as colors
    import matplotlib.patheffects as patheffects
    import matplotlib.pyplot as plt
    import matplotlib.ticker as ticker

    planet_name, a_p = PLANETS[sel.planet - 1] if sel.planet else (None, None)
    a_range, log_a, e_top, i_top = _axis_ranges(sel, catalogue, a_p)

    dpi = size[0] / PAGE_WIDTH
    # A quarter pixel more, as the renderer cuts the size in pixels down to a whole number.
    figsize = ((size[0] + 0.25) / dpi, (size[1] + 0.25) / dpi)
    fig, (ax_e, ax_i) = plt.subplots(1, 2, figsize=figsize, dpi=dpi, layout="constrained")
    for ax, top, label in ((ax_e, e_top, "eccentricity e"), (ax_i, i_top, "inclination i (°)")):
        if log_a:
            _log_axis(ax, ticker, a_range)
        ax.set_xlim(*a_range)
        ax.set_ylim(0, top)
        ax.set_xlabel("perihelion distance q (AU)" if sel.comets else "semimajor axis a (AU)")
        ax.set_ylabel(label)
        ax.grid(True, which="major", color="0.88", linewidth=0.6, zorder=0)
        ax.set_axisbelow(True)

    if catalogue is not None:
        cat_a, cat_e, cat_i = catalogue
        _density(ax_e, cat_a, cat_e, a_range, (0, e_top), log_a, colors)
        _density(ax_i, cat_a, cat_i, a_range, (0, i_top), log_a, colors)

    handles = []
    if a_p and sel.comets:
        # In the q-e plane: q = a_p is a vertical line, Q = a_p the curve e = (a_p - q)/(a_p + q).
        sub = f"$_{{{planet_name}}}$"
        grid = np.geomspace(*a_range, 800) if log_a else np.linspace(*a_range, 800)
        inner = np.concatenate([grid[grid < a_p], [a_p]])
        handles.append(ax_e.axvline(a_p, color="tab:red", linewidth=1.4, zorder=3,
                                    label=f"q = a{sub}: perihelion at {planet_name}'s distance"))
        handles += ax_e.plot(inner, (a_p - inner) / (a_p + inner), color="tab:blue",
                             linewidth=1.4, zorder=3,
                             label=f"Q = a{sub}: aphelion at {planet_name}'s distance")
        ax_i.axvline(a_p, color="0.45", linewidth=0.8, linestyle=":", zorder=1)
    if sel.comets and e_top > 1:
        handles.append(ax_e.axhline(1.0, color="0.3", linewidth=0.9, linestyle="--", zorder=3,
                                    label="e = 1: parabola; above, hyperbolas"))
    if a_p and not sel.comets:
        sub = f"$_{{{planet_name}}}$"
        grid = np.geomspace(*a_range, 800) if log_a else np.linspace(*a_range, 800)
        outer = np.concatenate([[a_p], grid[grid > a_p]])  # q = a_p: e = 1 - a_p/a
        inner = np.concatenate([grid[grid < a_p], [a_p]])  # Q = a_p: e = a_p/a - 1
        handles += ax_e.plot(outer, 1 - a_p / outer, color="tab:red", linewidth=1.4, zorder=3,
                             label=f"q = a{sub}: perihelion at {planet_name}'s distance")
        handles += ax_e.plot(inner, a_p / inner - 1, color="tab:blue", linewidth=1.4, zorder=3,
                             label=f"Q = a{sub}: aphelion at {planet_name}'s distance")
        if sel.planet == 3:
            # The near-Earth objects' bound, q = 1.3 AU: where the Earth's hazards come from.
            near = grid[grid > 1.3]
            handles += ax_e.plot(near, 1 - 1.3 / near, color="tab:red", linewidth=0.9,
                                 linestyle="--", zorder=3, label="q = 1.3 AU: near-Earth objects")
        for ax in (ax_i, ax_e):
            line = ax.axvline(a_p, color="0.45", linewidth=0.8, linestyle=":", zorder=1,
                              label=f"a = a{sub} = {a_p:g} AU")
        handles.append(line)

    n = len(sel)
    size_pt = 46 if n <= 100 else 18 if n <= 2000 else 6 if n <= 20000 else 2
    edge = dict(edgecolors="black", linewidths=0.5) if n <= 2000 else dict(linewidths=0)
    if n and color_by == "class":
        handles += _draw_classes(sel, ax_e, ax_i, size_pt, edge, plt)
    elif n:
        if sel.planet:
            value, what = sel.moid, f"exact MOID with {planet_name} (AU)"
            positive = value[np.isfinite(value) & (value > 0)]
            floor = positive.min() if len(positive) else 1e-6
            value = np.where(np.isfinite(value), np.maximum(value, floor), np.nan)
            low, high = (positive.min(), positive.max()) if len(positive) else (floor, floor)
            if high <= low:
                low, high = low / 2, high * 2
            norm, cmap = colors.LogNorm(vmin=low, vmax=high), "plasma"
        else:
            value, what = sel.h, "absolute magnitude H"
            finite = value[np.isfinite(value)]
            low, high = (finite.min(), finite.max()) if len(finite) else (0.0, 1.0)
            if high <= low:
                low, high = low - 0.5, high + 0.5
            norm, cmap = colors.Normalize(vmin=low, vmax=high), "viridis_r"
        shown = np.isfinite(value)
        for ax, y in ((ax_e, sel.e), (ax_i, sel.i)):
            points = ax.scatter(sel.a[shown], y[shown], c=value[shown], cmap=cmap, norm=norm,
                                s=size_pt, zorder=4, rasterized=n > 5000, **edge)
            if (~shown).any():
                handle = ax.scatter(sel.a[~shown], y[~shown], s=size_pt, zorder=4,
                                    facecolors="none", edgecolors="0.4", linewidths=0.8,
                                    label="no MOID" if sel.planet else "no H")
                if ax is ax_e:
                    handles.append(handle)
        bar = fig.colorbar(points, ax=[ax_e, ax_i], location="right", pad=0.01)
        bar.set_label(what)
        if n <= 20:  # few enough to name
            for k in range(n):
                for ax, y in ((ax_e, sel.e[k]), (ax_i, sel.i[k])):
                    if np.isfinite(sel.a[k]) and np.isfinite(y):
                        right = _axes_fraction(sel.a[k], a_range, log_a) > 0.8
                        note = ax.annotate(sel.names[k], (sel.a[k], y),
                                           xytext=(-4 if right else 4, 3),
                                           ha="right" if right else "left",
                                           textcoords="offset points", fontsize=7, color="0.2",
                                           zorder=3.5, annotation_clip=True, clip_on=True,
                                           path_effects=[patheffects.withStroke(
                                               linewidth=2, foreground="white")])
                        note.set_in_layout(False)
    else:
        for ax in (ax_e, ax_i):
            ax.text(0.5, 0.5, "no objects selected", transform=ax.transAxes, ha="center",
                    va="center", fontsize=16, color="0.3", zorder=6,
                    bbox=dict(boxstyle="round", facecolor="white", edgecolor="0.7", alpha=0.9))

    if catalogue is not None:
        from matplotlib.patches import Patch
        handles.append(Patch(facecolor="0.6", edgecolor="none",
                             label=f"catalogue, {len(catalogue[0]):,} orbits (log density)"))
    if handles:
        ax_e.legend(handles=handles, loc="upper right", fontsize=8, framealpha=0.9)

    count = "no objects" if n == 0 else f"{n:,} object" + ("s" if n != 1 else "")
    planet = f"planet {planet_name}" if sel.planet else "no planet chosen"
    fig.suptitle(f"{csv_name}: {count} selected, {planet}", fontsize=13)
    fig.savefig(out_path, format=fmt, dpi=dpi)
    plt.close(fig)


# ---------------------------------------------------------------------------------------------
# Command line


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        print(f"{PROG}: {message}", file=sys.stderr)
        sys.exit(2)


def _size(text):
    match = re.fullmatch(r"\s*(\d+)\s*[xX]\s*(\d+)\s*", text)
    if not match:
        raise argparse.ArgumentTypeError(f"size {text!r} is not WIDTHxHEIGHT in pixels")
    width, height = int(match.group(1)), int(match.group(2))
    if not 300 <= width <= 20000:
        raise argparse.ArgumentTypeError(f"size {text!r}: the width must be 300 to 20000 pixels")
    if not width / 5 <= height <= width * 2:
        raise argparse.ArgumentTypeError(
            f"size {text!r}: the height must be a fifth of the width to twice the width")
    return width, height


def main(argv=None):
    parser = _Parser(prog="plot_selection.py",
                     description="Draw an ORBSIEVE selection (its --csv report) in a-e and a-i.")
    parser.add_argument("csv", metavar="BASE.csv", help="the selection's CSV report")
    parser.add_argument("-o", "--output", metavar="FILE",
                        help="picture to write, .png, .svg or .pdf (default: BASE.png)")
    parser.add_argument("--catalogue", metavar="CATALOGUE",
                        help="orbit catalogue (MPC format, plain or gzip) drawn as a density")
    parser.add_argument("--size", type=_size, default=DEFAULT_SIZE, metavar="WxH",
                        help="picture size in pixels (default %dx%d); an .svg or .pdf picture"
                        " takes its shape" % DEFAULT_SIZE)
    parser.add_argument("--color-by", choices=("value", "class"), default="value",
                        help="colour the points by the exact MOID, or H without a planet"
                        " (value, the default), or by orbit class (class)")
    args = parser.parse_args(argv)

    out = args.output or os.path.splitext(args.csv)[0] + ".png"
    try:
        fmt = FORMATS.get(os.path.splitext(out)[1].lower())
        if fmt is None:
            raise InputError(f"{out}: the picture's name must end in .png, .svg or .pdf")
        sel = read_selection(args.csv, need_classes=args.color_by == "class")
        catalogue = (read_catalogue(args.catalogue, COMET_FIELDS if sel.comets else
                                    CATALOGUE_FIELDS) if args.catalogue else None)
        try:
            draw(sel, os.path.basename(args.csv), catalogue, out, args.size, fmt, args.color_by)
        except OSError as err:
            raise InputError(f"cannot write {out}: {err.strerror or err}") from None
    except InputError as err:
        print(f"{PROG}: {err}", file=sys.stderr)
        return 2
    summary = f"wrote {out}: {len(sel)} object(s), "
    summary += f"planet {PLANETS[sel.planet - 1][0]}" if sel.planet else "no planet"
    if catalogue is not None:
        summary += f", catalogue of {len(catalogue[0])} orbits"
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
