"""Tests of read_catalogue, read in the interpreter's process, held against the program's table
(the module's former path, which runs the program and parses its --csv table back), and of the
module's calls that end early, are interrupted or fail in a pool.

Run by ctest (python_module_test) as orbsieve_test.py is.
"""

import copy
import gzip
import multiprocessing
import os
import pathlib
import pickle
import random
import signal
import subprocess
import sys
import textwrap
import threading
import time
import warnings

import numpy as np
import pandas as pd
import pytest

import orbsieve

SOURCE = pathlib.Path(os.environ["ORBSIEVE_SOURCE_DIR"])
EXAMPLE = SOURCE / "examples" / "nea2019.dat"
COMETS = SOURCE / "tests" / "data" / "comets" / "CometEls.txt"
REAL = SOURCE / "tests" / "data" / "real"
SMALL = SOURCE / "tests" / "golden" / "planet3_pha" / "nea.txt"


def read_both(path, **options):
    """(outcome of read_catalogue, outcome of the program's table): each ("rows", frame,
    warnings) or ("fault", first report line, rows) or ("refused", message)."""

    def outcome(read):
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            try:
                rows = read(path, **options)
                if options.get("chunksize"):
                    rows = list(rows)
            except orbsieve.CatalogueError as error:
                return ("fault", error.lines[0], error.rows)
            except ValueError as error:
                return ("refused", str(error))
        return ("rows", rows, [str(w.message) for w in seen])

    return outcome(orbsieve.read_catalogue), outcome(orbsieve._read_catalogue_through_program)


def assert_same(ours, program):
    assert ours[0] == program[0], (ours, program)
    if ours[0] == "refused":
        assert ours[1] == program[1]
        return
    if ours[0] == "fault":
        assert ours[1] == program[1]
        frames = (ours[2], program[2])
    else:
        frames = (ours[1], program[1])
        assert ours[2] == program[2]  # the run's remarks, as warnings
    if isinstance(frames[0], list):
        assert [len(f) for f in frames[0]] == [len(f) for f in frames[1]]
        frames = tuple(pd.concat(f, ignore_index=True) for f in frames)
    # The former path's empty frames had an object index; ours a RangeIndex, as non-empty ones.
    pd.testing.assert_frame_equal(frames[0], frames[1], check_exact=True,
                                  check_index_type=len(frames[0]) > 0)
    assert frames[0].dtypes.to_dict() == frames[1].dtypes.to_dict()


@pytest.mark.parametrize("name", ["examples/nea2019.dat", "tests/data/comets/CometEls.txt",
                                  "tests/data/real/Distant.txt", "tests/data/real/nea2016.txt",
                                  "tests/data/real/MPCORB.excerpt.DAT",
                                  "tests/data/real/numbered2025.dat",
                                  "tests/data/real/find_orb.dat"])
@pytest.mark.parametrize("packed", [False, True])
def test_read_catalogue_is_the_programs_table_value_for_value(name, packed, tmp_path):
    path = SOURCE / name
    if packed:
        path = tmp_path / (path.name + ".gz")
        path.write_bytes(gzip.compress((SOURCE / name).read_bytes()))
    ours, program = read_both(path)
    assert ours[0] == "rows" and len(ours[1]) > 0
    assert_same(ours, program)


def test_chunks_and_usecols_are_the_whole_frames_parts():
    whole = orbsieve.read_catalogue(EXAMPLE)
    chunks = list(orbsieve.read_catalogue(EXAMPLE, chunksize=7000))
    assert [len(c) for c in chunks] == [7000, 7000, 6060]
    pd.testing.assert_frame_equal(pd.concat(chunks, ignore_index=True), whole)
    asked = ["M_deg", "a_au", "e", "i_deg", "node_deg", "argper_deg", "H", "designation",
             "number", "neo"]
    some = orbsieve.read_catalogue(EXAMPLE, usecols=asked)
    assert list(some.columns) == [c for c in whole.columns if c in asked]
    pd.testing.assert_frame_equal(some, whole[list(some.columns)])
    # One column by its name; comets; an exact multiple of the chunk size ends with no empty frame.
    pd.testing.assert_frame_equal(orbsieve.read_catalogue(COMETS, usecols="q_au"),
                                  orbsieve.read_catalogue(COMETS)[["q_au"]])
    assert [len(c) for c in orbsieve.read_catalogue(EXAMPLE, chunksize=10030)] == [10030, 10030]
    with pytest.raises(ValueError, match="usecols: no column 'tisserand'"):
        orbsieve.read_catalogue(EXAMPLE, usecols=["a_au", "tisserand"])
    with pytest.raises(TypeError, match="usecols"):
        orbsieve.read_catalogue(EXAMPLE, usecols=[1])


