"""Tests of the Python module orbsieve against the program it is built with.

Run by ctest (python_module_test) with PYTHONPATH naming the built package, ORBSIEVE_BINARY the
program and ORBSIEVE_SOURCE_DIR the sources.
"""

import csv
import gzip
import math
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import threading
import time
import warnings

import numpy as np
import pandas as pd
import pytest

import orbsieve

SOURCE = pathlib.Path(os.environ["ORBSIEVE_SOURCE_DIR"])
PROGRAM = os.environ["ORBSIEVE_BINARY"]
GOLDEN = SOURCE / "tests" / "golden"
EXAMPLE = SOURCE / "examples" / "nea2019.dat"
SMALL = GOLDEN / "planet3_pha" / "nea.txt"  # 500 lines, for the tests that run many calls
COMETS = SOURCE / "tests" / "data" / "comets" / "CometEls.txt"


def cli_table(tmp_path, *arguments):
    """The program's --csv table for `arguments`, run in tmp_path: (heading, rows as text)."""
    subprocess.run([PROGRAM, "--csv", "-q", "-o", "cli", *arguments], cwd=tmp_path, check=True,
                   stdout=subprocess.DEVNULL)
    with open(tmp_path / "cli.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def bits(x):
    return np.asarray(x, dtype=np.float64).view(np.int64)


def assert_frame_is_table(frame, heading, rows):
    """Every column and value of the frame is the table's: texts equal, numbers to the bit."""
    assert list(frame.columns) == heading
    assert len(frame) == len(rows)
    for k, name in enumerate(heading):
        column = frame[name]
        texts = [row[k] for row in rows]
        if column.dtype == object:
            assert column.tolist() == texts, name
        elif str(column.dtype) == "boolean":
            expected = [{"true": True, "false": False}.get(t) for t in texts]
            assert [None if v is pd.NA else bool(v) for v in column] == expected, name
        elif str(column.dtype) == "Int64":
            expected = [int(t) if t else None for t in texts]
            assert [None if v is pd.NA else int(v) for v in column] == expected, name
        else:
            assert column.dtype == np.float64, name
            expected = np.array([float(t) if t else math.nan for t in texts])
            assert np.array_equal(bits(column.to_numpy()), bits(expected)), name


# --- select against the command line -------------------------------------------------------

@pytest.mark.parametrize("case", sorted(p.name for p in GOLDEN.iterdir() if p.is_dir()))
def test_select_is_the_command_lines_table_for_the_golden_runs(case, tmp_path, monkeypatch):
    shutil.copytree(GOLDEN / case, tmp_path, dirs_exist_ok=True)
    heading, rows = cli_table(tmp_path, "--params", "orbsieve.ent")
    monkeypatch.chdir(tmp_path)
    before = {p: p.read_bytes() for p in tmp_path.iterdir()}
    frame = orbsieve.select(params="orbsieve.ent")
    assert rows, "a golden run that selects nothing shows nothing"
    assert_frame_is_table(frame, heading, rows)
    # No report files: the folder is as it was.
    assert {p: p.read_bytes() for p in tmp_path.iterdir()} == before


@pytest.mark.parametrize("model", ["sampled", "exact", "epoch"])
def test_select_with_windows_is_the_command_lines_table(model, tmp_path):
    heading, rows = cli_table(tmp_path, "--planet", "3", "--q", ":1.3", "--H", ":22",
                              "--moid", ":0.05", "--moid-model", model, "--i", "-1e3:",
                              str(EXAMPLE))
    frame = orbsieve.select(EXAMPLE, planet=3, q=(None, 1.3), H=(None, 22), moid=(None, 0.05),
                            moid_model=model, i=(-1e3, None))
    assert len(rows) > 100
    assert_frame_is_table(frame, heading, rows)


def test_classes_and_flags_are_the_command_lines(tmp_path):
    heading, rows = cli_table(tmp_path, "--planet", "3", "--class", "APO,ATE", "--flag", "neo",
                              "--flag", "pha", str(EXAMPLE))
    frame = orbsieve.select(EXAMPLE, planet=3, orbit_class=["APO", "ATE"], flags=["neo", "pha"])
    assert len(rows) > 10
    assert_frame_is_table(frame, heading, rows)
    assert set(frame.orbit_class) == {"APO", "ATE"} and frame.pha.all()


def test_the_default_moid_model_is_the_exact_one(tmp_path):
    # Mars MOIDs below 0.01 au: the exact window keeps what the exact MOIDs put there, and
    # the sampled search, asked for, misses a few near the window's end.
    window = dict(planet=4, moid=(None, 0.01))
    default = orbsieve.select(EXAMPLE, **window)
    heading, rows = cli_table(tmp_path, "--planet", "4", "--moid", ":0.01", "--moid-model",
                              "exact", str(EXAMPLE))
    assert_frame_is_table(default, heading, rows)
    every = orbsieve.select(EXAMPLE, planet=4)
    inside = every[every.moid_exact_au <= 0.01]
    assert default.designation.tolist() == inside.designation.tolist()
    sampled = orbsieve.select(EXAMPLE, moid_model="sampled", **window)
    assert set(sampled.designation) < set(default.designation)


def test_objects_keeps_the_named_objects(tmp_path):
    heading, rows = cli_table(tmp_path, "--object", "3200", "--object", "2010 LF64",
                              "--planet", "3", str(EXAMPLE))
    assert [row[0] for row in rows] == ["03200", "K10L64F"]
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a name that names one object says nothing
        frame = orbsieve.select(EXAMPLE, planet=3, objects=["(3200) Phaethon", "K10L64F"])
        assert_frame_is_table(frame, heading, rows)
        assert orbsieve.select(EXAMPLE, objects=3200).designation.tolist() == ["03200"]
        assert orbsieve.select(EXAMPLE, objects="Phaethon").designation.tolist() == ["03200"]
    with pytest.warns(RuntimeWarning, match=r"^--object Nothing names no object of "):
        frame = orbsieve.select(EXAMPLE, objects=["Nothing", 433])
    assert frame.designation.tolist() == ["00433"]
    comets = SOURCE / "tests" / "data" / "comets" / "CometEls.txt"
    with pytest.warns(RuntimeWarning, match=r"^--object Schwassmann-Wachmann names 4 objects of "
                                            r".*\(29P, 31P, 73P, 73P-T\): all are kept$"):
        frame = orbsieve.select(comets, objects=["Schwassmann-Wachmann", "109P"])
    assert frame.name.str.strip().tolist() == [
        "29P/Schwassmann-Wachmann", "31P/Schwassmann-Wachmann", "73P/Schwassmann-Wachmann",
        "73P-T/Schwassmann-Wachmann", "109P/Swift-Tuttle"]


def test_output_writes_the_command_lines_reports(tmp_path):
    frame = orbsieve.select(EXAMPLE, planet=3, q=(0, 1.3), H=(None, 18), output=tmp_path / "sel")
    subprocess.run([PROGRAM, "--csv", "-q", "-o", "cli", "--planet", "3", "--q", "0:1.3", "--H",
                    ":18", str(EXAMPLE)], cwd=tmp_path, check=True)
    for suffix in (".mpc", ".dat", ".csv"):
        assert (tmp_path / ("sel" + suffix)).read_bytes() == (tmp_path / ("cli" + suffix)).read_bytes()
    assert len(frame) == (tmp_path / "sel.csv").read_text().count("\n") - 1


def test_an_empty_selection_keeps_the_columns_and_dtypes():
    frame = orbsieve.select(EXAMPLE, planet=3, a=(5, 4))
    full = orbsieve.select(EXAMPLE, planet=3, H=(None, 10))
    assert len(frame) == 0 and len(full) > 0
    assert frame.dtypes.to_dict() == full.dtypes.to_dict()
    assert list(frame.columns) == list(orbsieve.COLUMNS)


def test_gzip_catalogue_reads_as_the_plain_one(tmp_path):
    packed = tmp_path / "nea.txt.gz"
    packed.write_bytes(gzip.compress(SMALL.read_bytes()))
    plain = orbsieve.select(SMALL, planet=3, q=(None, 1.3))
    assert len(plain) > 100
    pd.testing.assert_frame_equal(orbsieve.select(packed, planet=3, q=(None, 1.3)), plain)
    pd.testing.assert_frame_equal(orbsieve.read_catalogue(packed),
                                  orbsieve.read_catalogue(SMALL))


# --- read_catalogue -------------------------------------------------------------------------

def test_read_catalogue_gives_every_record_with_the_element_columns(tmp_path):
    heading, rows = cli_table(tmp_path, str(EXAMPLE))
    whole = orbsieve.read_catalogue(EXAMPLE)
    kept = [k for k, name in enumerate(heading)
            if name not in ("tisserand", "moid_au", "moid_exact_au", "moid_epoch_au", "planet")]
    assert_frame_is_table(whole, [heading[k] for k in kept], [[r[k] for k in kept] for r in rows])
    assert len(whole) == 20060
    chunks = list(orbsieve.read_catalogue(EXAMPLE, chunksize=7000))
    assert [len(c) for c in chunks] == [7000, 7000, 6060]
    pd.testing.assert_frame_equal(pd.concat(chunks, ignore_index=True), whole)


def test_an_iterator_left_early_ends_the_program():
    chunks = orbsieve.read_catalogue(EXAMPLE, chunksize=100)
    first = next(chunks)
    assert len(first) == 100
    chunks.close()
    assert len(orbsieve.read_catalogue(EXAMPLE)) == 20060


# --- errors ---------------------------------------------------------------------------------

@pytest.mark.parametrize("call, error, message", [
    # The program's refusals, in Python's names.
    (lambda: orbsieve.select(EXAMPLE, planet=9), ValueError,
     "planet=9: give 1 (Mercury) to 8 (Neptune), or 0 for none"),
    (lambda: orbsieve.select(EXAMPLE, planet=3, moid_model="best"), ValueError,
     "moid_model='best': give sampled, exact or epoch"),
    (lambda: orbsieve.select(COMETS, planet=3, moid_model="sampled"), ValueError,
     f"moid_model='sampled': {COMETS} is a comet catalogue; give exact or epoch"),
    (lambda: orbsieve.select(EXAMPLE, moid=(None, 0.1)), ValueError, "moid= needs planet="),
    (lambda: orbsieve.select(EXAMPLE, moid_model="exact"), ValueError,
     "moid_model= needs planet="),
    (lambda: orbsieve.select(EXAMPLE, objects=[" "]), ValueError,
     "objects=: give a name or number"),
    (lambda: orbsieve.select(EXAMPLE, objects=[3.5]), TypeError,
     "objects: give names or numbers (texts or whole numbers)"),
    (lambda: orbsieve.select(EXAMPLE, objects=[]), TypeError,
     "objects: give at least one name or number"),
    (lambda: orbsieve.select(EXAMPLE, a=(math.inf, None)), ValueError,
     "a=(inf, None): inf is not a number"),
    (lambda: orbsieve.select(EXAMPLE, opps=[1.5, None]), ValueError,
     "opps=[1.5, None]: 1.5 is not a whole number"),
    (lambda: orbsieve.select(EXAMPLE, orbit_class=["APO", "XYZ"]), ValueError,
     "orbit_class=['APO', 'XYZ']: unknown orbit class XYZ; give one or more of IEO,"),
    (lambda: orbsieve.select(EXAMPLE, flags=["pha", "big"]), ValueError,
     "flags='big': unknown flag; give neo, km-neo, pha or critical"),
    (lambda: orbsieve.select("/no/such.dat"), ValueError,
     "cannot read catalogue /no/such.dat: No such file or directory"),
    (lambda: orbsieve.select(EXAMPLE, output="/no/such/dir/sel"), ValueError,
     "cannot write the reports /no/such/dir/sel.*: no directory /no/such/dir"),
    (lambda: orbsieve.select(), ValueError,
     "no catalogue given: give its path, or params= a parameter file that names it"),
    (lambda: orbsieve.select(EXAMPLE, a=(1, 2, 3)), TypeError,
     "a: give a (min, max) pair, None for an open end"),
    (lambda: orbsieve.select(EXAMPLE, a=("1", None)), TypeError, "a: '1' is not a number"),
    (lambda: orbsieve.select(EXAMPLE, planet=3.0), TypeError, "planet: give a whole number"),
    (lambda: orbsieve.select(EXAMPLE, incl=(0, 1)), TypeError,
     "unexpected keyword argument 'incl'"),
    (lambda: orbsieve.select(42), TypeError, "catalogue: give a path"),
    (lambda: orbsieve.select(EXAMPLE, orbit_class=[]), TypeError,
     "orbit_class: give a text or a list of texts"),
    (lambda: orbsieve.read_catalogue(EXAMPLE, chunksize=0), ValueError, "chunksize 0"),
    (lambda: orbsieve.moid(a=1, e=0.1, i=1, node=1, argper=1, planet=9), ValueError,
     "planet 9: give 1 (Mercury) to 8 (Neptune)"),
    (lambda: orbsieve.moid(a=1, e=0.1, i=1, node=1, argper=1, model="sampled"), ValueError,
     "model 'sampled': give exact or epoch"),
    (lambda: orbsieve.moid(e=0.1, i=1, node=1, argper=1), TypeError,
     "give the semimajor axis a or the perihelion distance q"),
    (lambda: orbsieve.moid(a=1, q=1, e=0.1, i=1, node=1, argper=1), TypeError,
     "give the semimajor axis a or the perihelion distance q"),
    (lambda: orbsieve.moid(a="x", e=0.1, i=1, node=1, argper=1), TypeError, "a: give numbers"),
    (lambda: orbsieve.moid(a=[1, 2], e=[0.1, 0.2, 0.3], i=1, node=1, argper=1), ValueError,
     "broadcast"),
    (lambda: orbsieve.moid(a=1, e=0.1, i=1, node=1, argper=1, model="epoch"), TypeError,
     "epoch_jd"),
    (lambda: orbsieve.moid_between({"a": 1, "e": 0.1, "i": 1, "node": 1}, {}), TypeError,
     "orbit1: no argper or argper_deg"),
])
def test_bad_arguments_raise_with_the_command_lines_message(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)
    assert "--" not in str(raised.value)


@pytest.mark.parametrize("output", ["", ".", "..", "sub/", "sub", pathlib.Path("sub"),
                                    "sub/.", os.path.join("..", "work", "")])
def test_an_output_that_is_not_a_base_name_is_refused_and_nothing_is_written(output, tmp_path,
                                                                             monkeypatch):
    work = tmp_path / "work"
    (work / "sub").mkdir(parents=True)
    monkeypatch.chdir(work)
    with pytest.raises(ValueError, match=r"^output=.*: give a base name for the report files"):
        orbsieve.select(EXAMPLE, planet=3, H=(None, 15), output=output)
    assert sorted(p.relative_to(tmp_path) for p in tmp_path.rglob("*")) == \
        [pathlib.Path("work"), pathlib.Path("work/sub")]


def test_faults_outside_the_catalogue_are_not_catalogue_errors(tmp_path):
    # A report file that cannot be opened: the program's refusal (ValueError) or the system's
    # error (OSError), naming the file.
    (tmp_path / "sel.mpc").mkdir()
    for output in ("/proc/sel", tmp_path / "sel"):
        with pytest.raises((OSError, ValueError)) as raised:
            orbsieve.select(SMALL, planet=3, output=output)
        assert f"{output}" in str(raised.value)
    # A parameter file cut short, or not one at all.
    cut = tmp_path / "cut.ent"
    cut.write_bytes(GOLDEN.joinpath("planet3_pha", "orbsieve.ent").read_bytes()[:300])
    (tmp_path / "words.ent").write_text("not a parameter file\n")
    for params in (cut, tmp_path / "words.ent"):
        with pytest.raises(ValueError, match=f"^params='{params}': "):
            orbsieve.select(SMALL, params=params)


def test_a_catalogue_fault_raises_with_the_report_and_the_rows_before_it(tmp_path):
    whole = gzip.compress(EXAMPLE.read_bytes())
    cut = tmp_path / "cut.gz"
    cut.write_bytes(whole[:len(whole) // 2])
    with pytest.raises(orbsieve.CatalogueError) as raised:
        orbsieve.read_catalogue(cut)
    error = raised.value
    assert error.lines[0] == "read: compressed data truncated"
    assert error.lines[1] == f"line {error.line_number} of {cut}"
    assert 0 < len(error.rows) < 20060
    pd.testing.assert_frame_equal(error.rows, orbsieve.read_catalogue(EXAMPLE)[:len(error.rows)])
    # The selection keeps what it selected before the fault too.
    with pytest.raises(orbsieve.CatalogueError) as raised:
        orbsieve.select(cut, planet=3, q=(None, 1.3))
    assert len(raised.value.rows) > 0
    assert list(raised.value.rows.columns) == list(orbsieve.COLUMNS)
    assert any(line.startswith("apparent state: unit 1 named") for line in raised.value.lines)


# --- interrupt and threads -------------------------------------------------------------------

def interrupted_after(seconds, call):
    """Runs call() with a SIGINT sent after `seconds`; returns the time from signal to raise."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(seconds, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
    finally:
        timer.cancel()
    assert sent, "the call ended before the interrupt"
    return time.monotonic() - sent[0]


def test_ctrl_c_during_a_selection_raises_at_once_and_the_next_call_works(tmp_path):
    # A catalogue that never comes: the program waits for its first line.
    fifo = tmp_path / "never.dat"
    os.mkfifo(fifo)
    keeper = os.open(fifo, os.O_RDWR)
    try:
        # The program is ended too (the folder it writes in is removed at once after).
        assert interrupted_after(0.5, lambda: orbsieve.select(fifo, planet=3)) < 0.8
    finally:
        os.close(keeper)
    assert len(orbsieve.select(EXAMPLE, planet=3, q=(None, 1.3))) > 0


def test_ctrl_c_during_moid_raises_at_once_and_the_next_call_works():
    rng = np.random.default_rng(5)
    n = 2_000_000
    elements = dict(a=rng.uniform(0.8, 3, n), e=rng.uniform(0, 0.9, n), i=rng.uniform(0, 40, n),
                    node=rng.uniform(0, 360, n), argper=rng.uniform(0, 360, n))
    assert interrupted_after(0.3, lambda: orbsieve.moid(**elements)) < 0.5
    assert np.isfinite(orbsieve.moid(a=1.5, e=0.3, i=5, node=10, argper=20))


def test_calls_from_several_threads_at_once_give_each_its_own_result():
    expected = {planet: orbsieve.select(SMALL, planet=planet, q=(None, 1.2), H=(None, 20))
                for planet in (2, 3, 4)}
    elements = orbsieve.read_catalogue(SMALL)
    expected_moid = orbsieve.moid(a=elements.a_au, e=elements.e, i=elements.i_deg,
                                  node=elements.node_deg, argper=elements.argper_deg)
    results, failures = {}, []

    def work(k):
        try:
            planet = (2, 3, 4)[k % 3]
            if k % 2:
                results[k] = orbsieve.select(SMALL, planet=planet, q=(None, 1.2), H=(None, 20))
            else:
                results[k] = orbsieve.moid(a=elements.a_au, e=elements.e, i=elements.i_deg,
                                           node=elements.node_deg, argper=elements.argper_deg)
        except BaseException as error:  # reported below, on the test's thread
            failures.append(error)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    for k, result in results.items():
        if k % 2:
            pd.testing.assert_frame_equal(result, expected[(2, 3, 4)[k % 3]])
        else:
            assert np.array_equal(bits(result), bits(expected_moid))


# --- dynamics over arrays ---------------------------------------------------------------------

@pytest.fixture(scope="module")
def exact_table():
    return orbsieve.select(EXAMPLE, planet=3, moid_model="exact", q=(None, 1.3))


def test_moid_is_the_tables_exact_moid_to_the_bit(exact_table):
    t = exact_table
    got = orbsieve.moid(a=t.a_au, e=t.e, i=t.i_deg, node=t.node_deg, argper=t.argper_deg)
    assert got.dtype == np.float64 and got.shape == (len(t),)
    assert np.array_equal(bits(got), bits(t.moid_exact_au))
    epoch = orbsieve.moid(a=t.a_au, e=t.e, i=t.i_deg, node=t.node_deg, argper=t.argper_deg,
                          model="epoch", epoch_jd=t.epoch_jd)
    assert np.array_equal(bits(epoch), bits(t.moid_epoch_au))


def test_moid_from_q_is_the_comet_tables_exact_moid_to_the_bit():
    comets = SOURCE / "tests" / "data" / "comets" / "CometEls.txt"
    t = orbsieve.select(comets, planet=5, moid_model="exact", q=(None, 3))
    assert (t.e >= 1).any() and (t.e < 1).any()
    got = orbsieve.moid(q=t.q_au, e=t.e, i=t.i_deg, node=t.node_deg, argper=t.argper_deg,
                        planet=5)
    assert np.array_equal(bits(got), bits(t.moid_exact_au))
    # moid_between takes the open orbits from q too, against a Jupiter of its own.
    between = orbsieve.moid_between({"q": t.q_au, "e": t.e, "i": t.i_deg, "node": t.node_deg,
                                     "argper": t.argper_deg}, JUPITER)
    assert np.isfinite(between).all()
    np.testing.assert_allclose(between, got, rtol=0, atol=0.05)


def test_jupiter_epoch_moids_are_the_tables_to_the_bit_in_any_order():
    # Jupiter's orbit at each epoch comes from the integrated solar system, walked here in
    # date order and in the run in the catalogue's: the same bits either way, for asteroids
    # and for comets (whose epochs are many), with the rows given in reverse.
    asteroids = SOURCE / "tests" / "data" / "published_moid" / "jpl_moid.dat"
    comets = SOURCE / "tests" / "data" / "comets" / "CometEls.txt"
    for path, column in ((asteroids, "a"), (comets, "q")):
        t = orbsieve.select(path, planet=5, moid_model="epoch", q=(None, 3)).iloc[::-1]
        assert len(t) > 50 and t.epoch_jd.nunique() > 1
        got = orbsieve.moid(**{column: t[f"{column}_au"]}, e=t.e, i=t.i_deg, node=t.node_deg,
                            argper=t.argper_deg, planet=5, model="epoch", epoch_jd=t.epoch_jd)
        assert np.isfinite(got).any()
        assert np.array_equal(bits(got), bits(t.moid_epoch_au))


JUPITER = {"a": 5.2026, "e": 0.0485, "i": 1.303, "node": 100.46, "argper": 273.87}


@pytest.mark.parametrize("elements, finite", [
    # Given a, an ellipse only: a parabola, a hyperbola, a negative e or a size of zero or
    # less gives NaN.
    (dict(a=2.0, e=0.5), True), (dict(a=2.0, e=0.0), True), (dict(a=2.0, e=1.0), False),
    (dict(a=-2.0, e=1.5), False), (dict(a=2.0, e=1.5), False), (dict(a=2.0, e=-0.5), False),
    (dict(a=0.0, e=0.1), False), (dict(a=-1.0, e=0.1), False), (dict(a=math.nan, e=0.1), False),
    # Given q, any conic; no orbit has q <= 0 or e < 0.
    (dict(q=1.0, e=0.5), True), (dict(q=1.0, e=1.0), True), (dict(q=1.0, e=1.5), True),
    (dict(q=0.0, e=0.5), False), (dict(q=-1.0, e=1.5), False), (dict(q=1.0, e=-0.5), False),
])
def test_tisserand_is_nan_for_what_is_not_an_orbit_of_its_kind(elements, finite):
    assert np.isfinite(orbsieve.tisserand(**elements, i=10.0, planet=5)) == finite
    # The same orbit in an array among good ones.
    many = orbsieve.tisserand(**{k: [v, 0.5 if k == "e" else 3.0] for k, v in elements.items()},
                              i=10.0, planet=5)
    assert list(np.isfinite(many)) == [finite, True]


def test_tisserand_is_the_tables_to_the_bit(exact_table):
    t = exact_table
    got = orbsieve.tisserand(a=t.a_au, e=t.e, i=t.i_deg, planet=3)
    assert np.array_equal(bits(got), bits(t.tisserand))


def test_tisserand_and_class_of_comets_are_the_comet_tables_to_the_bit():
    comets = SOURCE / "tests" / "data" / "comets" / "CometEls.txt"
    t = orbsieve.select(comets, planet=5, moid_model="exact")
    assert (t.e >= 1).any()
    got = orbsieve.tisserand(q=t.q_au, e=t.e, i=t.i_deg, planet=5)
    assert np.array_equal(bits(got), bits(t.tisserand))
    classes = orbsieve.orbit_class(q=t.q_au, e=t.e, i=t.i_deg, kind="comet")
    assert list(classes) == list(t.orbit_class)
    assert {"HYP", "PAR", "JFc", "HTC"} <= set(classes)


def test_orbit_class_is_the_tables_and_broadcasts(exact_table):
    t = exact_table
    classes = orbsieve.orbit_class(a=t.a_au, e=t.e, i=t.i_deg)
    assert list(classes) == list(t.orbit_class)
    assert {"APO", "ATE", "AMO"} <= set(classes)
    # One inclination against a sweep of a: Atira, Aten, Apollo, Amor, Mars-crosser, main belt.
    sweep = orbsieve.orbit_class(a=[[0.8, 0.95, 1.5, 1.6, 2.0, 2.7]], e=[[0.1, 0.1, 0.5, 0.25,
                                                                       0.3, 0.1]], i=5)
    assert sweep.shape == (1, 6)
    assert list(sweep[0]) == ["IEO", "ATE", "APO", "AMO", "MCA", "MBA"]
    with pytest.raises(ValueError, match="kind"):
        orbsieve.orbit_class(a=1, e=0, i=0, kind="planet")


def test_moid_broadcasts_and_gives_nan_where_no_moid_exists():
    # Apophis-like orbits at a sweep of nodes, one value against the Earth's orbit each.
    nodes = np.linspace(0, 360, 12).reshape(3, 4)
    grid = orbsieve.moid(a=0.9224, e=0.1914, i=3.34, node=nodes, argper=126.68)
    assert grid.shape == (3, 4)
    one = orbsieve.moid(a=0.9224, e=0.1914, i=3.34, node=nodes[1, 2], argper=126.68)
    assert isinstance(one, np.float64) and bits(one) == bits(grid[1, 2])
    # From q, any conic: an ellipse, a parabola, a hyperbola; no orbit has q <= 0.
    conics = orbsieve.moid(q=[1.0, 1.0, 1.0, -1.0], e=[0.5, 1.0, 1.5, 0.5], i=10, node=20,
                           argper=30)
    assert np.isfinite(conics[:3]).all() and np.isnan(conics[3])
    assert conics[0] == pytest.approx(orbsieve.moid(a=2.0, e=0.5, i=10, node=20, argper=30),
                                      abs=1e-9)
    # From a, an ellipse only.
    assert np.isnan(orbsieve.moid(a=[-2.0, 2.0], e=[1.5, 1.0], i=10, node=20, argper=30)).all()
    # A zero-sized broadcast is an empty result.
    assert orbsieve.moid(a=[], e=0.1, i=1, node=1, argper=1).shape == (0,)


@pytest.mark.parametrize("bad, kind", [
    (np.ma.masked_array([1.5, 2.0], mask=[False, True]), "a masked array"),
    ("1.5", "str"), (b"1.5", "bytes"), (True, "bool"), (np.bool_(True), "bool"),
    ([1.5, True], "bool"), ([[1.5], ["2"]], "str"), (np.array([True, False]), "bool"),
    (pd.Series([True, False]), "bool"), (pd.Series([True, None], dtype="boolean"), "bool"),
    (pd.Series(["1.5", "2"]), "str"), (np.array(["1.5"]), "str"), (1 + 2j, "complex"),
    ([1.5, None, object()], None),
])
def test_numbers_only_are_taken_as_elements(bad, kind):
    calls = [lambda: orbsieve.moid(a=bad, e=0.1, i=1, node=1, argper=1),
             lambda: orbsieve.moid(a=1.5, e=0.1, i=bad, node=1, argper=1, model="epoch",
                                   epoch_jd=2458600.5),
             lambda: orbsieve.tisserand(a=1.5, e=bad, i=1),
             lambda: orbsieve.moid_between({"q": bad, "e": 0.1, "i": 1, "node": 1, "argper": 1},
                                           JUPITER)]
    for call in calls:
        with pytest.raises(TypeError, match="give numbers" + (f", not {kind}" if kind else "")):
            call()


def test_numbers_of_every_kind_are_taken():
    expected = orbsieve.moid(a=[1.5, 2.0], e=0.1, i=1, node=1, argper=1)
    for a in ([1.5, 2], (1.5, 2.0), np.array([3, 4], dtype=np.int32) / 2, pd.Series([1.5, 2.0]),
              pd.Series([1.5, 2.0], dtype="Float64"), np.array([1.5, 2.0], dtype=np.float32),
              np.array([1.5, 2.0], dtype=object)):
        assert np.array_equal(bits(orbsieve.moid(a=a, e=0.1, i=1, node=1, argper=1)),
                              bits(expected)), a
    # pandas' <NA> is NaN, which has no MOID.
    missing = orbsieve.moid(a=pd.Series([1.5, None], dtype="Float64"), e=0.1, i=1, node=1,
                            argper=1)
    assert missing[0] == expected[0] and np.isnan(missing[1])


def test_moid_between_any_two_ellipses():
    earthlike = {"a": 1.0, "e": 0.0167, "i": 0.0, "node": 0.0, "argper": 102.9}
    crossing = {"a": 1.5, "e": 0.4, "i": 0.0, "node": 0.0, "argper": 0.0}
    # Coplanar orbits whose ranges from the Sun overlap cross: their MOID is 0.
    assert orbsieve.moid_between(crossing, earthlike) < 1e-12
    # Concentric coplanar circles: the difference of their radii.
    assert orbsieve.moid_between({"a": 2.0, "e": 0.0, "i": 0.0, "node": 0.0, "argper": 0.0},
                                 {"a": 1.0, "e": 0.0, "i": 0.0, "node": 0.0, "argper": 0.0}) \
        == pytest.approx(1.0, abs=1e-12)
    # The MOID is the same whichever orbit comes first.
    rng = np.random.default_rng(3)
    n = 200
    one = dict(a=rng.uniform(0.5, 3, n), e=rng.uniform(0, 0.8, n), i=rng.uniform(0, 60, n),
               node=rng.uniform(0, 360, n), argper=rng.uniform(0, 360, n))
    two = dict(a=rng.uniform(0.5, 3, n), e=rng.uniform(0, 0.8, n), i=rng.uniform(0, 60, n),
               node=rng.uniform(0, 360, n), argper=rng.uniform(0, 360, n))
    np.testing.assert_allclose(orbsieve.moid_between(one, two), orbsieve.moid_between(two, one),
                               rtol=0, atol=1e-9)
    # A second orbit that is not an ellipse has no MOID.
    assert np.isnan(orbsieve.moid_between(earthlike, dict(crossing, e=1.2)))


def test_moid_between_takes_a_comet_tables_open_orbits_from_q():
    t = orbsieve.select(COMETS, planet=5, moid_model="exact")
    ellipse = (t.a_au > 0) & (t.e < 1)
    assert t.a_au.isna().any() and (t.a_au < 0).any() and ellipse.any()
    both = orbsieve.moid_between(t, JUPITER)
    assert np.isfinite(both).all()
    columns = {"e": t.e, "i": t.i_deg, "node": t.node_deg, "argper": t.argper_deg}
    from_a = orbsieve.moid_between(dict(columns, a=t.a_au), JUPITER)
    from_q = orbsieve.moid_between(dict(columns, q=t.q_au), JUPITER)
    assert np.array_equal(bits(both[ellipse]), bits(from_a[ellipse]))
    assert np.array_equal(bits(both[~ellipse]), bits(from_q[~ellipse]))
    # As the second orbit, a table's ellipse whose a is empty is taken from q.
    second = pd.DataFrame({"a_au": [math.nan, 5.2026], "q_au": [5.2026 * (1 - 0.0485), 1.0],
                           "e": 0.0485, "i_deg": 1.303, "node_deg": 100.46,
                           "argper_deg": 273.87})
    pd.testing.assert_series_equal(
        pd.Series(orbsieve.moid_between(t.head(20), second.iloc[[0]].reset_index(drop=True))),
        pd.Series(orbsieve.moid_between(t.head(20), JUPITER)), rtol=0, atol=1e-12)
    # The open orbits as the second orbit, against an ellipse: the same MOIDs, to the bit.
    reverse = orbsieve.moid_between(JUPITER, t)
    assert np.array_equal(bits(reverse[~ellipse]), bits(both[~ellipse]))
    # Ellipses, the near-parabolic ones (aphelia of 1e4-5e5 au) among them: within 1e-12 au.
    assert (t.e[ellipse] > 0.9999).any()
    np.testing.assert_allclose(reverse[ellipse], both[ellipse], rtol=0, atol=1e-12)
    # Two open orbits have no MOID here.
    assert np.isnan(orbsieve.moid_between(t[~ellipse].head(3), t[~ellipse].head(3))).all()


def test_moid_between_an_eccentric_second_orbit_in_both_orders():
    # (3200) Phaethon and (68063) 2000 YJ66 as examples/nea2019.dat gives them. With Phaethon
    # second the search once stopped at its work cap with 0.327 au; the MOID is 0.0422 au
    # (the independent reference of testing/exact_moid_reference.h: 0.042192589254 au).
    phaethon = {"a": 1.2713460, "e": 0.8898946, "i": 22.26029, "node": 265.21623,
                "argper": 322.18571}
    yj66 = {"a": 2.3327181, "e": 0.4576416, "i": 5.72122, "node": 308.85807,
            "argper": 50.32373}
    forward = orbsieve.moid_between(yj66, phaethon)
    backward = orbsieve.moid_between(phaethon, yj66)
    assert forward == pytest.approx(0.042192589254, abs=1e-11)
    assert abs(forward - backward) <= 1e-12
    # Both orbits eccentric, in both orders, over arrays.
    rng = np.random.default_rng(30)
    n = 300
    one = dict(a=rng.uniform(0.5, 4, n), e=rng.uniform(0.5, 0.99, n), i=rng.uniform(0, 180, n),
               node=rng.uniform(0, 360, n), argper=rng.uniform(0, 360, n))
    two = dict(a=rng.uniform(0.5, 4, n), e=rng.uniform(0.5, 0.99, n), i=rng.uniform(0, 180, n),
               node=rng.uniform(0, 360, n), argper=rng.uniform(0, 360, n))
    np.testing.assert_allclose(orbsieve.moid_between(one, two), orbsieve.moid_between(two, one),
                               rtol=0, atol=1e-12)


def test_moid_between_takes_the_tables_columns(exact_table):
    t = exact_table.head(50)
    mars = {"a": 1.5237, "e": 0.0934, "i": 1.85, "node": 49.56, "argper": 286.5}
    by_columns = orbsieve.moid_between(t, mars)
    by_keywords = orbsieve.moid_between(
        {"a": t.a_au, "e": t.e, "i": t.i_deg, "node": t.node_deg, "argper": t.argper_deg}, mars)
    assert np.array_equal(bits(by_columns), bits(by_keywords))


def test_the_tables_lines_read_back_quoted_texts_empty_fields_and_numbers_to_the_bit():
    from orbsieve import _core
    lines = (b'"  123","a ""quoted"", name",0.30000000000000004,,7\n'
             b'K19A01B,,1e-300,5e-324,\n')
    texts, names, reals, more, whole = _core.parse_table(
        lines, ["text", "text", "real", "real", "integer"])
    assert texts.tolist() == ["  123", "K19A01B"]
    assert names.tolist() == ['a "quoted", name', ""]
    assert bits(reals).tolist() == bits([0.1 + 0.2, 1e-300]).tolist()
    assert np.isnan(more[0]) and more[1] == 5e-324
    assert whole[0].tolist()[0] == 7 and whole[1].tolist() == [False, True]
    with pytest.raises(ValueError, match="line 1: not the table's columns"):
        _core.parse_table(b"a,b\n", ["text"])
    with pytest.raises(ValueError, match="line 2: x is not a number"):
        _core.parse_table(b"1\nx\n", ["real"])


# --- the package as installed -----------------------------------------------------------------

def test_the_version_is_the_programs_and_dir_shows_the_modules_own_names():
    shown = subprocess.run([PROGRAM, "--version"], capture_output=True, check=True).stdout
    assert shown == f"orbsieve {orbsieve.__version__}\n".encode()
    names = dir(orbsieve)
    assert set(orbsieve.__all__) <= set(names) and "__version__" in names
    assert not {"np", "pd", "os", "subprocess", "sys", "warnings", "numbers"} & set(names)
    assert not [name for name in names if name.startswith("_") and name != "__version__"]
    for name in names:
        getattr(orbsieve, name)


def test_the_orbsieve_command_runs_the_program(tmp_path):
    # As pip's `orbsieve` command calls it, the package found where the interpreter finds it.
    launch = [sys.executable, "-c",
              "import sys; from _orbsieve_command import main; sys.exit(main())"]
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [os.environ["PYTHONPATH"], str(SOURCE / "python")]))
    environment.pop("ORBSIEVE_PROGRAM", None)
    arguments = ["-q", "--csv", "--planet", "3", "--H", ":18", str(SMALL)]
    launched = subprocess.run(launch + ["-o", "launched"] + arguments, cwd=tmp_path,
                              env=environment, capture_output=True)
    direct = subprocess.run([PROGRAM, "-o", "direct"] + arguments, cwd=tmp_path,
                            capture_output=True)
    assert launched.returncode == direct.returncode == 0
    assert (tmp_path / "launched.csv").read_bytes() == (tmp_path / "direct.csv").read_bytes()
    # The program's refusal: its line and its exit status.
    refused = subprocess.run(launch + ["--planet", "9", str(SMALL)], cwd=tmp_path,
                             env=environment, capture_output=True)
    assert refused.returncode == 2
    assert refused.stderr == b"orbsieve: --planet 9: give 1 (Mercury) to 8 (Neptune), " \
                             b"or 0 for none\n"


def test_the_readme_example_runs_as_a_script_and_is_the_readmes(tmp_path):
    script = SOURCE / "examples" / "pha_example.py"
    assert script.read_text() in (SOURCE / "README.md").read_text()
    ran = subprocess.run([sys.executable, script], cwd=tmp_path, capture_output=True, text=True)
    assert ran.returncode == 0, ran.stderr
    lines = ran.stdout.splitlines()
    pha = orbsieve.select(EXAMPLE, planet=3, moid_model="exact", moid=(None, 0.05),
                          H=(None, 22))
    assert lines[0].startswith(f"{len(pha)} potentially hazardous asteroids")
    assert lines[1].split() == ["designation", "name", "H", "moid_exact_au"]
    closest = pha.nsmallest(10, "moid_exact_au")
    assert [line.split()[0] for line in lines[2:]] == list(closest.designation)
    assert (tmp_path / "pha_moid.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


# --- the reference orbit and the close pairs ------------------------------------------------

REFERENCE = {"a": 1.5, "e": 0.3, "i": 10.0, "node": 100.0, "argper": 50.0}


def test_select_with_a_reference_is_the_command_lines_table(tmp_path):
    shutil.copy(EXAMPLE, tmp_path / "nea.dat")
    heading, rows = cli_table(tmp_path, "--reference", "a=1.5,e=0.3,i=10.0,node=100.0,argper=50.0",
                              "--dsh", ":0.2", "--moid-ref", ":0.02", "--e", "0.2:0.4", "nea.dat")
    frame = orbsieve.select(tmp_path / "nea.dat", reference=REFERENCE, dsh=(None, 0.2),
                            moid_ref=(None, 0.02), e=(0.2, 0.4))
    assert heading[-4:] == ["d_sh", "d_d", "d_h", "moid_ref_au"]
    assert len(rows) > 10
    assert_frame_is_table(frame, heading, rows)
    # A designation, looked up in the catalogue, and its window on D_D.
    phaethon = orbsieve.select(tmp_path / "nea.dat", reference="(3200) Phaethon", dd=(None, 0.15))
    assert list(phaethon["designation"]) == ["03200", "K11X03A"]


def test_similarity_is_the_tables_to_the_bit(tmp_path):
    frame = orbsieve.select(EXAMPLE, reference=REFERENCE, e=(0.2, 0.4), i=(None, 12))
    reference = dict(REFERENCE)
    for criterion, column in (("sh", "d_sh"), ("d", "d_d"), ("h", "d_h")):
        values = orbsieve.similarity(frame, reference, criterion=criterion)
        assert np.array_equal(bits(values), bits(frame[column].to_numpy())), criterion
    # Over plain arrays, against one orbit or one each, and symmetric.
    q, e = frame["q_au"].to_numpy()[:5], frame["e"].to_numpy()[:5]
    orbits = {"q": q, "e": e, "i": frame["i_deg"][:5], "node": frame["node_deg"][:5],
              "argper": frame["argper_deg"][:5]}
    one_each = orbsieve.similarity(orbits, orbits)
    assert np.array_equal(one_each, np.zeros(5))
    both_ways = orbsieve.similarity(REFERENCE, orbits, criterion="h")
    np.testing.assert_allclose(both_ways, orbsieve.similarity(orbits, REFERENCE, criterion="h"),
                               rtol=1e-13)
    assert np.isnan(orbsieve.similarity(dict(REFERENCE, e=-0.1), REFERENCE))
    with pytest.raises(ValueError, match="criterion"):
        orbsieve.similarity(orbits, REFERENCE, criterion="x")


def test_pairs_are_the_command_lines_pairs_table(tmp_path):
    shutil.copy(EXAMPLE, tmp_path / "nea.dat")
    subprocess.run([PROGRAM, "-q", "-o", "cli", "--pairs", "300", "--a", "2.2:2.8", "nea.dat"],
                   cwd=tmp_path, check=True, stdout=subprocess.DEVNULL)
    with open(tmp_path / "cli.pairs.csv", newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    frame = orbsieve.pairs(orbsieve.select(tmp_path / "nea.dat", a=(2.2, 2.8)), 300)
    assert len(table) > 10
    assert_frame_is_table(frame, table[0], table[1:])
    assert orbsieve.pairs(frame.iloc[:0].assign(a_au=[], e=[], i_deg=[], node_deg=[],
                                                argper_deg=[]), 10).empty
    with pytest.raises(ValueError, match="d_max"):
        orbsieve.pairs(frame, -1)


def test_reference_windows_need_a_reference():
    with pytest.raises(ValueError, match="dsh= needs reference="):
        orbsieve.select(EXAMPLE, dsh=(None, 0.2))
    with pytest.raises(ValueError, match="not found"):
        orbsieve.select(EXAMPLE, reference="Ceres")
