#!/usr/bin/python3
"""Pictures of an ORBSIEVE selection, for a quick look, a paper or a talk.

plot(table, ...) draws a selection (a DataFrame from orbsieve.select, any mapping of its
columns, or the path of a --csv report); main() is the command line of the scripts
tools/plot_selection.py and orbsieve-plot, which take the same options:

    plot_selection.py BASE.csv [-o FILE.png|.svg|.pdf] [--catalogue CATALOGUE]
                      [--size page|column|WxH[in|px]] [--dpi N] [--title TEXT | --no-title]
                      [--color-by COLUMN] [--cmap NAME] [--color-scale auto|linear|log]
                      [--color-range LOW:HIGH] [--xscale auto|linear|log]
                      [--yscale linear|log] [--mark NAME ...]

Two panels, semimajor axis a against eccentricity e and against inclination i: side by side
on a page-wide picture, one above the other on a column-wide or upright one. A comet selection
(a table whose orbit_type column is filled) is drawn in the q-e and q-i planes instead,
perihelion distance q in place of a, since open orbits have no a; its catalogue is then a
comet catalogue (the MPC's CometEls.txt layout).

Each selected object is a point coloured by its exact MOID with the run's planet, or by its
absolute magnitude H when the run chose no planet, or by any other column: a numeric column
on a colour scale (linear or logarithmic, whichever spreads the middle half of the values
wider, unless told), a text or true-or-false column (orbit_class, orbit_type, pha) one colour
a value, each counted in the legend. The a-e panel carries the planet's crossing curves
q = a_p and Q = a_p. A catalogue (MPC orbit format, plain or gzip-compressed) is drawn
underneath as a light density. Marked objects, found by number, designation or name, are
ringed and named.

Every guide line and symbol is in the legend, which lies below the panels, inside the
picture and off the data. The picture's size is given in inches, or as a preset: `page`,
7 inches wide, and `column`, 3.5 inches (a journal's page and column); its text is 7 pt or
more at any size. A size in pixels (`1500x650px`, or two numbers of 200 or more) lays the
page-wide picture out and draws it at whatever resolution gives that size.

The script's picture goes to BASE.png next to the CSV unless -o names another file; its
format follows the file's suffix. Bad input ends the script with status 2 and one line on
standard error; a mark that names no object is reported there and skipped.

Needs only Python 3, numpy and matplotlib (Debian: python3-numpy, python3-matplotlib); this
file can be loaded on its own, without the rest of the package.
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
import warnings
import zlib

import numpy as np

__all__ = ["plot", "main", "read_selection", "read_catalogue", "InputError"]

# The program's planet table: name and semimajor axis (au), planet 1 to 8.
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

# Columns every selection CSV must have; any others (and their order) do not matter.
NUMERIC_COLUMNS = ("a_au", "e", "i_deg", "H", "moid_exact_au")
NEEDED_COLUMNS = NUMERIC_COLUMNS + ("planet",)
# Columns read beside them: the objects' names, and what tells a comet table.
NAME_COLUMNS = ("name", "designation", "number", "provisional")

# The program's orbit classes (JPL's), in the order the legend lists them.
ORBIT_CLASSES = ("IEO", "ATE", "APO", "AMO", "MCA", "IMB", "MBA", "OMB", "TJN", "CEN", "TNO",
                 "PAA", "HYA", "AST", "HYP", "PAR", "JFc", "ETc", "CTc", "JFC", "HTC", "COM")

# Catalogue fields read for the density, as 1-based inclusive column ranges of a record.
CATALOGUE_FIELDS = (("a", 93, 103), ("e", 71, 79), ("i", 60, 68))
# The same for a comet catalogue (CometEls.txt): q, e and i.
COMET_FIELDS = (("q", 31, 39), ("e", 42, 49), ("i", 72, 79))
CATALOGUE_CHUNK = 1 << 20  # bytes of catalogue read at once, into one buffer kept throughout

FORMATS = {".png": "png", ".svg": "svg", ".pdf": "pdf"}

# Sizes, in inches: a journal's page and column width.
PRESETS = {"page": (7.0, 3.7), "column": (3.5, 5.6)}
DEFAULT_SIZE = "page"
DEFAULT_DPI = 200  # a PNG picture's resolution when its size is given in inches
PIXEL_LAYOUT_WIDTH = PRESETS["page"][0]  # a size in pixels is the page picture, scaled
STACKED_BELOW = 5.0  # a picture narrower than this (inches) puts its panels one above the other
MIN_TEXT_PT = 7.0
FONT_PT = {"label": 8.0, "tick": 7.5, "legend": 7.0, "note": 7.0, "title": 9.0}

# Colours of a value: the lighter end of each map is left out, so that every point stands out
# against the white page and the catalogue's grey.
_MAP_SPAN = {"plasma": (0.0, 0.63), "viridis": (0.0, 0.6)}


class InputError(ValueError):
    """A problem with the picture's input, reported by the script as one line and status 2."""


# ---------------------------------------------------------------------------------------------
# The selection


