#!/usr/bin/python3
"""Tests of tools/plot_selection.py.

The script is run as a program in a temporary directory on the CSV fixtures of tests/data/plot
(twelve real near-Earth objects, with planet 3 and with no planet) and on the bundled catalogue,
from the source tree, as a checkout without a build runs it; its two readers (in
python/orbsieve/plotting.py, which the script loads by its path) are also called directly on
small hand-cut inputs. orbsieve.plot, the same drawing from Python, is tested in plot_test.py.

The bundled example's selection is made by the program named in the environment variable
ORBSIEVE_BINARY (ctest sets it), with --csv, and drawn too.

Exits with status 77, a failure for ctest, when numpy or matplotlib is missing.
"""

import csv
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

try:
    import matplotlib  # noqa: F401  (only its presence is checked)
    import numpy as np
except ImportError as missing:
    print(f"skipped: {missing}; install python3-numpy and python3-matplotlib")
    sys.exit(77)

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(SOURCE, "tools", "plot_selection.py")
DATA = os.path.join(SOURCE, "tests", "data", "plot")
CATALOGUE = os.path.join(SOURCE, "examples", "nea2019.dat")
CATALOGUE_RECORDS = 20060  # records after the line of dashes in the bundled catalogue

sys.path.insert(0, os.path.dirname(SCRIPT))
import plot_selection  # noqa: E402

plotting = plot_selection.load()  # python/orbsieve/plotting.py, on its own

WITH_PLANET = "neo_earth.csv"
NO_PLANET = "neo_no_planet.csv"


def png_size(path):
    """Width and height from a PNG file's header; fails on anything that is not a PNG."""
    with open(path, "rb") as fh:
        head = fh.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def catalogue_lines():
    with open(CATALOGUE, "rb") as fh:
        return fh.read().splitlines(keepends=True)


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="plot_selection_test.")
        self.addCleanup(shutil.rmtree, self.dir)
        for name in (WITH_PLANET, NO_PLANET):
            shutil.copy(os.path.join(DATA, name), self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb" if isinstance(data, bytes) else "w") as fh:
            fh.write(data)
        return self.path(name)

    def run_script(self, *args):
        return subprocess.run([sys.executable, SCRIPT, *args], cwd=self.dir, capture_output=True,
                              text=True, timeout=120)

    def assert_drawn(self, result, picture):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "", "a good run prints no warnings")
        self.assertTrue(os.path.getsize(picture) > 0)


