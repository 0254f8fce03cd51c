"""Tests of select()'s table read from the program's column form (--column-table), held against
the same table read from its --csv text (the module's former path, orbsieve._select_through_csv),
and of the column form itself.

Run by ctest (python_select_table_test) as orbsieve_test.py is.
"""

import gzip
import math
import os
import pathlib
import struct
import subprocess

import numpy as np
import pandas as pd
import pytest

import orbsieve
from orbsieve import _core

SOURCE = pathlib.Path(os.environ["ORBSIEVE_SOURCE_DIR"])
PROGRAM = os.environ["ORBSIEVE_BINARY"]
EXAMPLE = SOURCE / "examples" / "nea2019.dat"
COMETS = SOURCE / "tests" / "data" / "comets" / "CometEls.txt"
REAL = SOURCE / "tests" / "data" / "real"
REFERENCE = {"a": 1.5, "e": 0.3, "i": 10.0, "node": 100.0, "argper": 50.0}


def lines_of(path, count=None):
    return path.read_bytes().splitlines(keepends=True)[:count]


def changed(lines, k, column, text):
    line = lines[k]
    return lines[:k] + [line[:column] + text + line[column + len(text):]] + lines[k + 1:]


ASTEROIDS = lines_of(EXAMPLE, 400)
COMET_LINES = lines_of(COMETS)
FIRST = next(k for k, line in enumerate(ASTEROIDS) if line[:5].strip().isdigit())

# Names the table quotes (a comma, a quote, outer blanks once trimmed do not stay) and bytes
# beyond ASCII, which the table writes as UTF-8 of their Latin-1 reading.
def named(lines, k, name):
    return changed(lines, k, 166, name.ljust(28))  # columns 167-194


ODD_NAMES = b"".join(named(named(named(ASTEROIDS, FIRST, b'A, "B" C'), FIRST + 1, b"\xe9t\xe9 \xff"),
                           FIRST + 2, b'"'))


def selected(call, catalogue, options):
    """("rows", frame) or ("fault", lines, rows, line_number)."""
    try:
        return ("rows", call(catalogue, **options))
    except orbsieve.CatalogueError as error:
        return ("fault", error.lines, error.rows, error.line_number)


def assert_same_frames(ours, theirs):
    pd.testing.assert_frame_equal(ours, theirs, check_exact=True,
                                  check_index_type=len(ours) > 0)
    assert ours.dtypes.to_dict() == theirs.dtypes.to_dict()
    # NaN and empty cells where the table's fields are empty, to the bit elsewhere.
    for name in ours.columns:
        if ours[name].dtype == np.float64:
            assert np.array_equal(ours[name].to_numpy().view(np.int64),
                                  theirs[name].to_numpy().view(np.int64)), name