# --- hostile catalogues, against the program ---------------------------------------------------

def lines_of(path, first, count):
    return path.read_bytes().splitlines(keepends=True)[first:first + count]


ASTEROIDS = lines_of(EXAMPLE, 0, 60)   # the heading and some records
COMET_LINES = lines_of(COMETS, 0, 40)


def changed(lines, k, column, text):
    line = lines[k]
    return lines[:k] + [line[:column] + text + line[column + len(text):]] + lines[k + 1:]


HOSTILE = {
    "letter in a number": b"".join(changed(ASTEROIDS, 50, 40, b"X")),
    "comet line amid asteroids": b"".join(ASTEROIDS[:50] + COMET_LINES[3:4] + ASTEROIDS[50:]),
    "asteroid line amid comets": b"".join(COMET_LINES[:20] + ASTEROIDS[50:51] + COMET_LINES[20:]),
    "letter in a comet": b"".join(changed(COMET_LINES, 10, 45, b"x")),
    "last line without its end": b"".join(ASTEROIDS)[:-1],
    "last comet line without its end": b"".join(COMET_LINES)[:-1],
    "last line cut short": b"".join(ASTEROIDS)[:-100],
    "crlf line ends": b"".join(l.rstrip(b"\n") + b"\r\n" for l in ASTEROIDS),
    "crlf comets": b"".join(l.rstrip(b"\n") + b"\r\n" for l in COMET_LINES),
    "empty": b"",
    "heading only": b"".join(ASTEROIDS[:30]),
    "heading only, last line unterminated and long": b"".join(ASTEROIDS[:30]) + b"x" * 300,
    "blank lines amid records": b"".join(ASTEROIDS[:50] + [b"\n", b"   \n"] + ASTEROIDS[50:]),
    "blank lines after comets": b"".join(COMET_LINES + [b"\n", b"\n"]),
    "a line of three megabytes": b"".join(ASTEROIDS[:50] + [ASTEROIDS[50].rstrip(b"\n") +
                                                            b"9" * 3_000_000 + b"\n"] + ASTEROIDS[51:]),
    "nul bytes and Latin-1": b"".join(changed(changed(ASTEROIDS, 45, 170, b"\xe9\xff\x00"), 46, 0,
                                              b"\x00")),
    "exponent beyond the double range": b"".join(changed(ASTEROIDS, 50, 91, b"  1.0E+999")),
    "comet whose values cannot be an orbit": b"".join(changed(COMET_LINES, 5, 41, b"-0.50000")),
    "xz": b"\xfd7zXZ\x00" + b"x" * 100,
    "lone carriage returns": b"".join(l.replace(b"\n", b"\r") for l in ASTEROIDS),
    "byte-order mark": b"\xef\xbb\xbf" + b"".join(ASTEROIDS),
    "byte-order mark before comets": b"\xef\xbb\xbf" + b"".join(COMET_LINES),
    "blank lines amid comets": b"".join(COMET_LINES[:20] + [b"\n", b"   \n"] + COMET_LINES[20:]),
    "comet with a blank e": b"".join(changed(COMET_LINES, 7, 41, b" " * 8)),
    "comet with an impossible date": b"".join(changed(COMET_LINES, 7, 19, b"13")),
    "comets with a blank H and G": b"".join(changed(COMET_LINES, 7, 91, b" " * 9)),
    "first comet line damaged": b"".join(changed(COMET_LINES, 0, 30, b" " * 9)),
    "Latin-1 comet that cannot be an orbit": b"".join(changed(changed(COMET_LINES, 5, 41, b"-0.50000"),
                                                             5, 6, b"\xe9")),
}