class Selection:
    """The selected objects' columns: numbers as float arrays (NaN where empty), texts as
    lists of str ("" where empty); a, e, i, H and the exact MOID by name, and the planet."""

    def __init__(self, numbers, texts, planet, comets=False):
        self.numbers = numbers
        self.texts = texts
        self.comets = comets
        size = len(numbers["e"])
        blank = np.full(size, math.nan)
        # For comets, the x axis is q: self.a holds q_au then.
        self.a = numbers["q_au"] if comets else numbers["a_au"]
        self.e = numbers["e"]
        self.i = numbers["i_deg"]
        self.h = numbers.get("H", blank)
        self.moid = numbers.get("moid_exact_au", blank)
        self.planet = planet  # 1..8, or None when the run chose no planet
        self.classes = texts.get("orbit_class")  # "" where none; None: no such column
        # The name shown beside a point: the readable name, else the designation.
        names = [texts.get(c) for c in ("name", "designation") if c in texts]
        self.names = [next((n[k] for n in names if n[k]), "") for k in range(size)]

    def __len__(self):
        return len(self.e)

    def column(self, name):
        """("number", float array) or ("class", list of str) for a column; a text column whose
        every value is a number counts as numbers. InputError when there is no such column."""
        if name in self.numbers:
            return "number", self.numbers[name]
        if name not in self.texts:
            raise InputError(f"no column {name!r} to colour by")
        values = self.texts[name]
        try:
            numbers = np.array([float(v) if v else math.nan for v in values], dtype=float)
        except ValueError:
            return "class", values
        if values and not any(values):
            return "class", values  # nothing but blanks: no scale to draw
        return "number", numbers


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
    text = str(text).strip()
    for number, (name, _) in enumerate(PLANETS, start=1):
        if text.lower() == name.lower():
            return number
    value = _number(text, where)
    if not (math.isfinite(value) and value == int(value) and 1 <= value <= len(PLANETS)):
        raise InputError(f"{where}: {text!r} is not a planet number 1 to {len(PLANETS)}")
    return int(value)


def read_selection(path, need_classes=False, columns=(), all_names=True):
    """Read a --csv report; raise InputError for anything that cannot be drawn (with
    need_classes, a report without the orbit_class column). Besides the columns the picture
    needs, `columns` names others to keep (for colours); a missing one is an error too.
    Without all_names, the number and provisional columns (only marks need them) are not
    kept."""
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
            for name in columns:
                if name not in header:
                    raise InputError(f"{path}: no column {name!r} to colour by")
            comet_columns = "orbit_type" in header and "q_au" in header
            numeric = NUMERIC_COLUMNS + (("q_au",) if comet_columns else ())
            names = NAME_COLUMNS if all_names else ("name", "designation")
            text = [c for c in names + ("orbit_class", "orbit_type") + tuple(columns)
                    if c in header and c not in numeric]
            text = list(dict.fromkeys(text))
            at = {name: header.index(name) for name in header}
            values = {name: [] for name in numeric}
            texts = {name: [] for name in text}
            planets = set()
            for row in reader:
                line = f"{path} line {reader.line_num}"
                if not row:
                    continue  # a blank line holds no object
                if len(row) != len(header):
                    raise InputError(f"{line}: {len(row)} fields, the header has {len(header)}")
                for name in numeric:
                    values[name].append(_number(row[at[name]], f"{line}, {name}"))
                for name in text:
                    texts[name].append(row[at[name]].strip())
                if row[at["planet"]].strip():
                    planets.add(_planet_number(row[at["planet"]], f"{line}, planet"))
    except OSError as err:
        raise InputError(f"cannot read {path}: {err.strerror or err}") from None
    except csv.Error as err:
        raise InputError(f"{path}: malformed CSV: {err}") from None
    if len(planets) > 1:
        raise InputError(f"{path}: rows name different planets {sorted(planets)}")
    comets = comet_columns and any(texts["orbit_type"])
    numbers = {name: np.array(v, dtype=float) for name, v in values.items()}
    return Selection(numbers, texts, planets.pop() if planets else None, comets)


def _as_text(value):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    if value is True or value is False or isinstance(value, np.bool_):
        return "true" if value else "false"
    text = str(value).strip()
    return "" if text in ("<NA>", "nan", "NaT") else text


def _from_table(table):
    """A Selection from a DataFrame or any mapping of column names to sequences."""
    try:
        names = list(table.keys())
    except AttributeError:
        raise TypeError("plot() takes a DataFrame, a mapping of columns or a CSV's path, not "
                        f"{type(table).__name__}") from None
    missing = [c for c in ("e", "i_deg") if c not in names]
    if "a_au" not in names and "q_au" not in names:
        missing.insert(0, "a_au")
    if missing:
        raise InputError("the table has no column(s) " + ", ".join(missing))
    numbers, texts = {}, {}
    for name in names:
        column = table[name]
        kind = getattr(getattr(column, "dtype", None), "kind", None)
        if kind is None:
            column = np.asarray(column)
            kind = column.dtype.kind
        if kind in "iuf":
            if hasattr(column, "to_numpy"):
                numbers[str(name)] = column.to_numpy(dtype=float, na_value=math.nan)
            else:
                numbers[str(name)] = np.asarray(column, dtype=float)
        else:
            texts[str(name)] = [_as_text(v) for v in column]
    size = len(numbers.get("e", texts.get("e", ())))
    if "e" not in numbers or "i_deg" not in numbers:
        raise InputError("the table's e and i_deg columns must hold numbers")
    for name in ("a_au", "q_au"):
        numbers.setdefault(name, np.full(size, math.nan))
    planet = None
    if "planet" in numbers or "planet" in texts:
        found = {_planet_number(_as_text(v), "planet column")
                 for v in (numbers["planet"] if "planet" in numbers else texts["planet"])
                 if _as_text(v) not in ("", "nan")}
        if len(found) > 1:
            raise InputError(f"rows name different planets {sorted(found)}")
        planet = found.pop() if found else None
    # A comet table (its orbit_type filled), or a table with q alone, is drawn against q.
    comets = any(texts.get("orbit_type", ())) or "a_au" not in names
    return Selection(numbers, texts, planet, comets)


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


def _axis_ranges(sel, catalogue, a_p, xscale="auto"):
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
    log = a_high / a_low > 3 if xscale == "auto" else xscale == "log"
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