class PictureTest(TempDirTest):
    def test_png_of_the_asked_size(self):
        cases = [  # CSV, extra arguments, picture written, its size, planet in the summary
            # The page preset, 7 x 3.7 inches at 200 dots an inch.
            (WITH_PLANET, [], "neo_earth.png", (1400, 740), "planet Earth"),
            (WITH_PLANET, ["--size", "column", "-o", "c.png"], "c.png", (700, 1120),
             "planet Earth"),
            (WITH_PLANET, ["--size", "5x3in", "--dpi", "100", "-o", "in.png"], "in.png",
             (500, 300), "planet Earth"),
            # Sizes in pixels, with and without their unit.
            (WITH_PLANET, ["--size", "901x433", "-o", "sub/x.PNG"], "sub/x.PNG", (901, 433),
             "planet Earth"),
            (NO_PLANET, ["--size", "640x480px"], "neo_no_planet.png", (640, 480), "no planet"),
        ]
        os.mkdir(self.path("sub"))
        for csv_name, args, picture, size, planet in cases:
            with self.subTest(csv=csv_name, args=args):
                result = self.run_script(csv_name, *args)
                self.assert_drawn(result, self.path(picture))
                self.assertEqual(png_size(self.path(picture)), size)
                self.assertIn("12 object(s)", result.stdout)
                self.assertIn(planet, result.stdout)

    def test_svg_shows_count_planet_curves_and_colour_scale(self):
        cases = [  # CSV, texts the picture must hold, texts it must not
            (WITH_PLANET, ["12 objects selected, planet Earth", "perihelion at Earth",
                           "aphelion at Earth", "exact MOID with Earth (au)"],
             ["absolute magnitude H"]),
            (NO_PLANET, ["12 objects selected, no planet chosen", "absolute magnitude H"],
             ["perihelion at", "MOID"]),
        ]
        for csv_name, present, absent in cases:
            with self.subTest(csv=csv_name):
                result = self.run_script(csv_name, "-o", "x.svg")
                self.assert_drawn(result, self.path("x.svg"))
                with open(self.path("x.svg"), encoding="utf-8") as fh:
                    svg = fh.read()
                for text in present:
                    self.assertIn(text, svg)
                for text in absent:
                    self.assertNotIn(text, svg)

    def test_comets_are_drawn_in_the_q_e_and_q_i_planes(self):
        shutil.copy(os.path.join(DATA, "comets_jupiter.csv"), self.dir)
        comets = os.path.join(SOURCE, "tests", "data", "comets", "CometEls.txt")
        result = self.run_script("comets_jupiter.csv", "-o", "c.svg", "--catalogue", comets)
        self.assert_drawn(result, self.path("c.svg"))
        self.assertIn("5 object(s), planet Jupiter, catalogue of 923 orbits", result.stdout)
        with open(self.path("c.svg"), encoding="utf-8") as fh:
            svg = fh.read()
        for text in ("perihelion distance q (au)", "e = 1: parabola", "perihelion at Jupiter",
                     "aphelion at Jupiter", "no MOID"):
            self.assertIn(text, svg)
        self.assertNotIn("semimajor axis", svg)

    def test_title_colour_column_and_marks_from_the_command_line(self):
        result = self.run_script(WITH_PLANET, "-o", "m.svg", "--no-title", "--color-by", "H",
                                 "--mark", "Phaethon", "--mark", "2019 AB", "--size", "column")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "plot_selection: no object named '2019 AB' to mark\n")
        with open(self.path("m.svg"), encoding="utf-8") as fh:
            svg = fh.read()
        self.assertIn("absolute magnitude H", svg)
        self.assertIn("marked object", svg)
        self.assertEqual(svg.count("(3200) Phaethon"), 2)  # named in both panels, alone
        self.assertNotIn("(433) Eros", svg)
        self.assertNotIn("objects selected", svg)
        result = self.run_script(WITH_PLANET, "-o", "t.svg", "--title", "Twelve NEOs",
                                 "--color-by", "tisserand", "--color-scale", "log")
        self.assert_drawn(result, self.path("t.svg"))
        with open(self.path("t.svg"), encoding="utf-8") as fh:
            svg = fh.read()
        self.assertIn("Twelve NEOs", svg)
        self.assertIn("Tisserand parameter with Earth", svg)

    def test_pdf(self):
        result = self.run_script(WITH_PLANET, "-o", "x.pdf")
        self.assert_drawn(result, self.path("x.pdf"))
        with open(self.path("x.pdf"), "rb") as fh:
            self.assertEqual(fh.read(5), b"%PDF-")

    def test_empty_selection_is_drawn_and_says_so(self):
        with open(self.path(WITH_PLANET)) as fh:
            self.write("none.csv", fh.readline())
        for out in ("none.png", "none.svg"):
            with self.subTest(out=out):
                result = self.run_script("none.csv", "-o", out, "--size", "800x400")
                self.assert_drawn(result, self.path(out))
                self.assertIn("0 object(s)", result.stdout)
        self.assertEqual(png_size(self.path("none.png")), (800, 400))
        with open(self.path("none.svg"), encoding="utf-8") as fh:
            self.assertIn("no objects selected", fh.read())

    def test_catalogue_plain_or_gzip_by_its_first_bytes(self):
        # The names lie on purpose: the content decides how the file is read.
        shutil.copy(CATALOGUE, self.path("plain.gz"))
        with open(CATALOGUE, "rb") as src, gzip.open(self.path("packed.dat"), "wb") as dst:
            shutil.copyfileobj(src, dst)
        pictures = {}
        for catalogue in ("plain.gz", "packed.dat"):
            with self.subTest(catalogue=catalogue):
                out = catalogue + ".png"
                result = self.run_script(WITH_PLANET, "--catalogue", catalogue, "-o", out,
                                         "--size", "700x300")
                self.assert_drawn(result, self.path(out))
                self.assertEqual(png_size(self.path(out)), (700, 300))
                self.assertIn(f"catalogue of {CATALOGUE_RECORDS} orbits", result.stdout)
                with open(self.path(out), "rb") as fh:
                    pictures[catalogue] = fh.read()
        self.assertEqual(pictures["plain.gz"], pictures["packed.dat"])
        self.run_script(WITH_PLANET, "-o", "bare.png", "--size", "700x300")
        with open(self.path("bare.png"), "rb") as fh:
            self.assertNotEqual(fh.read(), pictures["plain.gz"], "the density is drawn")


    def test_catalogue_from_a_pipe_loses_nothing(self):
        # /dev/fd/N of a pipe, as a shell's <(...) gives it: the first bytes cannot be read twice.
        with open(CATALOGUE, "rb") as fh:
            plain = fh.read()
        for kind, data in (("plain", plain), ("gzip", gzip.compress(plain))):
            with self.subTest(kind=kind):
                read_end, write_end = os.pipe()
                out = kind + ".png"
                script = subprocess.Popen(
                    [sys.executable, SCRIPT, WITH_PLANET, "--catalogue", f"/dev/fd/{read_end}",
                     "-o", out, "--size", "700x300"],
                    cwd=self.dir, pass_fds=(read_end,), stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, text=True)
                os.close(read_end)
                feeder = threading.Thread(target=self.feed, args=(write_end, data))
                feeder.start()
                stdout, stderr = script.communicate(timeout=120)
                feeder.join()
                self.assertEqual(script.returncode, 0, stderr)
                self.assertIn(f"catalogue of {CATALOGUE_RECORDS} orbits", stdout)

    @staticmethod
    def feed(fd, data):
        with open(fd, "wb") as pipe:
            try:
                pipe.write(data)
            except BrokenPipeError:
                pass