@pytest.mark.parametrize("case", sorted(HOSTILE))
@pytest.mark.parametrize("packed", [False, True])
def test_a_hostile_catalogue_reads_as_the_program_reads_it(case, packed, tmp_path):
    data = HOSTILE[case]
    path = tmp_path / "hostile.dat"
    path.write_bytes(gzip.compress(data) if packed and data[:1] != b"\xfd" else data)
    assert_same(*read_both(path))
    assert_same(*read_both(path, chunksize=7))


@pytest.mark.parametrize("fault, first", [
    (lambda z: z[:len(z) // 2], "read: compressed data truncated"),
    (lambda z: z[:-8] + bytes(8), "read: compressed data fail their CRC check"),
    (lambda z: z + b"junk", "read: trailing garbage after compressed data"),
    (lambda z: z[:20] + bytes(40) + z[60:], None),
])
def test_a_broken_gzip_stream_is_a_fault_as_the_programs(fault, first, tmp_path):
    path = tmp_path / "broken.gz"
    path.write_bytes(fault(gzip.compress(EXAMPLE.read_bytes())))
    ours, program = read_both(path)
    assert_same(ours, program)
    assert ours[0] == "fault"
    if first is not None:
        assert ours[1] == first


def test_random_damage_reads_as_the_program_reads_it(tmp_path):
    rng = random.Random(31)
    alphabet = b" 0123456789.+-EeDdX,\n\r\t\x00\xe9"
    sources = [ASTEROIDS, COMET_LINES]
    for k in range(60):
        lines = list(sources[k % 2])
        for _ in range(rng.randint(1, 4)):
            j = rng.randrange(len(lines))
            line = bytearray(lines[j])
            at = rng.randrange(len(line))
            line[at:at + rng.randint(1, 3)] = bytes(rng.choice(alphabet) for _ in range(rng.randint(0, 3)))
            lines[j] = bytes(line)
        path = tmp_path / f"damaged{k}.dat"
        path.write_bytes(b"".join(lines))
        assert_same(*read_both(path))


def test_a_fault_gives_its_line_number_and_the_rows_before_it(tmp_path):
    path = tmp_path / "bad.dat"
    path.write_bytes(HOSTILE["letter in a number"])
    with pytest.raises(orbsieve.CatalogueError) as raised:
        orbsieve.read_catalogue(path)
    error = raised.value
    designation = ASTEROIDS[50][:7].decode().strip()
    assert error.line_number == 51
    assert error.lines == ["fmt: read unexpected character",
                           f"line 51 of {path} ({designation})"]
    assert f"line 51 of {path}" in str(error)
    pd.testing.assert_frame_equal(error.rows, orbsieve.read_catalogue(EXAMPLE)[:len(error.rows)])
    assert len(error.rows) > 0
    with pytest.raises(orbsieve.CatalogueError) as raised:
        for _ in orbsieve.read_catalogue(path, chunksize=3):
            pass
    assert len(raised.value.rows) < 3 and raised.value.line_number == 51
    # Refusals are the command line's, as ValueError; a directory, a missing file.
    for bad, message in ((tmp_path, "is a directory"), (tmp_path / "none.dat", "No such file")):
        with pytest.raises(ValueError, match=message):
            orbsieve.read_catalogue(bad)


# --- a catalogue from a FIFO, Ctrl+C, and early ends ------------------------------------------

def test_a_fifo_is_read_and_ctrl_c_while_it_waits_raises_at_once(tmp_path):
    fifo = tmp_path / "cat.dat"
    os.mkfifo(fifo)
    writer = threading.Thread(target=lambda: fifo.write_bytes(SMALL.read_bytes()))
    writer.start()
    pd.testing.assert_frame_equal(orbsieve.read_catalogue(fifo), orbsieve.read_catalogue(SMALL))
    writer.join()
    # A writer that never writes: the reading waits for it, and Ctrl+C ends the wait.
    keeper = os.open(fifo, os.O_RDWR)
    try:
        for call in (lambda: orbsieve.read_catalogue(fifo),
                     lambda: orbsieve.select(fifo, planet=3)):
            sent = []
            timer = threading.Timer(0.3, lambda: (sent.append(time.monotonic()),
                                                  os.kill(os.getpid(), signal.SIGINT)))
            timer.start()
            with pytest.raises(KeyboardInterrupt):
                call()
            assert time.monotonic() - sent[0] < 0.2
    finally:
        os.close(keeper)
    assert len(orbsieve.read_catalogue(SMALL)) == 500


def test_ctrl_c_during_a_long_read_raises_at_once(tmp_path):
    big = tmp_path / "big.dat"
    body = b"".join(EXAMPLE.read_bytes().splitlines(keepends=True)[43:])
    big.write_bytes(EXAMPLE.read_bytes() + body * 12)
    for call in (lambda: orbsieve.read_catalogue(big),
                 lambda: orbsieve.select(big, planet=3, moid_model="exact")):
        sent = []
        timer = threading.Timer(0.3, lambda: (sent.append(time.monotonic()),
                                              os.kill(os.getpid(), signal.SIGINT)))
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            call()
        assert sent and time.monotonic() - sent[0] < 0.2


def test_leaving_an_iterator_early_takes_no_time():
    chunks = orbsieve.read_catalogue(EXAMPLE, chunksize=100)
    assert len(next(chunks)) == 100
    start = time.monotonic()
    chunks.close()
    assert time.monotonic() - start < 0.2


# --- CatalogueError in pools ---------------------------------------------------------------------

def test_catalogue_error_pickles_and_copies_with_its_lines_and_rows(tmp_path):
    bad = tmp_path / "bad.dat"
    bad.write_bytes(HOSTILE["letter in a number"])
    with pytest.raises(orbsieve.CatalogueError) as raised:
        orbsieve.read_catalogue(bad)
    error = raised.value
    for again in (pickle.loads(pickle.dumps(error)), copy.copy(error), copy.deepcopy(error)):
        assert type(again) is orbsieve.CatalogueError
        assert again.lines == error.lines and again.line_number == error.line_number
        assert str(again) == str(error)
        pd.testing.assert_frame_equal(again.rows, error.rows)
    # A pool over catalogues hands the fault back and goes on with the next tasks.
    context = multiprocessing.get_context("forkserver")
    with context.Pool(2) as pool:
        with pytest.raises(orbsieve.CatalogueError) as raised:
            pool.map(orbsieve.read_catalogue, [SMALL, bad, SMALL], chunksize=1)
        assert raised.value.lines == error.lines
        pd.testing.assert_frame_equal(raised.value.rows, error.rows)
        assert [len(f) for f in pool.map(orbsieve.read_catalogue, [SMALL, SMALL])] == [500, 500]


# --- the program ends with its parent -------------------------------------------------------------

PARENT = textwrap.dedent("""
    import os, signal, sys, threading, time
    import orbsieve
    fifo, how = sys.argv[1], sys.argv[2]
    def die():
        time.sleep(0.5)
        print(os.getpid(), flush=True)
        time.sleep(0.3)
        if how == "exit":
            os._exit(3)
        os.kill(os.getpid(), signal.SIGKILL)
    threading.Thread(target=die).start()
    orbsieve.select(fifo, planet=3)
""")


def orbsieve_processes_of(tmp_path):
    """Pids of live processes whose command line names a file in tmp_path."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            command = (entry / "cmdline").read_bytes()
        except OSError:
            continue
        if str(tmp_path).encode() in command and b"orbsieve" in command:
            found.append(int(entry.name))
    return found


@pytest.mark.parametrize("how", ["exit", "kill"])
def test_a_program_ends_with_its_parent_and_leaves_no_folder(how, tmp_path):
    fifo = tmp_path / "never.dat"
    os.mkfifo(fifo)
    keeper = os.open(fifo, os.O_RDWR)  # a writer that never writes: the program waits
    temp = tmp_path / "tmp"
    temp.mkdir()
    try:
        parent = subprocess.run([sys.executable, "-c", PARENT, str(fifo), how],
                                env=dict(os.environ, TMPDIR=str(temp)), capture_output=True,
                                timeout=60)
        assert parent.returncode in (3, -signal.SIGKILL)
        deadline = time.monotonic() + 5
        while (orbsieve_processes_of(tmp_path) or list(temp.iterdir())) and \
                time.monotonic() < deadline:
            time.sleep(0.05)
        assert orbsieve_processes_of(tmp_path) == []
        assert list(temp.iterdir()) == []
    finally:
        os.close(keeper)