def _density(ax, x, y, x_range, y_range, log_x, log_y, colors):
    """Draw the catalogue as a light 2-D histogram with a log colour scale."""
    across = int(np.clip(math.sqrt(len(x)), 60, 240))  # finer bins for a bigger catalogue
    x_bins = (np.geomspace(*x_range, across + 1) if log_x else np.linspace(*x_range, across + 1))
    y_bins = (np.geomspace(*y_range, across * 2 // 3 + 1) if log_y else
              np.linspace(*y_range, across * 2 // 3 + 1))
    counts, _, _ = np.histogram2d(x, y, bins=(x_bins, y_bins))
    counts = np.ma.masked_equal(counts.T, 0)
    if counts.count() == 0:
        return
    ax.pcolormesh(x_bins, y_bins, counts, cmap=colors.ListedColormap(
        np.linspace([0.92, 0.92, 0.92, 1.0], [0.55, 0.55, 0.55, 1.0], 256)),
        norm=colors.LogNorm(vmin=1, vmax=max(counts.max(), 2)), shading="flat",
        rasterized=True, zorder=0)


def _log_axis(axis, ticker, value_range):
    """A log axis labelled in plain numbers, with more labels over a short span."""
    decades = math.log10(value_range[1] / value_range[0])
    subs = (np.arange(1, 10) if decades < 0.6 else (1.0, 1.5, 2.0, 3.0, 5.0, 7.0)
            if decades < 1.2 else (1.0, 2.0, 5.0) if decades < 2.5 else (1.0,))
    axis.set_major_locator(ticker.LogLocator(base=10, subs=subs))
    axis.set_minor_locator(ticker.LogLocator(base=10, subs=np.arange(1, 10)))
    axis.set_major_formatter(ticker.FuncFormatter(lambda v, _: f"{v:g}"))
    axis.set_minor_formatter(ticker.NullFormatter())


def parse_size(value):
    """(width, height in inches, resolution or None) of a size: a preset name, (width, height)
    in inches, or a text WxH, in inches (suffix `in`, or numbers below 40) or in pixels
    (suffix `px`, or numbers of 200 and more). InputError for anything else."""
    if isinstance(value, str) and value.strip().lower() in PRESETS:
        return PRESETS[value.strip().lower()] + (None,)
    if isinstance(value, str):
        match = re.fullmatch(r"\s*(\d+(?:\.\d*)?)\s*[xX]\s*(\d+(?:\.\d*)?)\s*(in|px)?\s*",
                             value)
        if not match:
            raise InputError(f"size {value!r} is not page, column or WIDTHxHEIGHT (inches, "
                             "or pixels with px)")
        width, height, unit = float(match.group(1)), float(match.group(2)), match.group(3)
        if unit is None:
            unit = "in" if width < 40 else "px" if width >= 200 else None
        if unit is None:
            raise InputError(f"size {value!r}: say in inches or px for pixels")
    else:
        try:
            width, height = (float(v) for v in value)
        except (TypeError, ValueError):
            raise InputError(f"size {value!r} is not page, column or (width, height) in "
                             "inches") from None
        unit = "in"
    if unit == "px":
        if not (300 <= width <= 20000 and width == int(width) and height == int(height)):
            raise InputError(f"size {value!r}: the width must be 300 to 20000 pixels")
    elif not 2.0 <= width <= 40.0:
        raise InputError(f"size {value!r}: the width must be 2 to 40 inches")
    if not width / 5 <= height <= width * 2:
        raise InputError(f"size {value!r}: the height must be a fifth of the width to twice "
                         "the width")
    if unit == "px":
        # A quarter pixel more, as the renderer cuts the size in pixels down to a whole number.
        dpi = width / PIXEL_LAYOUT_WIDTH
        return (width + 0.25) / dpi, (height + 0.25) / dpi, dpi
    return width, height, None


def _name_keys(sel, k):
    """The ways a row's object may be named, lower case: its designation, number,
    provisional designation, name, and the name's parts ("(3200) Phaethon": 3200, Phaethon;
    "1P/Halley": 1P, Halley; "P/2009 WX51 (Catalina)": P/2009 WX51, Catalina)."""
    keys = set()
    for column in NAME_COLUMNS:
        text = sel.texts.get(column, [""] * len(sel))[k].strip()
        if not text:
            continue
        keys.add(text)
        if column == "designation" and text.isdigit():
            keys.add(text.lstrip("0") or "0")
        if column == "name":
            for pattern in (r"\((\d+)\)\s*(.+)", r"(\d+[PDIX](?:-\w+)?)/(.+)",
                            r"(.+?)\s*\(([^()]+)\)"):
                match = re.fullmatch(pattern, text)
                if match:
                    keys.update(part.strip() for part in match.groups())
    return {" ".join(key.lower().split()) for key in keys}


def _find_marks(sel, marks):
    """[(mark, [rows])] for the marks that name objects, and the marks that name none."""
    found, unmatched = [], []
    if not marks:
        return found, unmatched
    columns = [sel.texts[c] for c in NAME_COLUMNS if c in sel.texts]
    # Every way of naming a row is a part of its texts: only the rows whose texts hold the
    # mark are looked at closely.
    texts = [" ".join(" ".join(column[k].lower().split()) for column in columns)
             for k in range(len(sel))]
    for mark in marks:
        wanted = " ".join(str(mark).lower().split())
        wanted_bare = wanted.lstrip("0") or wanted
        rows = [k for k, text in enumerate(texts)
                if (wanted_bare in text) and wanted in _name_keys(sel, k)]
        (found.append((mark, rows)) if rows else unmatched.append(mark))
    return found, unmatched


def _luminance(rgb):
    """Relative luminance of an sRGB colour (0 black, 1 white)."""
    linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in rgb[:3]]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def _colour_map(name, column, reverse_default):
    """The colormap: `name` as matplotlib has it, or the default for the column, with its
    lightest end left out."""
    import matplotlib
    import matplotlib.colors as colors
    if name:
        try:
            return matplotlib.colormaps[name]
        except KeyError:
            raise InputError(f"no colormap {name!r} in matplotlib") from None
    base = "plasma" if column.startswith("moid") else "viridis"
    low, high = _MAP_SPAN[base]
    samples = matplotlib.colormaps[base](np.linspace(low, high, 256))
    if reverse_default:
        samples = samples[::-1]
    return colors.ListedColormap(samples, name=f"{base}_dark" + ("_r" if reverse_default else ""))


def _colour_norm(values, scale, value_range, colors):
    """(norm, scale used, colour bar's extension) for the values: linear from 0 (or the least
    value) to the greatest, or logarithmic from the 2nd percentile to the greatest; `auto`
    takes whichever gives the middle half of the values more of the scale."""
    finite = values[np.isfinite(values)]
    positive = finite[finite > 0]
    if value_range is not None:
        low, high = value_range
        if scale == "auto":
            scale = "log" if low > 0 and high / low > 100 else "linear"
    if scale == "log" and not len(positive) and value_range is None:
        raise InputError("a log colour scale needs values above 0")
    if value_range is None:
        least, most = (finite.min(), finite.max()) if len(finite) else (0.0, 1.0)
        linear = (0.0 if 0 <= least < 0.25 * most else least, most)
        log = (np.percentile(positive, 2), positive.max()) if len(positive) else None
        if scale == "auto":
            scale = "linear"
            if log is not None and log[1] > log[0] and len(positive) == len(finite):
                q1, q3 = np.percentile(finite, [25, 75])
                share_linear = (q3 - q1) / max(linear[1] - linear[0], 1e-300)
                share_log = (math.log(max(q3, log[0]) / max(q1, log[0]))
                             / math.log(log[1] / log[0]))
                if share_log > share_linear:
                    scale = "log"
        low, high = log if scale == "log" else linear
    if scale == "log" and low <= 0:
        raise InputError(f"a log colour scale needs a range above 0, not {low:g}:{high:g}")
    if not high > low:
        low, high = (low / 2, high * 2) if scale == "log" else (low - 0.5, high + 0.5)
    below = len(finite) and finite.min() < low
    above = len(finite) and finite.max() > high
    extend = "both" if below and above else "min" if below else "max" if above else "neither"
    norm = (colors.LogNorm(vmin=low, vmax=high) if scale == "log" else
            colors.Normalize(vmin=low, vmax=high))
    return norm, scale, extend


_COLUMN_LABELS = {
    "a_au": "semimajor axis a (au)", "q_au": "perihelion distance q (au)",
    "Q_au": "aphelion distance Q (au)", "e": "eccentricity e", "i_deg": "inclination i (°)",
    "H": "absolute magnitude H", "orbit_class": "orbit class", "orbit_type": "orbit type",
}


def _column_label(column, planet_name):
    on = f" with {planet_name}" if planet_name else ""
    special = {"moid_exact_au": f"exact MOID{on} (au)",
               "moid_epoch_au": f"MOID at the epoch{on} (au)",
               "moid_au": f"sampled MOID{on} (au)",
               "tisserand": f"Tisserand parameter{on}"}
    if column in special:
        return special[column]
    if column in _COLUMN_LABELS:
        return _COLUMN_LABELS[column]
    for suffix, unit in (("_au", "au"), ("_deg", "°"), ("_jd", "JD")):
        if column.endswith(suffix):
            return f"{column[:-len(suffix)]} ({unit})"
    return column


def _class_order(values):
    present = [c for c in ORBIT_CLASSES if c in values]
    return present + sorted(set(c for c in values if c and c not in ORBIT_CLASSES))


class _Options:
    """What the picture is asked to be: plot()'s keywords, checked."""

    def __init__(self, title=None, size=DEFAULT_SIZE, dpi=None, color_by=None, cmap=None,
                 color_scale="auto", color_range=None, xscale="auto", yscale="linear",
                 mark=()):
        self.title = title
        self.width, self.height, self.size_dpi = parse_size(size)
        if dpi is not None and not (isinstance(dpi, (int, float)) and 20 <= dpi <= 2400):
            raise InputError(f"dpi {dpi!r}: give 20 to 2400 dots an inch")
        self.dpi = self.size_dpi or dpi or DEFAULT_DPI
        self.color_by = None if color_by in (None, "", "value") else (
            "orbit_class" if color_by == "class" else color_by)
        self.cmap = cmap
        for what, value, allowed in (("color_scale", color_scale, ("auto", "linear", "log")),
                                     ("xscale", xscale, ("auto", "linear", "log")),
                                     ("yscale", yscale, ("linear", "log"))):
            if value not in allowed:
                raise InputError(f"{what} {value!r}: one of " + ", ".join(allowed))
        self.color_scale, self.xscale, self.yscale = color_scale, xscale, yscale
        if color_range is not None:
            try:
                low, high = (float(v) for v in color_range)
            except (TypeError, ValueError):
                raise InputError(f"color_range {color_range!r} is not (low, high)") from None
            if not (math.isfinite(low) and math.isfinite(high) and low < high):
                raise InputError(f"color_range {color_range!r}: low must be below high")
            color_range = (low, high)
        self.color_range = color_range
        self.mark = [mark] if isinstance(mark, str) else list(mark or ())
        self.stacked = self.width < STACKED_BELOW or self.height > self.width * 1.2


def _guide_lines(sel, ax_e, ax_i, a_range, log_a, planet_name, a_p, e_top):
    """The planet's crossing curves and the other guide lines; their legend handles."""
    handles = []
    sub = f"$_\\mathrm{{{planet_name}}}$" if planet_name else ""
    grid = np.geomspace(*a_range, 800) if log_a else np.linspace(max(a_range[0], 1e-9),
                                                                 a_range[1], 800)
    if a_p and sel.comets:
        # In the q-e plane: q = a_p is a vertical line, Q = a_p the curve e = (a_p - q)/(a_p + q).
        inner = np.concatenate([grid[grid < a_p], [a_p]])
        for ax in (ax_e, ax_i):
            line = ax.axvline(a_p, color="tab:red", linewidth=1.1, zorder=3,
                              label=f"q = a{sub}: perihelion at {planet_name}'s distance")
        handles.append(line)
        handles += ax_e.plot(inner, (a_p - inner) / (a_p + inner), color="tab:blue",
                             linewidth=1.1, zorder=3,
                             label=f"Q = a{sub}: aphelion at {planet_name}'s distance")
    if sel.comets and e_top > 1:
        handles.append(ax_e.axhline(1.0, color="0.3", linewidth=0.8, linestyle="--", zorder=3,
                                    label="e = 1: parabola; above, hyperbolas"))
    if a_p and not sel.comets:
        outer = np.concatenate([[a_p], grid[grid > a_p]])  # q = a_p: e = 1 - a_p/a
        inner = np.concatenate([grid[grid < a_p], [a_p]])  # Q = a_p: e = a_p/a - 1
        handles += ax_e.plot(outer, 1 - a_p / outer, color="tab:red", linewidth=1.1, zorder=3,
                             label=f"q = a{sub}: perihelion at {planet_name}'s distance")
        handles += ax_e.plot(inner, a_p / inner - 1, color="tab:blue", linewidth=1.1, zorder=3,
                             label=f"Q = a{sub}: aphelion at {planet_name}'s distance")
        if sel.planet == 3:
            # The near-Earth objects' bound, q = 1.3 au: where the Earth's hazards come from.
            near = grid[grid > 1.3]
            handles += ax_e.plot(near, 1 - 1.3 / near, color="tab:red", linewidth=0.8,
                                 linestyle="--", zorder=3, label="q = 1.3 au: near-Earth objects")
        for ax in (ax_i, ax_e):
            line = ax.axvline(a_p, color="0.35", linewidth=0.8, linestyle=":", zorder=1,
                              label=f"a = a{sub} = {a_p:g} au")
        handles.append(line)
    return handles


def _label_points(ax, xs, ys, texts, a_range, log_a, patheffects, bold=False):
    """Names beside points; a name that would cover one already placed moves down a line."""
    box = ax.get_position()  # the panel's place in the figure, near enough before the layout
    width_pt = box.width * ax.figure.get_figwidth() * 72
    height_pt = box.height * ax.figure.get_figheight() * 72
    to_axes = ax.transScale + ax.transLimits  # data to the panel's 0..1
    line = FONT_PT["note"] * 1.25
    placed = []  # (left, bottom, right, top) in points from the panel's corner
    for x, y, text in zip(xs, ys, texts):
        if not (np.isfinite(x) and np.isfinite(y) and x > 0 and text):
            continue
        fx, fy = to_axes.transform((x, y))
        length = len(text) * FONT_PT["note"] * (0.68 if bold else 0.62)
        # The point's right, or its left when the name would run past the panel's edge there;
        # beside the point, else a line lower, a line higher, two lower, ...; else the other
        # side. Where every place covers a name, the one that covers least.
        first = fx * width_pt + 4 + length > width_pt and fx > 0.5
        steps = [3.0 + step * line for k in range(len(placed) + 2) for step in (-k, k)]
        best = None
        for right in (first, not first):
            left = fx * width_pt + (-4 - length if right else 4)
            if left < 0 or left + length > width_pt:
                continue
            for dy in steps:
                bottom = fy * height_pt + dy
                if not 0 <= bottom <= height_pt - line:
                    continue
                covered = sum(max(0.0, min(r, left + length) - max(l, left))
                              * max(0.0, min(t, bottom + line) - max(b, bottom))
                              for l, b, r, t in placed)
                if best is None or covered < best[0]:
                    best = (covered, right, dy, (left, bottom, left + length, bottom + line))
                if covered == 0:
                    break
            if best is not None and best[0] == 0:
                break
        if best is None:  # no room in the panel: beside the point, as it comes
            right, dy = first, 3.0
        else:
            _, right, dy, where = best
            placed.append(where)
        # A name moved off its point is tied to it by a thin line from the name's near corner.
        moved = dict(arrowprops=dict(arrowstyle="-", color="0.3", linewidth=0.5, shrinkA=0,
                                     shrinkB=3, relpos=(1.0 if right else 0.0, 0.0))
                     ) if dy != 3.0 else {}
        note = ax.annotate(text, (x, y), xytext=(-4 if right else 4, dy), **moved,
                           ha="right" if right else "left", textcoords="offset points",
                           fontsize=FONT_PT["note"], color="black" if bold else "0.2",
                           fontweight="bold" if bold else "normal", zorder=6,
                           annotation_clip=True, clip_on=True,
                           # A light box rather than an outline: the name stays text in an SVG
                           # or PDF picture.
                           bbox=dict(boxstyle="square,pad=0.08", facecolor="white",
                                     edgecolor="none", alpha=0.7))
        note.set_in_layout(False)


def _legend(fig, ax_leg, handles, renderer):
    """The legend in the strip below the panels, in as many columns as fit the width."""
    width = fig.get_figwidth() * fig.dpi * 0.96
    legend = None
    for columns in range(min(len(handles), 4), 0, -1):
        if legend is not None:
            legend.remove()
        legend = ax_leg.legend(handles=handles, loc="upper center", bbox_to_anchor=(0.5, 1.0),
                               ncol=columns, fontsize=FONT_PT["legend"], frameon=False,
                               borderaxespad=0.2, handlelength=2.0, columnspacing=1.2,
                               handletextpad=0.5, labelspacing=0.35)
        if legend.get_window_extent(renderer).width <= width:
            break
    return legend


def _draw(sel, catalogue, options):
    """The matplotlib Figure of a selection, and the marks that named no object."""
    import matplotlib.colors as colors
    import matplotlib.patheffects as patheffects
    import matplotlib.ticker as ticker
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    planet_name, a_p = PLANETS[sel.planet - 1] if sel.planet else (None, None)
    a_range, log_a, e_top, i_top = _axis_ranges(sel, catalogue, a_p, options.xscale)
    log_y = options.yscale == "log"

    fig = Figure(figsize=(options.width, options.height), dpi=options.dpi, layout="constrained")
    canvas = FigureCanvasAgg(fig)
    fig.get_layout_engine().set(h_pad=0.03, w_pad=0.03, hspace=0.0, wspace=0.0)
    n = len(sel)
    color_by = options.color_by
    if color_by is None:
        color_by = "moid_exact_au" if sel.planet else "H"
    if not n:
        kind, value = "none", None
    elif options.color_by is None and color_by not in sel.numbers:
        kind, value = "plain", None  # a table without the column: one colour
    else:
        kind, value = sel.column(color_by)
    if options.stacked:
        grid = fig.add_gridspec(3, 1, height_ratios=[1, 1, 0.001])
        ax_e = fig.add_subplot(grid[0, 0])
        ax_i = fig.add_subplot(grid[1, 0], sharex=ax_e)
    else:
        grid = fig.add_gridspec(2, 2, height_ratios=[1, 0.001])
        ax_e = fig.add_subplot(grid[0, 0])
        ax_i = fig.add_subplot(grid[0, 1], sharex=ax_e)
    ax_leg = fig.add_subplot(grid[-1, :])
    ax_leg.axis("off")
    x_label = "perihelion distance q (au)" if sel.comets else "semimajor axis a (au)"
    for ax, top, label in ((ax_e, e_top, "eccentricity e"), (ax_i, i_top, "inclination i (°)")):
        if log_a:
            ax.set_xscale("log")
            _log_axis(ax.xaxis, ticker, a_range)
        ax.set_xlim(*a_range)
        if log_y:
            values = (sel.e if ax is ax_e else sel.i)
            positive = values[np.isfinite(values) & (values > 0)]
            bottom = positive.min() / 1.5 if len(positive) else top / 1000
            ax.set_yscale("log")
            ax.set_ylim(bottom, top)
            _log_axis(ax.yaxis, ticker, (bottom, top))
        else:
            ax.set_ylim(0, top)
        if not (options.stacked and ax is ax_e):
            ax.set_xlabel(x_label, fontsize=FONT_PT["label"])
        else:
            ax.tick_params(labelbottom=False)
        ax.set_ylabel(label, fontsize=FONT_PT["label"])
        ax.tick_params(labelsize=FONT_PT["tick"])
        ax.grid(True, which="major", color="0.9", linewidth=0.5, zorder=0)
        ax.set_axisbelow(True)

    if catalogue is not None:
        cat_a, cat_e, cat_i = catalogue
        _density(ax_e, cat_a, cat_e, ax_e.get_xlim(), ax_e.get_ylim(), log_a, log_y, colors)
        _density(ax_i, cat_a, cat_i, ax_i.get_xlim(), ax_i.get_ylim(), log_a, log_y, colors)

    handles = _guide_lines(sel, ax_e, ax_i, a_range, log_a, planet_name, a_p, e_top)

    area = options.width * options.height / (2 if options.stacked else 1)
    scale = area / 26.0  # the point sizes below suit a page-wide picture
    size_pt = scale * (24 if n <= 100 else 9 if n <= 2000 else 3 if n <= 20000 else 1)
    edge = dict(edgecolors="black", linewidths=0.35) if n <= 2000 else dict(linewidths=0)
    if kind == "class":
        palette = [colors.to_rgba(c) for c in
                   ("tab:blue", "tab:orange", "tab:green", "tab:red", "tab:purple", "tab:brown",
                    "tab:pink", "tab:olive", "tab:cyan", "0.35")]
        import matplotlib
        palette += list(matplotlib.colormaps["tab20"].colors[1::2])
        labels = np.array(value, dtype=object)
        order = _class_order(value)
        for k, cls in enumerate(order + [""]):
            shown = labels == cls
            if not shown.any():
                continue
            color = palette[k % len(palette)]
            style = (dict(color=color, **edge) if cls else
                     dict(facecolors="none", edgecolors="0.4", linewidths=0.7))
            text = f"{cls} ({shown.sum():,})" if cls else f"no {_column_label(color_by, None)} "\
                f"({shown.sum():,})"
            for ax, y in ((ax_e, sel.e), (ax_i, sel.i)):
                ax.scatter(sel.a[shown], y[shown], s=size_pt, zorder=4,
                           rasterized=n > 5000, **style)
            handles.append(Line2D([], [], linestyle="none", marker="o", markersize=5,
                                  label=text, markerfacecolor=color if cls else "none",
                                  markeredgecolor="black" if cls else "0.4",
                                  markeredgewidth=0.5))
    elif kind == "number":
        reverse = color_by == "H"  # the bright, large objects dark
        cmap = _colour_map(options.cmap, color_by, reverse)
        finite = np.isfinite(value)
        if color_by.startswith("moid"):
            finite &= value >= 0
        norm, _, extend = _colour_norm(value[finite], options.color_scale,
                                       options.color_range, colors)
        points = None
        for ax, y in ((ax_e, sel.e), (ax_i, sel.i)):
            if finite.any():
                points = ax.scatter(sel.a[finite], y[finite], c=value[finite], cmap=cmap,
                                    norm=norm, s=size_pt, zorder=4, rasterized=n > 5000,
                                    plotnonfinite=False, **edge)
            if (~finite).any():
                what = "MOID" if color_by.startswith("moid") else _column_label(color_by, None)
                hollow = ax.scatter(sel.a[~finite], y[~finite], s=size_pt, zorder=4,
                                    facecolors="none", edgecolors="0.4", linewidths=0.7,
                                    label=f"no {what}")
        if (~finite).any():
            handles.append(hollow)
        if points is None:  # nothing to scale: an empty mappable keeps the colour bar
            import matplotlib.cm as cm
            points = cm.ScalarMappable(norm=norm, cmap=cmap)
        # The colour bar beside the panels (above them when they are stacked), as a part of
        # a panel, so that the layout makes room for it and its labels.
        if options.stacked:
            bar = fig.colorbar(points, cax=ax_e.inset_axes([0.0, 1.04, 1.0, 0.045]),
                               orientation="horizontal", extend=extend)
            bar.ax.xaxis.set_ticks_position("top")
            if not isinstance(norm, colors.LogNorm):
                bar.ax.xaxis.set_major_locator(ticker.MaxNLocator(5))
            bar.ax.xaxis.set_label_position("top")
        else:
            bar = fig.colorbar(points, cax=ax_i.inset_axes([1.035, 0.0, 0.035, 1.0]),
                               extend=extend)
        bar.set_label(_column_label(color_by, planet_name), fontsize=FONT_PT["label"])
        bar.ax.tick_params(labelsize=FONT_PT["tick"])
        if isinstance(norm, colors.LogNorm):
            _log_axis(bar.ax.xaxis if options.stacked else bar.ax.yaxis, ticker,
                      (norm.vmin, norm.vmax))
    elif kind == "plain":
        for ax, y in ((ax_e, sel.e), (ax_i, sel.i)):
            ax.scatter(sel.a, y, s=size_pt, zorder=4, color="tab:blue", rasterized=n > 5000,
                       **edge)
    else:
        for ax in (ax_e, ax_i):
            ax.text(0.5, 0.5, "no objects selected", transform=ax.transAxes, ha="center",
                    va="center", fontsize=10, color="0.3", zorder=6,
                    bbox=dict(boxstyle="round", facecolor="white", edgecolor="0.7", alpha=0.9))

    found, unmatched = _find_marks(sel, options.mark)
    marked = sorted({k for _, rows in found for k in rows})
    if marked:
        handles.append(Line2D([], [], linestyle="none", marker="o", markersize=7,
                              markerfacecolor="none", markeredgecolor="black",
                              markeredgewidth=1.0, label="marked object"))
    if catalogue is not None:
        handles.append(Patch(facecolor="0.65", edgecolor="none",
                             label=f"catalogue, {len(catalogue[0]):,} orbits (log density)"))
    if handles:
        _legend(fig, ax_leg, handles, canvas.get_renderer())

    if options.title is None:
        count = "no objects" if n == 0 else f"{n:,} object" + ("s" if n != 1 else "")
        planet = f"planet {planet_name}" if sel.planet else "no planet chosen"
        title = f"{count} selected, {planet}"
    else:
        title = options.title
    if title:
        fig.suptitle(title, fontsize=FONT_PT["title"])

    # The names go in last, once the panels have their places, so that they can be kept apart.
    if marked or (n <= 20 and not options.mark):
        fig.get_layout_engine().execute(fig)
    if marked:
        rows = np.array(marked)
        for ax, y in ((ax_e, sel.e), (ax_i, sel.i)):
            ax.scatter(sel.a[rows], y[rows], s=size_pt * 5 + 30, zorder=5, facecolors="none",
                       edgecolors="black", linewidths=1.1, path_effects=[
                           patheffects.withStroke(linewidth=2.6, foreground="white")])
            _label_points(ax, sel.a[rows], y[rows], [sel.names[k] for k in rows], a_range,
                          log_a, patheffects, bold=True)
    elif n <= 20 and not options.mark:  # few enough to name
        for ax, y in ((ax_e, sel.e), (ax_i, sel.i)):
            _label_points(ax, sel.a, y, sel.names, a_range, log_a, patheffects)
    return fig, unmatched


def _catalogue_columns(catalogue, comets):
    """x, e and i of a catalogue: a path (read here), a table with the columns, or arrays."""
    if catalogue is None:
        return None
    if isinstance(catalogue, (str, bytes, os.PathLike)):
        return read_catalogue(catalogue, COMET_FIELDS if comets else CATALOGUE_FIELDS)
    if hasattr(catalogue, "keys"):
        x = "q_au" if comets or "a_au" not in catalogue.keys() else "a_au"
        try:
            columns = [catalogue[c] for c in (x, "e", "i_deg")]
        except KeyError as err:
            raise InputError(f"the catalogue has no column {err}") from None
    else:
        columns = list(catalogue)
        if len(columns) != 3:
            raise InputError("the catalogue is a path, a table, or (x, e, i) arrays")
    columns = [c.to_numpy(dtype=float, na_value=math.nan) if hasattr(c, "to_numpy") else
               np.asarray(c, dtype=float) for c in columns]
    ok = np.isfinite(columns[0]) & np.isfinite(columns[1]) & np.isfinite(columns[2])
    return tuple(c[ok] for c in columns)


def plot(table, output=None, *, catalogue=None, title=None, size=DEFAULT_SIZE, dpi=None,
         color_by=None, cmap=None, color_scale="auto", color_range=None, xscale="auto",
         yscale="linear", mark=()):
    """Draw a selection in the a-e and a-i planes (q-e and q-i for comets).

    table:       a DataFrame from orbsieve.select (or read_catalogue), any mapping of the
                 table's column names to sequences (a_au or q_au, e and i_deg at least), or the
                 path of a --csv report.
    output:      a file to write, .png, .svg or .pdf; None writes nothing.
    catalogue:   drawn underneath as a density: a catalogue's path (plain or gzip), a table
                 with its a_au (comets: q_au), e and i_deg, or three arrays.
    title:       None for the count and the planet, "" (or False) for none, or a text.
    size:        "page" (7 in wide), "column" (3.5 in), (width, height) in inches, or a text
                 "WxH" in inches or "WxHpx" in pixels.
    dpi:         a PNG's dots an inch (default 200; a size in pixels sets its own).
    color_by:    a column: a numeric one on a colour scale, a text or true-or-false one
                 (orbit_class, orbit_type, pha) one colour a value. Default: the exact MOID
                 with the planet, or H when the table has no planet.
    cmap:        a matplotlib colormap's name for a colour scale.
    color_scale: "auto", "linear" or "log"; color_range: (low, high) of the scale.
    xscale:      "auto", "linear" or "log"; yscale: "linear" or "log" (both panels).
    mark:        names of objects to ring and name: numbers, designations or names as people
                 write them ("3200", "(3200) Phaethon", "Phaethon", "2019 AB", "1P", "Halley").
                 A mark that names no object gives a warning.

    Returns the matplotlib Figure, made without pyplot (a notebook shows it as the cell's
    value; fig.savefig writes it again). Bad input raises InputError (a ValueError).
    """
    options = _Options(title=title if title is not False else "", size=size, dpi=dpi,
                       color_by=color_by, cmap=cmap, color_scale=color_scale,
                       color_range=color_range, xscale=xscale, yscale=yscale, mark=mark)
    fmt = None
    if output is not None:
        output = os.fspath(output)
        fmt = FORMATS.get(os.path.splitext(output)[1].lower())
        if fmt is None:
            raise InputError(f"{output}: the picture's name must end in .png, .svg or .pdf")
    if isinstance(table, (str, os.PathLike)):
        extra = [options.color_by] if options.color_by else []
        sel = read_selection(os.fspath(table), columns=extra)
    else:
        sel = _from_table(table)
    fig, unmatched = _draw(sel, _catalogue_columns(catalogue, sel.comets), options)
    for mark in unmatched:
        warnings.warn(f"no object named {mark!r} to mark", RuntimeWarning, stacklevel=2)
    if output is not None:
        _save(fig, output, fmt, options.dpi)
    return fig


def _save(fig, output, fmt, dpi):
    import matplotlib
    with matplotlib.rc_context({"svg.fonttype": "none"}):  # text stays text in an SVG
        fig.savefig(output, format=fmt, dpi=dpi)


# ---------------------------------------------------------------------------------------------
# Command line


def _program_name():
    name = os.path.basename(sys.argv[0] or "")
    name = name[:-3] if name.endswith(".py") else name
    return name if name and name not in ("-c", "-m", "__main__") else "orbsieve-plot"


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        print(f"{self.prog_name}: {message}", file=sys.stderr)
        sys.exit(2)


def _size(text):
    try:
        parse_size(text)
    except InputError as err:
        raise argparse.ArgumentTypeError(str(err)) from None
    return text


def _range(text):
    match = re.fullmatch(r"\s*([^:]+):([^:]+)\s*", text)
    try:
        low, high = float(match.group(1)), float(match.group(2))
    except (AttributeError, ValueError):
        raise argparse.ArgumentTypeError(f"colour range {text!r} is not LOW:HIGH") from None
    if not (math.isfinite(low) and math.isfinite(high) and low < high):
        raise argparse.ArgumentTypeError(f"colour range {text!r}: LOW must be below HIGH")
    return low, high


def main(argv=None):
    """The command line of tools/plot_selection.py and orbsieve-plot; returns the exit status."""
    prog = _program_name()
    parser = _Parser(prog=prog, description="Draw an ORBSIEVE selection (its --csv report) in "
                     "a-e and a-i, or q-e and q-i for comets.")
    parser.prog_name = prog
    parser.add_argument("csv", metavar="BASE.csv", help="the selection's CSV report")
    parser.add_argument("-o", "--output", metavar="FILE",
                        help="picture to write, .png, .svg or .pdf (default: BASE.png)")
    parser.add_argument("--catalogue", metavar="CATALOGUE",
                        help="orbit catalogue (MPC format, plain or gzip) drawn as a density")
    parser.add_argument("--size", type=_size, default=DEFAULT_SIZE, metavar="SIZE",
                        help="page (7 in wide, the default), column (3.5 in), WxH in inches "
                        "(7x3.7), or WxHpx in pixels")
    parser.add_argument("--dpi", type=float, default=None,
                        help=f"a PNG's dots an inch (default {DEFAULT_DPI})")
    titles = parser.add_mutually_exclusive_group()
    titles.add_argument("--title", default=None,
                        help="the title (default: the count of objects and the planet)")
    titles.add_argument("--no-title", action="store_true", help="no title")
    parser.add_argument("--color-by", metavar="COLUMN", default=None,
                        help="colour the points by a numeric column (default moid_exact_au, or"
                        " H without a planet) or by a text one, one colour a value; `class` is"
                        " orbit_class")
    parser.add_argument("--cmap", metavar="NAME", help="a matplotlib colormap for the scale")
    parser.add_argument("--color-scale", choices=("auto", "linear", "log"), default="auto",
                        help="the colour scale (default: whichever spreads the values more)")
    parser.add_argument("--color-range", type=_range, metavar="LOW:HIGH",
                        help="the colour scale's ends")
    parser.add_argument("--xscale", choices=("auto", "linear", "log"), default="auto",
                        help="the a (or q) axis (default: log over a span of more than 3)")
    parser.add_argument("--yscale", choices=("linear", "log"), default="linear",
                        help="the e and i axes")
    parser.add_argument("--mark", metavar="NAME", action="append", default=[],
                        help="ring and name an object: number, designation or name (repeatable)")
    args = parser.parse_args(argv)

    out = args.output or os.path.splitext(args.csv)[0] + ".png"
    try:
        fmt = FORMATS.get(os.path.splitext(out)[1].lower())
        if fmt is None:
            raise InputError(f"{out}: the picture's name must end in .png, .svg or .pdf")
        options = _Options(title="" if args.no_title else args.title, size=args.size,
                           dpi=args.dpi, color_by=args.color_by, cmap=args.cmap,
                           color_scale=args.color_scale, color_range=args.color_range,
                           xscale=args.xscale, yscale=args.yscale, mark=args.mark)
        extra = [options.color_by] if options.color_by else []
        sel = read_selection(args.csv, need_classes=options.color_by == "orbit_class",
                             columns=[c for c in extra if c != "orbit_class"],
                             all_names=bool(options.mark))
        catalogue = (read_catalogue(args.catalogue, COMET_FIELDS if sel.comets else
                                    CATALOGUE_FIELDS) if args.catalogue else None)
        fig, unmatched = _draw(sel, catalogue, options)
        try:
            _save(fig, out, fmt, options.dpi)
        except OSError as err:
            with contextlib.suppress(OSError):
                os.remove(out)
            raise InputError(f"cannot write {out}: {err.strerror or err}") from None
    except InputError as err:
        print(f"{prog}: {err}", file=sys.stderr)
        return 2
    for mark in unmatched:
        print(f"{prog}: no object named {mark!r} to mark", file=sys.stderr)
    summary = f"wrote {out}: {len(sel)} object(s), "
    summary += f"planet {PLANETS[sel.planet - 1][0]}" if sel.planet else "no planet"
    if catalogue is not None:
        summary += f", catalogue of {len(catalogue[0])} orbits"
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
