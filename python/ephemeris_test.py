"""Tests of the module's ephemerides: select(at=..., site=..., V=...) against the program's
table, and ephemeris() over tables, arrays and several times against the same table.

Run by ctest (python_ephemeris_test) with PYTHONPATH naming the built package, ORBSIEVE_BINARY
the program and ORBSIEVE_SOURCE_DIR the sources.
"""

import csv
import datetime
import math
import os
import pathlib
import subprocess

import numpy as np
import pandas as pd
import pytest

import orbsieve

SOURCE = pathlib.Path(os.environ["ORBSIEVE_SOURCE_DIR"])
PROGRAM = os.environ["ORBSIEVE_BINARY"]
SMALL = SOURCE / "tests" / "golden" / "planet3_pha" / "nea.txt"  # 500 NEAs
COMETS = SOURCE / "tests" / "data" / "comets" / "CometEls.txt"
SKY = ["ra_deg", "dec_deg", "delta_au", "r_au", "phase_deg", "elong_deg", "v_mag",
       "rate_arcsec_min", "pa_deg"]
XYZ = ["x_au", "y_au", "z_au"]
SITE = ["alt_deg", "az_deg", "airmass"]


def cli_table(tmp_path, *arguments):
    """The program's --csv table for `arguments`, run in tmp_path: (heading, rows as text)."""
    subprocess.run([PROGRAM, "--csv", "-q", "-o", "cli", *arguments], cwd=tmp_path, check=True,
                   stdout=subprocess.DEVNULL)
    with open(tmp_path / "cli.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def column(heading, rows, name):
    k = heading.index(name)
    return np.array([float(r[k]) if r[k] else math.nan for r in rows])


def same_bits(a, b):
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.int64), b.view(np.int64))


@pytest.mark.parametrize("catalogue, options, keywords", [
    (SMALL, ["--at", "2019-07-02T10:00", "--site", "568", "--V", ":20", "--alt", "20:"],
     dict(at="2019-07-02T10:00", site="568", V=(None, 20), alt=(20, None))),
    (SMALL, ["--at", "JD2458666.5", "--ephemeris-model", "twobody", "--elong", "90:",
             "--delta", ":0.5", "--rate", "0.5:", "--dec", "-30:60"],
     dict(at=2458666.5, ephemeris_model="twobody", elong=(90, None), delta=(None, 0.5),
          rate=(0.5, None), dec=(-30, 60))),
    # Two-body motion: 16 comets without an epoch would be integrated from their perihelia,
    # decades back.
    (COMETS, ["--at", "2021-11-01T20:00:00.000000", "--site", "-70.5,-30.25,2700.0",
              "--alt", "30:", "--ephemeris-model", "twobody"],
     dict(at=datetime.datetime(2021, 11, 1, 20, 0), site=(-70.5, -30.25, 2700), alt=(30, None),
          ephemeris_model="twobody")),
])
def test_select_with_a_time_is_the_command_lines_table(catalogue, options, keywords, tmp_path):
    heading, rows = cli_table(tmp_path, *options, str(catalogue))
    frame = orbsieve.select(catalogue, **keywords)
    assert list(frame.columns) == heading
    assert 5 < len(rows) < 400
    assert list(frame["designation"]) == [r[0] for r in rows]
    for name in SKY + XYZ + (SITE if "site" in keywords else []):
        assert same_bits(frame[name].to_numpy(), column(heading, rows, name)), name


def test_ephemeris_of_a_table_is_the_command_lines(tmp_path):
    """ephemeris() over select()'s own table gives the table's ephemeris columns: the same
    conics, the same times and site, to a few units of the last place (an asteroid's perihelion
    time is made from M here)."""
    for catalogue, at, models in ((SMALL, "2019-07-02T10:00", ("twobody", "nbody")),
                                  (COMETS, "2021-11-01T20:00", ("twobody",))):
        for model in models:
            table = orbsieve.select(catalogue, at=at, site="I41", ephemeris_model=model)
            frame = orbsieve.ephemeris(table, at, site="I41", model=model)
            assert list(frame.columns) == ["designation", "jd_utc", *SKY, *SITE, *XYZ]
            assert list(frame["designation"]) == list(table["designation"])
            for name in ("ra_deg", "dec_deg", "alt_deg", "az_deg"):
                difference = np.abs(frame[name] - table[name])
                difference = np.minimum(difference, 360 - difference)  # RA, azimuth wrap
                assert np.nanmax(difference) < 1e-8, (catalogue.name, model, name)
            for name in ("delta_au", "r_au", "v_mag", *XYZ):
                np.testing.assert_allclose(frame[name], table[name], rtol=1e-10, atol=1e-10,
                                           err_msg=f"{catalogue.name} {model} {name}")
            assert frame["v_mag"].isna().sum() == table["v_mag"].isna().sum()