CASES = {
    "asteroids with the Earth": (EXAMPLE, dict(planet=3, q=(None, 1.3))),
    "asteroids, sampled MOIDs": (EXAMPLE, dict(planet=3, moid_model="sampled", H=(None, 19))),
    "asteroids with no planet": (EXAMPLE, dict(planet=0, H=(None, 18))),
    "every epoch MOID": (EXAMPLE, dict(planet=4, moid_model="epoch", i=(None, 5))),
    "comets with Jupiter": (COMETS, dict(planet=5)),
    "comets with no planet": (COMETS, {}),
    "a reference orbit's columns": (EXAMPLE, dict(reference=REFERENCE, e=(0.2, 0.4))),
    "a reference comet": (COMETS, dict(reference="109P", dd=(None, 0.5), planet=3)),
    "nothing selected": (EXAMPLE, dict(a=(5, 4))),
    "MPCORB excerpt": (REAL / "MPCORB.excerpt.DAT", dict(planet=3)),
    "distant objects": (REAL / "Distant.txt", dict(planet=8)),
    "numbered 2025": (REAL / "numbered2025.dat", {}),
    "find_orb output": (REAL / "find_orb.dat", dict(planet=3)),
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_select_is_the_tables_text_value_for_value(case):
    catalogue, options = CASES[case]
    ours = orbsieve.select(catalogue, **options)
    theirs = orbsieve._select_through_csv(catalogue, **options)
    assert case == "nothing selected" or len(ours) > 0
    assert_same_frames(ours, theirs)


@pytest.mark.parametrize("name, data", [
    ("quoted and Latin-1 names", ODD_NAMES),
    ("comet lines without an end", b"".join(COMET_LINES)[:-1]),
    ("gzip", gzip.compress(b"".join(ASTEROIDS))),
], ids=lambda x: x if isinstance(x, str) else "")
def test_odd_catalogues_select_as_the_tables_text(name, data, tmp_path):
    path = tmp_path / "catalogue"
    path.write_bytes(data)
    ours = orbsieve.select(path, planet=3)
    assert_same_frames(ours, orbsieve._select_through_csv(path, planet=3))
    if name.startswith("quoted"):
        assert list(ours["name"][:3]) == ['A, "B" C', "\xe9t\xe9 \xff", '"']


def test_output_files_are_the_command_lines_and_the_frame_the_tables(tmp_path):
    frame = orbsieve.select(EXAMPLE, planet=3, q=(None, 1.3), output=tmp_path / "sel")
    subprocess.run([PROGRAM, "--csv", "-q", "-o", "cli", "--planet", "3", "--q", ":1.3",
                    str(EXAMPLE)], cwd=tmp_path, check=True)
    for suffix in (".csv", ".mpc", ".dat"):
        assert (tmp_path / ("sel" + suffix)).read_bytes() == \
            (tmp_path / ("cli" + suffix)).read_bytes(), suffix
    assert sorted(p.name for p in tmp_path.iterdir()) == [
        "cli.csv", "cli.dat", "cli.mpc", "sel.csv", "sel.dat", "sel.mpc"]
    assert_same_frames(frame, orbsieve._select_through_csv(EXAMPLE, planet=3, q=(None, 1.3)))


# Faults: the damaged line's number (1-based), and every row selected before it.
FAULTS = {
    "a letter in a number": (b"".join(changed(ASTEROIDS, FIRST + 300, 40, b"X")), FIRST + 301),
    "a comet with a blank e": (b"".join(changed(COMET_LINES, 60, 41, b" " * 8)), 61),
    "a comet with an impossible date": (b"".join(changed(COMET_LINES, 70, 19, b"13")), 71),
}


@pytest.mark.parametrize("case", sorted(FAULTS))
def test_a_fault_raises_with_its_line_number_and_every_row_before_it(case, tmp_path):
    data, line_number = FAULTS[case]
    path = tmp_path / "damaged"
    path.write_bytes(data)
    ours = selected(orbsieve.select, path, dict(planet=3))
    theirs = selected(orbsieve._select_through_csv, path, dict(planet=3))
    assert ours[0] == theirs[0] == "fault"
    assert ours[1] == theirs[1]  # the program's report
    assert ours[3] == line_number
    assert f"catalogue line {line_number}: " in ours[1][-1]
    # The rows are those of the lines before the fault, selected alone.
    before = tmp_path / "before"
    before.write_bytes(b"".join(data.splitlines(keepends=True)[:line_number - 1]))
    assert len(ours[2]) > 0
    assert_same_frames(ours[2], orbsieve.select(before, planet=3))
    assert_same_frames(ours[2], theirs[2])
    # The interpreter goes on: the next call works.
    assert len(orbsieve.select(before, planet=3)) == len(ours[2])


def test_a_fault_before_the_first_record_gives_the_columns_and_no_rows(tmp_path):
    path = tmp_path / "cut.gz"
    path.write_bytes(gzip.compress(b"".join(ASTEROIDS))[:30])
    with pytest.raises(orbsieve.CatalogueError) as raised:
        orbsieve.select(path, planet=3)
    assert list(raised.value.rows.columns) == list(orbsieve.COLUMNS)
    assert len(raised.value.rows) == 0


# --- the column form, as the program writes it and the module reads it --------------------------

KIND_CODES = {"text": 0, "real": 1, "integer": 2, "boolean": 3}


def record(body):
    return struct.pack("<I", len(body)) + body + b"\n"


def heading_record(columns):
    body = b"ORBSIEVE COLUMNS 1" + struct.pack("<I", len(columns))
    for name, kind in columns:
        body += bytes([KIND_CODES[kind]]) + struct.pack("<I", len(name)) + name.encode()
    return record(body)


def row_record(columns, values):
    body = b""
    for (_, kind), value in zip(columns, values):
        if kind == "real":
            body += struct.pack("<d", math.nan if value is None else value)
        elif kind == "integer":
            body += struct.pack("<Bq", value is not None, value or 0)
        elif kind == "boolean":
            body += bytes([2 if value is None else int(value)])
        else:
            text = value.encode()
            body += struct.pack("<I", len(text)) + text
    return record(body)


def frame_of(data, pieces=1):
    reader = _core.ColumnTableReader()
    step = max(1, len(data) // pieces)
    for k in range(0, len(data), step):
        reader.feed(data[k:k + step])
    assert reader.pending == 0
    return orbsieve._columns_frame(reader)


def test_the_form_carries_any_column_and_the_module_knows_its_own():
    # H sent as text (a program whose lists lack it) is the module's float64, to the bit; a
    # column the module does not know keeps the program's kind.
    columns = [("designation", "text"), ("H", "text"), ("number", "text"), ("neo", "text"),
               ("ra_deg", "real"), ("site", "text"), ("rank", "integer"), ("up", "boolean")]
    rows = [["00433", "10.39", "433", "true", 0.1 + 0.2, "568", 7, True],
            ["K19A01B", "", "", "", None, "", None, None],
            ["00001", "5e-324", "-9223372036854775808", "false", -0.0, "I41", -1, False]]
    data = heading_record(columns) + b"".join(row_record(columns, row) for row in rows)
    whole = frame_of(data)
    assert list(whole.columns) == [name for name, _ in columns]
    assert [str(t) for t in whole.dtypes] == ["object", "float64", "Int64", "boolean",
                                              "float64", "object", "Int64", "boolean"]
    assert whole["H"].to_numpy().view(np.int64).tolist() == \
        np.array([10.39, math.nan, 5e-324]).view(np.int64).tolist()
    assert whole["number"].tolist() == [433, pd.NA, -9223372036854775808]
    assert whole["neo"].tolist() == [True, pd.NA, False]
    assert whole["ra_deg"].to_numpy().view(np.int64).tolist() == \
        np.array([0.1 + 0.2, math.nan, -0.0]).view(np.int64).tolist()
    assert whole["rank"].tolist() == [7, pd.NA, -1]
    assert whole["up"].tolist() == [True, pd.NA, False]
    # Fed a byte at a time, the same frame.
    pd.testing.assert_frame_equal(frame_of(data, pieces=len(data)), whole, check_exact=True)


@pytest.mark.parametrize("data, message", [
    (b"\x05\x00\x00\x00ORBSI\n", "not a column table of this build"),
    (heading_record([("H", "real")])[:-1] + b"x", "does not end its line"),
    (heading_record([("H", "real")]) + record(b"\x00" * 7), "cut short"),
    (heading_record([("H", "real")]) + record(b"\x00" * 9), "left over"),
    (heading_record([("neo", "boolean")]) + record(b"\x07"), "boolean"),
], ids=["heading", "line end", "short row", "long row", "boolean"])
def test_bytes_that_are_not_the_form_are_refused(data, message):
    reader = _core.ColumnTableReader()
    with pytest.raises(ValueError, match=message):
        reader.feed(data)


def test_a_record_not_yet_whole_waits_for_its_bytes():
    columns = [("H", "real")]
    data = heading_record(columns) + row_record(columns, [1.5])
    reader = _core.ColumnTableReader()
    reader.feed(data[:-3])
    assert (reader.rows, reader.pending) == (0, len(row_record(columns, [1.5])) - 3)
    reader.feed(data[-3:])
    assert (reader.rows, reader.pending) == (1, 0)


def test_the_column_table_needs_the_csv_and_changes_no_report(tmp_path):
    refused = subprocess.run([PROGRAM, "-q", "--column-table", "t.columns", str(EXAMPLE)],
                             cwd=tmp_path, capture_output=True, text=True)
    assert refused.returncode == 2
    assert refused.stderr == "orbsieve: --column-table needs --csv (it is the table's column form)\n"
    assert list(tmp_path.iterdir()) == []
    for base, extra in (("with", ["--column-table", "with.columns"]), ("without", [])):
        subprocess.run([PROGRAM, "--csv", "-q", "-o", base, "--planet", "3", *extra,
                        str(EXAMPLE)], cwd=tmp_path, check=True)
    for suffix in (".csv", ".mpc", ".dat"):
        assert (tmp_path / ("with" + suffix)).read_bytes() == \
            (tmp_path / ("without" + suffix)).read_bytes()
    from_file = frame_of((tmp_path / "with.columns").read_bytes(), pieces=7)
    assert_same_frames(from_file, orbsieve._select_through_csv(EXAMPLE, planet=3))
