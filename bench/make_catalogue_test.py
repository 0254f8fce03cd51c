#!/usr/bin/env python3
"""Checks bench/make_catalogue.py: 202-column lines that parse back, sections in order,
the same bytes for the same seed, and 62-line parameter files.

    python3 bench/make_catalogue_test.py
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "make_catalogue.py")
K_DEG = 0.9856076686
PACKED = re.compile(r"^([0-9]{5}|[A-Za-z][0-9]{4}|~[0-9A-Za-z]{4})  $|"
                    r"^[IJK][0-9]{2}[A-HJ-Y][0-9A-Za-z][0-9][A-HJ-Z]$|^(PL|T[123])S[0-9]{4}$")


def generate(directory, *args):
    subprocess.check_call([sys.executable, GENERATOR, "-q"] + list(args), cwd=directory)


class MakeCatalogueTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        generate(cls.dir, "-n", "5000", "--seed", "7", "-o", "a.dat")
        with open(os.path.join(cls.dir, "a.dat"), "rb") as f:
            cls.data = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_lines_parse_back(self):
        lines = self.data.decode("ascii").split("\n")
        self.assertEqual(lines[-1], "")
        first = next(k for k, l in enumerate(lines) if l[10:11] == "." and l[16:17] == ".")
        self.assertTrue(20 <= first <= 60)
        self.assertTrue(lines[first - 1].startswith("-" * 100))
        sections = [[]]
        for line in lines[first:-1]:
            if not line:
                sections.append([])
                continue
            self.assertEqual(len(line), 202, line)
            sections[-1].append(line)
            self.assertRegex(line[0:7], PACKED)
            h, g = float(line[8:13]), float(line[14:19])
            self.assertTrue(-2.0 < h < 35.0 and -1.0 < g < 1.0, line)
            self.assertRegex(line[20:25], r"^[IJK][0-9]{2}[1-9A-C][1-9A-V]$")
            for lo, hi in ((26, 35), (37, 46), (48, 57)):
                self.assertTrue(0.0 <= float(line[lo:hi]) < 360.0, line)
            inc, e = float(line[59:68]), float(line[70:79])
            motion, a = float(line[80:91]), float(line[92:103])
            self.assertTrue(0.0 <= inc <= 180.0 and 0.0 <= e < 1.0 and 0.5 < a < 1000.0, line)
            self.assertAlmostEqual(motion, K_DEG / a ** 1.5, delta=1e-8 + 1e-7 * motion)
            self.assertIn(line[105], "0123456789E")
            int(line[117:122]), int(line[123:126]), int(line[161:165], 16)
            self.assertRegex(line[127:136], r"^([0-9]{4}-[0-9]{4}| {0,3}[0-9]+ days)$")
            float(line[137:141])
            self.assertRegex(line[194:202], r"^(19|20)[0-9]{2}(0[1-9]|1[0-2])[0-2][0-9]$")
            self.assertEqual(line[7] + line[13] + line[19] + line[25] + line[104], "     ")
        self.assertEqual([len(s) for s in sections], [2700, 1600, 700])
        numbers = [l[0:7] for l in sections[0]]
        self.assertEqual(numbers[:3], ["00001  ", "00002  ", "00003  "])
        for later in sections[1:]:
            designations = [l[0:7] for l in later]
            self.assertEqual(designations, sorted(set(designations)))
        self.assertTrue(all(int(l[161:165], 16) & 0x2000 for l in sections[2]))

    def test_seeded(self):
        generate(self.dir, "-n", "5000", "--seed", "7", "-o", "b.dat")
        generate(self.dir, "-n", "5000", "--seed", "8", "-o", "c.dat")
        with open(os.path.join(self.dir, "b.dat"), "rb") as f:
            self.assertEqual(f.read(), self.data)
        with open(os.path.join(self.dir, "c.dat"), "rb") as f:
            self.assertNotEqual(f.read(), self.data)

    def test_parameter_files(self):
        planets = {"none": "0", "pha": "3", "jupiter": "5", "wide": "3"}
        bases = {"none": "out_none", "pha": "out_pha_", "jupiter": "out_jup_", "wide": "out_wide"}
        for scenario in planets:
            generate(self.dir, "--scenario", scenario, "--ent", scenario + ".ent", "--ent-only",
                     "-o", "mpcorb.dat")
            with open(os.path.join(self.dir, scenario + ".ent")) as f:
                lines = f.read().split("\n")
            self.assertEqual(len(lines), 63)
            self.assertEqual(lines[62], "")
            values = lines[1:62:2]
            self.assertEqual(values[:2], ["mpcorb.dat", bases[scenario]])
            self.assertEqual(values[26], planets[scenario])
            self.assertTrue(all(l and l[0] not in "'\"" for l in lines[0:62:2]))
            for v in values[2:]:
                float(v)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "mpcorb.dat")))


if __name__ == "__main__":
    unittest.main()