def test_ephemeris_over_several_times_is_each_time_alone():
    """An ephemeris table of one object at several times: row by row what each time gives on
    its own, times as texts, datetimes, numpy datetimes and Julian Dates."""
    catalogue = orbsieve.read_catalogue(SMALL)
    one = catalogue.iloc[:1]
    times = ["2019-07-02T00:00", datetime.datetime(2019, 7, 12, 6, tzinfo=datetime.timezone(
        datetime.timedelta(hours=6))), np.datetime64("2019-07-22T00:00"), 2458686.5]
    table = orbsieve.ephemeris(one, times, model="twobody")
    np.testing.assert_allclose(table["jd_utc"], [2458666.5, 2458676.5, 2458686.5, 2458686.5],
                               rtol=0, atol=1e-8)
    assert (table["designation"] == one["designation"].iloc[0]).all()
    for k, time in enumerate(times):
        alone = orbsieve.ephemeris(one, time, model="twobody")
        for name in SKY + XYZ:
            assert same_bits(table[name].iloc[k], alone[name].iloc[0]), (k, name)
    # The object moves: the ten-day steps give distinct places; the last two times are one.
    assert table["ra_deg"].iloc[:3].nunique() == 3
    assert same_bits(table["ra_deg"].iloc[2], table["ra_deg"].iloc[3])


def test_ephemeris_takes_arrays_and_knows_comets_by_their_perihelion_time():
    # Halley as the comet file gives it, and the same conic as an asteroid (no perihelion time:
    # M and a instead): one place, two magnitude laws.
    comets = orbsieve.read_catalogue(COMETS)
    halley = comets[comets["designation"] == "0001P"].iloc[0]
    n_deg = math.degrees(0.01720209895 / halley["a_au"] ** 1.5)
    arrays = {
        "e": [halley["e"]] * 2, "i_deg": [halley["i_deg"]] * 2,
        "node_deg": [halley["node_deg"]] * 2, "argper_deg": [halley["argper_deg"]] * 2,
        "q_au": [halley["q_au"]] * 2, "a_au": [halley["a_au"]] * 2,
        "epoch_jd": [halley["epoch_jd"]] * 2,
        "perihelion_jd": [halley["perihelion_jd"], math.nan],
        "M_deg": [math.nan, (halley["epoch_jd"] - halley["perihelion_jd"]) * n_deg % 360],
        "H": [halley["H"]] * 2, "G": [halley["G"]] * 2,
    }
    frame = orbsieve.ephemeris(arrays, "2021-11-01T20:00", model="twobody")
    assert "designation" not in frame.columns
    assert abs(frame["ra_deg"][0] - frame["ra_deg"][1]) < 1e-6
    r, delta = frame["r_au"][0], frame["delta_au"][0]
    assert frame["v_mag"][0] == pytest.approx(
        halley["H"] + 5 * math.log10(delta) + 2.5 * halley["G"] * math.log10(r), abs=1e-9)
    assert frame["v_mag"][1] != pytest.approx(frame["v_mag"][0], abs=0.1)


def test_ephemeris_refuses_what_the_command_line_refuses():
    catalogue = orbsieve.read_catalogue(SMALL).iloc[:3]
    cases = [
        (dict(at="tonight"), ValueError, r"at='tonight': give the time as"),
        (dict(at="1850-01-01"), ValueError, "1900 to 2100"),
        (dict(at="now", site="250"), ValueError, r"site='250': Hubble Space Telescope"),
        (dict(at="now", site=(0, 95, 0)), ValueError, "latitude"),
        (dict(at="now", model="kepler"), ValueError, r"model='kepler': give nbody or twobody"),
        (dict(at=object()), TypeError, "at: give a time"),
        (dict(at="now", site=5), TypeError, "site: give"),
    ]
    for keywords, error, message in cases:
        with pytest.raises(error, match=message):
            orbsieve.ephemeris(catalogue, **keywords)
    with pytest.raises(ValueError, match="a column i_deg is needed"):
        orbsieve.ephemeris({"e": [0.1]}, "now")
    with pytest.raises(ValueError, match="V= needs at="):
        orbsieve.select(SMALL, V=(None, 20))
    with pytest.raises(ValueError, match="alt= needs site="):
        orbsieve.select(SMALL, at="now", alt=(30, None))