class BundledExampleTest(TempDirTest):
    def test_the_examples_selection_is_drawn(self):
        binary = os.environ.get("ORBSIEVE_BINARY")
        self.assertTrue(binary and os.path.exists(binary), "ORBSIEVE_BINARY names no program")
        examples = os.path.join(SOURCE, "examples")
        for name in ("nea2019.dat", "orbsieve.ent"):
            shutil.copy(os.path.join(examples, name), self.dir)
        made = subprocess.run([binary, "--params", "orbsieve.ent", "--csv", "-q"], cwd=self.dir,
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(made.returncode, 0, made.stderr)
        result = self.run_script("pha_2019.csv", "--size", "1200x500", "--catalogue",
                                 "nea2019.dat")
        self.assert_drawn(result, self.path("pha_2019.png"))
        self.assertEqual(png_size(self.path("pha_2019.png")), (1200, 500))
        self.assertIn("1972 object(s), planet Earth", result.stdout)


class ClassColourTest(TempDirTest):
    def test_points_coloured_by_class_with_counts(self):
        binary = os.environ.get("ORBSIEVE_BINARY")
        self.assertTrue(binary and os.path.exists(binary), "ORBSIEVE_BINARY names no program")
        shutil.copy(CATALOGUE, self.dir)
        made = subprocess.run([binary, "--class", "IEO,ATE,AMO", "--flag", "pha", "--csv", "-q",
                               "-o", "sel", "nea2019.dat"], cwd=self.dir, capture_output=True,
                              text=True, timeout=300)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(self.path("sel.csv"), newline="") as fh:
            counts = {}
            for row in csv.DictReader(fh):
                counts[row["orbit_class"]] = counts.get(row["orbit_class"], 0) + 1
        self.assertEqual(sorted(counts), ["AMO", "ATE", "IEO"])
        result = self.run_script("sel.csv", "--color-by", "class", "-o", "sel.svg")
        self.assert_drawn(result, self.path("sel.svg"))
        with open(self.path("sel.svg"), encoding="utf-8") as fh:
            svg = fh.read()
        for cls, count in counts.items():
            self.assertIn(f"{cls} ({count:,})", svg)
        self.assertNotIn("exact MOID", svg)  # no colour scale

    def test_a_table_without_classes_is_refused(self):
        result = self.run_script(WITH_PLANET, "--color-by", "class")
        self.assertEqual(result.returncode, 2)
        self.assertIn("missing column(s) orbit_class", result.stderr)
        self.assertFalse(os.path.exists(self.path("neo_earth.png")))


class BadInputTest(TempDirTest):
    def test_each_bad_input_gives_one_line_and_status_2(self):
        with open(self.path(WITH_PLANET)) as fh:
            header, first = fh.readline(), fh.readline()
        self.write("columns.csv", "designation,a_au,e\n00433,1.458,0.22\n")
        self.write("zero.csv", "")
        self.write("word.csv", header + first.replace("1.4581823", "far"))
        self.write("short.csv", header + first.rsplit(",", 2)[0] + "\n")
        self.write("planet9.csv", header + first.rstrip("\n")[:-1] + "9\n")
        self.write("junk.gz", b"\x1f\x8b\x08\x00this is no gzip stream")
        with open(CATALOGUE, "rb") as fh:  # a gzip stream cut short
            self.write("cut.gz", gzip.compress(fh.read())[:100000])
        self.write("headings.dat", b"".join(catalogue_lines()[:43]))
        cases = [  # arguments, what the message must name
            (["absent.csv"], "cannot read absent.csv"),
            (["zero.csv"], "zero.csv: empty file"),
            (["columns.csv"], "missing column(s) i_deg, H, moid_exact_au, planet"),
            (["word.csv"], "word.csv line 2, a_au: 'far' is not a number"),
            (["short.csv"], "short.csv line 2: 20 fields, the header has 22"),
            (["planet9.csv"], "'9' is not a planet number"),
            ([WITH_PLANET, "--catalogue", "absent.dat"], "cannot read catalogue absent.dat"),
            ([WITH_PLANET, "--catalogue", "junk.gz"], "cannot read catalogue junk.gz"),
            ([WITH_PLANET, "--catalogue", "cut.gz"], "cannot read catalogue cut.gz"),
            ([WITH_PLANET, "--catalogue", "headings.dat"], "headings.dat: no orbit lines"),
            ([WITH_PLANET, "-o", "x.jpg"], "must end in .png, .svg or .pdf"),
            ([WITH_PLANET, "--size", "wide"], "is not page, column or WIDTHxHEIGHT"),
            ([WITH_PLANET, "--size", "2000x100"], "the height must be"),
            ([WITH_PLANET, "--size", "100x60"], "say in inches or px"),
            ([WITH_PLANET, "--size", "1x1in"], "the width must be 2 to 40 inches"),
            ([WITH_PLANET, "--dpi", "5"], "give 20 to 2400 dots an inch"),
            ([WITH_PLANET, "--color-by", "colour"], "no column 'colour' to colour by"),
            ([WITH_PLANET, "--cmap", "nosuchmap"], "no colormap 'nosuchmap'"),
            ([WITH_PLANET, "--color-range", "0.05:0.01"], "LOW must be below HIGH"),
            ([WITH_PLANET, "--color-scale", "log", "--color-range", "0:1"],
             "a log colour scale needs a range above 0"),
            ([WITH_PLANET, "-o", "no/such/dir/x.png"], "cannot write no/such/dir/x.png"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                before = set(os.listdir(self.dir))
                result = self.run_script(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertTrue(result.stderr.startswith("plot_selection: "), result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(set(os.listdir(self.dir)), before, "no picture is left")


class SelectionReaderTest(TempDirTest):
    def test_columns_found_by_name_and_quoted_fields(self):
        # The same objects with the columns in another order, an extra column in the middle,
        # and names that need quoting: the values read must not change.
        with open(self.path(WITH_PLANET), newline="") as fh:
            rows = list(csv.reader(fh))
        order = list(reversed(range(len(rows[0]))))
        names = ["Eros, the \"lover\"", " outer blanks ", "two\nlines"]
        with open(self.path("shuffled.csv"), "w", newline="") as fh:
            out = csv.writer(fh, lineterminator="\n")
            for k, row in enumerate(rows):
                row = [row[j] for j in order]
                if k > 0:
                    row[order.index(1)] = names[(k - 1) % len(names)]
                row.insert(5, "moid_epoch_au" if k == 0 else "0.5")
                out.writerow(row)
        original = plotting.read_selection(self.path(WITH_PLANET))
        shuffled = plotting.read_selection(self.path("shuffled.csv"))
        self.assertEqual(original.a[0], 1.4581823)  # (433) Eros, first row of the fixture
        self.assertEqual(original.moid[9], 0.0001616373802831844)  # (99942) Apophis
        for field in ("a", "e", "i", "h", "moid"):
            np.testing.assert_array_equal(getattr(shuffled, field), getattr(original, field))
        self.assertEqual((original.planet, shuffled.planet), (3, 3))
        self.assertEqual(shuffled.names[:3], [n.strip() for n in names])

    def test_empty_planet_columns_mean_no_planet(self):
        selection = plotting.read_selection(self.path(NO_PLANET))
        self.assertIsNone(selection.planet)
        self.assertEqual(len(selection), 12)
        self.assertTrue(np.isnan(selection.moid).all())
        self.assertEqual(selection.h[0], 11.16)


class CatalogueReaderTest(TempDirTest):
    RECORDS = catalogue_lines()[43:46]  # (433), (719), (887)
    A = [1.4581823, 2.6388236, 2.4759852]
    E = [0.2227385, 0.5463278, 0.5694193]
    I = [10.82858, 11.56493, 9.38774]

    def read(self, data, chunk=None):
        path = self.write("cat.dat", data)
        if chunk:
            saved = plotting.CATALOGUE_CHUNK
            plotting.CATALOGUE_CHUNK = chunk
            self.addCleanup(setattr, plotting, "CATALOGUE_CHUNK", saved)
        return [list(v) for v in plotting.read_catalogue(path)]

    def test_heading_and_lines_passed_over(self):
        r0, r1, r2 = self.RECORDS
        dashes = b"-" * 202 + b"\n"
        long_line = b"x" * 5000 + b"\n"
        cases = [  # what the case shows, catalogue, records expected (indices into RECORDS)
            ("heading ended by dashes", b"HEAD\n\n" + dashes + r0 + r1 + r2, [0, 1, 2]),
            ("no dashes: from the start", r0 + r1 + r2, [0, 1, 2]),
            ("a record-like heading line", r2 + b"text\n" + dashes + r0 + r1, [0, 1]),
            ("dashes with blanks and CR", b"H\r\n" + b"-----  \r\n" + r0, [0]),
            ("blank, junk and short lines", r0 + b"\n" + r1[:80] + b"\n"
             + r1.replace(b"0.5463278", b"0.54x3278") + b"junk\n" + r2, [0, 2]),
            ("CRLF line ends", (r0 + r1 + r2).replace(b"\n", b"\r\n"), [0, 1, 2]),
            ("last line without a line end", r0 + r1 + r2.rstrip(b"\n"), [0, 1, 2]),
            ("fields filled only as far as the line goes", r0[:103] + b"\n" + r1, [0, 1]),
        ]
        for what, data, expected in cases:
            for chunk in (None, 300, 457):  # lines straddle the pieces the file is read in
                with self.subTest(what, chunk=chunk):
                    got = self.read(data, chunk)
                    want = [[v[k] for k in expected] for v in (self.A, self.E, self.I)]
                    self.assertEqual(got, want)
        with self.subTest("a line longer than the buffer"):
            self.assertEqual(self.read(r0 + long_line + r1, 1000), [self.A[:2], self.E[:2],
                                                                    self.I[:2]])

    def test_pieces_do_not_change_the_result(self):
        whole = b"".join(catalogue_lines()[:3043])  # heading and 3000 records
        base = self.read(whole)
        self.assertEqual(len(base[0]), 3000)
        self.assertEqual([v[0] for v in base], [self.A[0], self.E[0], self.I[0]])
        self.assertEqual(self.read(whole, 4099), base)


if __name__ == "__main__":
    unittest.main()
