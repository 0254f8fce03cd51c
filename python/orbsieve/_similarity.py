"""How alike orbits are: the D-criteria against a reference orbit, and a catalogue's close pairs.

The values are the program's own, to the bit: similarity() gives the table's d_sh, d_d and d_h
(--reference), pairs() the pairs table's rows (--pairs).

References:
    Southworth R. B., Hawkins G. S. (1963), Smithsonian Contrib. Astrophys. 7, 261: D_SH.
    Drummond J. D. (1981), Icarus 45, 545: D_D.
    Jopek T. J. (1993), Icarus 106, 603: D_H.
    Pravec P., Vokrouhlicky D. (2009), Icarus 204, 580: the pair distance d.
"""

import numbers

import numpy as np
import pandas as pd

from . import _core

# The windows select() takes on the likeness to a reference, by keyword, and their options.
WINDOWS = {"dsh": "--dsh", "dd": "--dd", "dh": "--dh", "moid_ref": "--moid-ref"}

_CRITERIA = {"sh": 0, "d": 1, "h": 2}

# Names an orbit's elements may go by: the short ones and the table's column names.
_KEYS = {"a": ("a", "a_au"), "q": ("q", "q_au"), "e": ("e",), "i": ("i", "i_deg"),
         "node": ("node", "node_deg"), "argper": ("argper", "argper_deg")}


def _numbers(name, value):
    try:
        return np.asarray(value, dtype=np.float64)
    except (TypeError, ValueError):
        raise TypeError(f"{name}: give numbers") from None


def _elements(name, orbit):
    """(q, e, i, node, argper) arrays of a mapping or DataFrame; q from a for an ellipse given
    by a (a is used where both are given, as moid_between does)."""
    try:
        keys = set(orbit.keys())
    except AttributeError:
        raise TypeError(f"{name}: give a mapping or DataFrame of elements") from None

    def get(element, required=True):
        for key in _KEYS[element]:
            if key in keys:
                return _numbers(f"{name} {key}", orbit[key])
        if required:
            raise TypeError(f"{name}: no {' or '.join(_KEYS[element])}")
        return None

    e = get("e")
    a = get("a", False)
    if a is not None:
        q = a * (1.0 - e)
    else:
        q = get("q")
    return [q, e, get("i"), get("node"), get("argper")]


def reference_text(reference):
    """The text of --reference for a designation (str) or a mapping of elements."""
    if isinstance(reference, str):
        return reference
    q, e, i, node, argper = (float(np.asarray(x).reshape(-1)[0]) if np.size(x) == 1 else None
                             for x in _elements("reference", reference))
    if None in (q, e, i, node, argper):
        raise TypeError("reference: give one orbit's elements")
    return f"q={q!r},e={e!r},i={i!r},node={node!r},argper={argper!r}"


def similarity(orbits, reference, criterion="sh"):
    """D-criteria between orbits and a reference orbit, over numpy arrays (broadcast together).

    Arguments:
        orbits:    mapping (dict of arrays, DataFrame such as select() gives) of elements: q (or
                   q_au) or a (a_au, an ellipse) in au, e, i (i_deg), node (node_deg), argper
                   (argper_deg) in degrees; any conic.
        reference: a mapping of the same elements (one orbit, or arrays that broadcast with
                   the orbits).
        criterion: "sh" Southworth and Hawkins (1963), "d" Drummond (1981), "h" Jopek (1993).

    Returns:
        float64 array of the criterion (the table's d_sh, d_d or d_h of --reference, to the
        bit); NaN where the elements cannot be an orbit (q <= 0, e < 0, not finite).
    """
    if criterion not in _CRITERIA:
        raise ValueError(f"criterion {criterion!r}: give 'sh', 'd' or 'h'")
    mine = _elements("orbits", orbits)
    theirs = _elements("reference", reference)
    shaped = np.broadcast_arrays(*(mine + theirs))
    shape = shaped[0].shape
    flat = [np.ascontiguousarray(x, dtype=np.float64).ravel() for x in shaped]
    values = _core.similarities(*flat, criterion=_CRITERIA[criterion]).reshape(shape)
    return values[()] if shape == () else values


_PAIR_COLUMNS = tuple(name for name, _ in _core.pair_columns())


def pairs(df, d_max):
    """The close pairs of a table of orbits: every pair of ellipses whose distance d in
    osculating elements (Pravec and Vokrouhlicky 2009) is at most d_max m/s.

    Arguments:
        df:    DataFrame with the table's columns a_au, e, i_deg, node_deg and argper_deg (as
               select() or read_catalogue() give them), and designation and number when it
               has them. Rows that are not ellipses are in no pair.
        d_max: the largest distance (m/s), >= 0.

    Returns:
        DataFrame with the columns of the command line's pairs table (--pairs):
        designation_1, number_1, designation_2, number_2, d_m_s, d_sh, da_au, de, di_deg,
        dnode_deg, dlonper_deg; one row a pair, the first object the earlier row of df, the
        differences second minus first (angles in (-180, 180]), sorted by the rows' order.
        The search does not compare every pair: it is the program's, on every core.
    """
    if not isinstance(d_max, numbers.Real) or isinstance(d_max, bool):
        raise TypeError(f"d_max: give a number, not {type(d_max).__name__}")
    if not d_max >= 0 or not np.isfinite(d_max):
        raise ValueError(f"d_max {d_max}: give a number >= 0 (m/s)")
    try:
        columns = [np.ascontiguousarray(df[name], dtype=np.float64)
                   for name in ("a_au", "e", "i_deg", "node_deg", "argper_deg")]
    except KeyError as missing:
        raise TypeError(f"df: no column {missing}") from None
    found = _core.close_pairs(*columns, d_max=float(d_max))
    first, second = found["first"], found["second"]
    n = len(df)
    designation = (df["designation"].to_numpy(dtype=object) if "designation" in df
                   else np.array([""] * n, dtype=object))
    number = (pd.array(df["number"], dtype="Int64") if "number" in df
              else pd.array([None] * n, dtype="Int64"))
    data = {"designation_1": designation[first], "number_1": number[first],
            "designation_2": designation[second], "number_2": number[second]}
    for name in _PAIR_COLUMNS[4:]:
        data[name] = found[name]
    return pd.DataFrame(data, columns=list(_PAIR_COLUMNS))
