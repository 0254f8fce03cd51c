"""Tests of orbsieve.plot, the pictures' Python side (python/orbsieve/plotting.py).

The module is loaded by its path, on its own, as tools/plot_selection.py loads it, and drawn on
the CSV fixtures of tests/data/plot (twelve real near-Earth objects, five comets of which one
hyperbolic and one parabolic) read into DataFrames, and on tables made here. The figures are
laid out and measured: the legend's window extent against the figure's, the panels' and the
points', the sizes of the figure and of its text, the colours of the scale.

When ctest names the built package (ORBSIEVE_PACKAGE_DIR), orbsieve.plot is also called on a
selection made by orbsieve.select, as a notebook would.
"""

import importlib.util
import os
import struct
import subprocess
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

import matplotlib
from matplotlib.text import Text

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(SOURCE, "tests", "data", "plot")
CATALOGUE = os.path.join(SOURCE, "examples", "nea2019.dat")
MODULE = os.path.join(SOURCE, "python", "orbsieve", "plotting.py")

_spec = importlib.util.spec_from_file_location("plotting_under_test", MODULE)
plotting = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(plotting)

TEXT_COLUMNS = {"designation": str, "name": str, "orbit_type": str, "orbit_class": str}


def fixture(name):
    """A fixture CSV as a DataFrame, designations kept as text (00433 is not 433)."""
    return pd.read_csv(os.path.join(DATA, name), dtype=TEXT_COLUMNS, keep_default_na=False,
                       na_values={"moid_exact_au": [""], "moid_au": [""], "a_au": [""],
                                  "planet": [""], "moid_epoch_au": [""]})


NEOS = fixture("neo_earth.csv")
COMETS = fixture("comets_jupiter.csv")


def pha_like(count=400, seed=7):
    """A made-up selection whose MOIDs spread over 0 to 0.05 au, as the hazardous asteroids'
    do, with a few far smaller ones."""
    rng = np.random.default_rng(seed)
    moid = rng.uniform(0, 0.05, count)
    moid[:8] = 10.0 ** rng.uniform(-6, -3, 8)
    return pd.DataFrame({"designation": [f"X{k:05d}" for k in range(count)],
                         "name": [f"object {k}" for k in range(count)],
                         "a_au": rng.uniform(0.7, 3.5, count), "e": rng.uniform(0.05, 0.95, count),
                         "i_deg": rng.uniform(0, 60, count), "H": rng.uniform(14, 22, count),
                         "moid_exact_au": moid, "planet": pd.array([3] * count, dtype="Int64"),
                         "orbit_class": rng.choice(["ATE", "APO", "AMO"], count)})


def laid_out(fig):
    fig.canvas.draw()
    return fig.canvas.get_renderer()


def panels(fig):
    """The two panels (the axes that hold points), a-e first."""
    found = [ax for ax in fig.axes if ax.collections and ax.axison and ax.get_ylabel()]
    assert [ax.get_ylabel() for ax in found] == ["eccentricity e", "inclination i (°)"]
    return found


def legend_of(fig):
    legends = [ax.get_legend() for ax in fig.axes if ax.get_legend() is not None]
    assert len(legends) == 1
    return legends[0]


def point_positions(ax):
    """Display coordinates of every point drawn in a panel."""
    positions = [ax.transData.transform(c.get_offsets()) for c in ax.collections
                 if hasattr(c, "get_offsets") and len(c.get_offsets())
                 and type(c).__name__ == "PathCollection"]
    return np.concatenate(positions) if positions else np.empty((0, 2))


def png_size(path):
    with open(path, "rb") as fh:
        head = fh.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", head[16:24])


CASES = {  # what is drawn: table, catalogue
    "asteroids": (NEOS, None),
    "asteroids over the catalogue": (NEOS, CATALOGUE),
    "many, over 0 to 0.05 au": (pha_like(), None),
    "comets, two open orbits": (COMETS, None),
}


@pytest.mark.parametrize("size", ["page", "column", (6.0, 2.5)])
@pytest.mark.parametrize("case", sorted(CASES))
def test_the_legend_is_inside_the_picture_off_the_panels_and_the_points(case, size):
    table, catalogue = CASES[case]
    # The layout is in points: a low resolution draws the same picture, faster.
    fig = plotting.plot(table, catalogue=catalogue, size=size, dpi=72)
    renderer = laid_out(fig)
    legend = legend_of(fig).get_window_extent(renderer)
    whole = fig.bbox
    assert (legend.x0 >= whole.x0 and legend.y0 >= whole.y0 and legend.x1 <= whole.x1
            and legend.y1 <= whole.y1), (legend, whole)
    for ax in panels(fig):
        assert not legend.overlaps(ax.bbox), (ax.get_ylabel(), legend, ax.bbox)
        points = point_positions(ax)
        assert len(points) >= len(table)
        inside = ((points[:, 0] >= legend.x0) & (points[:, 0] <= legend.x1)
                  & (points[:, 1] >= legend.y0) & (points[:, 1] <= legend.y1))
        assert not inside.any()
    bar = colour_bar(fig)
    assert bar is not None
    assert not legend.overlaps(bar.get_tightbbox(renderer))
    # Every handle of the legend is named; the guide lines are all in it.
    labels = [t.get_text() for t in legend_of(fig).get_texts()]
    assert all(labels)
    lines = [line for ax in panels(fig) for line in ax.get_lines()]
    assert lines
    for line in lines:
        assert line.get_label() in labels, line.get_label()


@pytest.mark.parametrize("size, inches", [("page", (7.0, 3.7)), ("column", (3.5, 5.6)),
                                          ((5, 4), (5.0, 4.0)), ("4x6in", (4.0, 6.0))])
def test_sizes_in_inches_and_no_text_below_7_pt(size, inches):
    fig = plotting.plot(NEOS, size=size, catalogue=CATALOGUE, mark=["Apophis"], dpi=72)
    laid_out(fig)
    assert tuple(fig.get_size_inches()) == pytest.approx(inches)
    texts = [t for t in fig.findobj(Text) if t.get_visible() and t.get_text().strip()]
    assert len(texts) > 20
    small = [(t.get_text(), t.get_fontsize()) for t in texts if t.get_fontsize() < 7.0]
    assert not small
    # The panels stand side by side on a page, one above the other in a column.
    ax_e, ax_i = panels(fig)
    stacked = ax_e.bbox.y0 > ax_i.bbox.y1
    assert stacked == (inches[0] < 5 or inches[1] > inches[0] * 1.2)


@pytest.mark.parametrize("name, check", [
    ("x.png", lambda data: data[:8] == b"\x89PNG\r\n\x1a\n"),
    ("x.svg", lambda data: b"<svg" in data[:400] and b"exact MOID with Earth (au)" in data),
    ("x.pdf", lambda data: data[:5] == b"%PDF-"),
])
def test_files_are_made_in_the_format_their_name_asks(tmp_path, name, check):
    out = tmp_path / name
    fig = plotting.plot(NEOS, out, size="column", dpi=150)
    assert out.stat().st_size > 1000
    assert check(out.read_bytes())
    if name.endswith(".png"):
        assert png_size(out) == (round(3.5 * 150), round(5.6 * 150))
    assert isinstance(fig, matplotlib.figure.Figure)


def test_a_size_in_pixels_gives_those_pixels(tmp_path):
    out = tmp_path / "p.png"
    plotting.plot(COMETS, out, size="1234x567px")
    assert png_size(out) == (1234, 567)


def test_a_report_s_path_and_the_table_draw_the_same_picture(tmp_path):
    by_path = plotting.plot(os.path.join(DATA, "neo_earth.csv"), tmp_path / "a.png")
    by_table = plotting.plot(NEOS, tmp_path / "b.png")
    assert (tmp_path / "a.png").read_bytes() == (tmp_path / "b.png").read_bytes()
    assert by_path.get_size_inches().tolist() == by_table.get_size_inches().tolist()


def suptitle(fig):
    return fig._suptitle.get_text() if fig._suptitle is not None else None


def test_titles():
    assert suptitle(plotting.plot(NEOS)) == "12 objects selected, planet Earth"
    assert suptitle(plotting.plot(NEOS.drop(columns="planet"))) == \
        "12 objects selected, no planet chosen"
    assert suptitle(plotting.plot(NEOS, title="Near-Earth objects")) == "Near-Earth objects"
    assert suptitle(plotting.plot(NEOS, title="")) is None
    assert suptitle(plotting.plot(NEOS, title=False)) is None
    assert suptitle(plotting.plot(NEOS.iloc[:0])) == "no objects selected, no planet chosen"


def colour_bar(fig):
    """The colour bar's axes (a part of a panel), or None."""
    bars = [child for ax in fig.axes for child in ax.child_axes
            if getattr(child, "_colorbar", None) is not None]
    assert len(bars) <= 1
    return bars[0] if bars else None


def bar_label(fig):
    bar = colour_bar(fig)
    return bar.get_ylabel() or bar.get_xlabel()


def points_of(ax):
    return [c for c in ax.collections if type(c).__name__ == "PathCollection"
            and c.get_array() is not None]


def relative_luminance(rgb):
    linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in rgb[:3]]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def contrast(a, b):
    high, low = sorted((relative_luminance(a), relative_luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def test_the_default_scale_spreads_0_01_to_0_05_au_in_colours_that_stand_out():
    fig = plotting.plot(pha_like())
    points = points_of(panels(fig)[0])[0]
    norm, cmap = points.norm, points.cmap
    assert type(norm).__name__ == "Normalize"  # linear: the tiny MOIDs do not stretch it
    assert norm.vmin == 0.0 and norm.vmax == pytest.approx(0.05, abs=1e-3)
    shares = norm(np.array([0.01, 0.05]))
    assert shares[1] - shares[0] >= 0.75
    colours = cmap(norm(np.linspace(0.01, 0.05, 5)))
    for colour in colours:  # against the white page and the catalogue's grey
        assert contrast(colour, (1, 1, 1)) >= 3.0, colour
        assert contrast(colour, (0.92, 0.92, 0.92)) >= 2.5, colour
    assert min(np.abs(np.diff(colours[:, :3], axis=0)).sum(axis=1)) > 0.15, colours
    # The whole of each default map, the MOID's and H's.
    h_points = points_of(panels(plotting.plot(pha_like(), color_by="H"))[0])[0]
    for cmap in (points.cmap, h_points.cmap):
        worst = min(contrast(c, (1, 1, 1)) for c in cmap(np.linspace(0, 1, 64)))
        assert worst >= 3.0, cmap.name
    assert bar_label(fig) == "exact MOID with Earth (au)"


def test_moids_over_decades_take_a_log_scale():
    table = pha_like()
    table["moid_exact_au"] = 10.0 ** np.random.default_rng(3).uniform(-4, 0.5, len(table))
    points = points_of(panels(plotting.plot(table))[0])[0]
    assert type(points.norm).__name__ == "LogNorm"


@pytest.mark.parametrize("kwargs, norm_kind, label", [
    (dict(color_by="H"), "Normalize", "absolute magnitude H"),
    (dict(color_by="tisserand"), "Normalize", "Tisserand parameter with Earth"),
    (dict(color_by="moid_au", color_scale="log"), "LogNorm", "sampled MOID with Earth (au)"),
    (dict(color_range=(0.01, 0.1)), "Normalize", "exact MOID with Earth (au)"),
    # The twelve objects' MOIDs span three decades: a log scale.
    (dict(), "LogNorm", "exact MOID with Earth (au)"),
    (dict(cmap="cividis"), "LogNorm", "exact MOID with Earth (au)"),
])
def test_colour_by_a_numeric_column(kwargs, norm_kind, label):
    fig = plotting.plot(NEOS, **kwargs)
    points = points_of(panels(fig)[0])[0]
    assert type(points.norm).__name__ == norm_kind
    assert bar_label(fig) == label
    column = kwargs.get("color_by", "moid_exact_au")
    np.testing.assert_array_equal(np.sort(points.get_array().data),
                                  np.sort(NEOS[column].to_numpy(dtype=float)))
    if "color_range" in kwargs:
        assert (points.norm.vmin, points.norm.vmax) == kwargs["color_range"]
    if "cmap" in kwargs:
        assert points.cmap.name == "cividis"


@pytest.mark.parametrize("column, expected", [
    ("orbit_class", {"AMO", "APO", "ATE"}),
    ("class", {"AMO", "APO", "ATE"}),
    ("orbit_type", {"P", "C", "I"}),
])
def test_colour_by_a_class_column_counts_each_value(column, expected):
    table = pha_like() if "class" in column else COMETS
    fig = plotting.plot(table, color_by=column)
    assert colour_bar(fig) is None
    labels = [t.get_text() for t in legend_of(fig).get_texts()]
    source = table["orbit_class" if column == "class" else column]
    for value in expected:
        assert f"{value} ({(source == value).sum():,})" in labels


def test_booleans_are_classes_too():
    table = pha_like()
    table["pha"] = pd.array([k % 3 == 0 for k in range(len(table))], dtype="boolean")
    labels = [t.get_text() for t in legend_of(plotting.plot(table, color_by="pha")).get_texts()]
    assert "true (134)" in labels and "false (266)" in labels


@pytest.mark.parametrize("xscale, yscale, expected", [
    ("auto", "linear", ("log", "linear")), ("linear", "linear", ("linear", "linear")),
    ("log", "log", ("log", "log")),
])
def test_axis_scales(xscale, yscale, expected):
    fig = plotting.plot(pha_like(), xscale=xscale, yscale=yscale)
    for ax in panels(fig):
        assert (ax.get_xscale(), ax.get_yscale()) == expected
        bottom, top = ax.get_ylim()
        assert bottom < top and (yscale == "linear" or bottom > 0)


MARK_CASES = [  # table, mark, the name shown beside the ringed object (None: no object)
    (NEOS, "3200", "(3200) Phaethon"), (NEOS, "(3200) Phaethon", "(3200) Phaethon"),
    (NEOS, "phaethon", "(3200) Phaethon"), (NEOS, "03200", "(3200) Phaethon"),
    (NEOS, "A1955", "(101955) Bennu"), (NEOS, "101955", "(101955) Bennu"),
    (NEOS, "  Don   Quixote ", "(3552) Don Quixote"),
    (COMETS, "1P", "1P/Halley"), (COMETS, "Halley", "1P/Halley"),
    (COMETS, "1P/Halley", "1P/Halley"), (COMETS, "0001P", "1P/Halley"),
    (COMETS, "P/1996 R2", "P/1996 R2 (Lagerkvist)"),
    (COMETS, "Lagerkvist", "P/1996 R2 (Lagerkvist)"),
    (COMETS, "PJ96R020", "P/1996 R2 (Lagerkvist)"), (COMETS, "1I", "1I/`Oumuamua"),
    (COMETS, "C/2018 F3", "C/2018 F3 (Johnson)"),
    (NEOS, "Halley", None), (COMETS, "2P", None), (NEOS, "320", None),
]


def test_objects_are_found_by_number_designation_or_name():
    for table, mark, shown in MARK_CASES:
        selection = plotting._from_table(table)
        found, unmatched = plotting._find_marks(selection, [mark])
        if shown is None:
            assert (found, unmatched) == ([], [mark])
        else:
            assert unmatched == [] and len(found) == 1, mark
            assert [selection.names[k] for k in found[0][1]] == [shown], mark


@pytest.mark.parametrize("table", [NEOS, COMETS], ids=["asteroids", "comets"])
def test_marked_objects_are_ringed_and_named_and_a_mark_of_nothing_is_a_warning(table):
    cases = [case for case in MARK_CASES if case[0] is table]
    marks = [mark for _, mark, _ in cases]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        fig = plotting.plot(table, mark=marks, dpi=72)
    missing = [mark for _, mark, shown in cases if shown is None]
    assert [str(w.message) for w in caught] == [f"no object named {m!r} to mark"
                                                for m in missing]
    shown = sorted({name for _, _, name in cases if name})
    for ax in panels(fig):  # each marked object once in each panel, and no other named
        assert sorted(t.get_text() for t in ax.texts) == shown
    assert "marked object" in [t.get_text() for t in legend_of(fig).get_texts()]


def test_a_mark_naming_several_objects_rings_them_all():
    table = pd.concat([NEOS, NEOS.iloc[[4]].assign(designation="K99X00Z",
                                                    name="(3200) Phaethon")])
    fig = plotting.plot(table, mark="Phaethon")
    assert [t.get_text() for t in panels(fig)[0].texts] == ["(3200) Phaethon"] * 2


@pytest.mark.parametrize("size", ["page", "column"])
def test_names_of_objects_in_one_spot_are_kept_apart(size):
    # Three fragments of one comet on almost the same orbit, and a neighbour.
    halley = COMETS[COMETS["name"] == "1P/Halley"]
    fragments = pd.concat([halley.assign(name=f"1P-{part}/Halley", e=halley["e"] + k * 1e-4)
                           for k, part in enumerate("ABC")])
    table = pd.concat([COMETS, fragments], ignore_index=True)
    fig = plotting.plot(table, size=size, mark=["Halley", "Lagerkvist"], dpi=72)
    renderer = laid_out(fig)
    for ax in panels(fig):
        boxes = [Text.get_window_extent(t, renderer) for t in ax.texts]  # the words alone
        assert len(boxes) == 5
        for k, box in enumerate(boxes):
            assert ax.bbox.x0 <= box.x0 and box.x1 <= ax.bbox.x1, box
            assert ax.bbox.y0 <= box.y0 and box.y1 <= ax.bbox.y1, box
            for other in boxes[k + 1:]:
                assert not box.overlaps(other), (box, other)


def test_a_small_selection_is_named_a_large_one_is_not():
    assert len(panels(plotting.plot(NEOS))[0].texts) == 12
    assert len(panels(plotting.plot(pha_like()))[0].texts) == 0


def test_a_catalogue_by_path_table_or_arrays_draws_the_same_density():
    columns = plotting.read_catalogue(CATALOGUE)
    table = {"a_au": columns[0], "e": columns[1], "i_deg": columns[2]}
    drawn = []
    for catalogue in (CATALOGUE, table, columns):
        fig = plotting.plot(NEOS, catalogue=catalogue)
        mesh = [c for c in panels(fig)[0].collections if type(c).__name__ == "QuadMesh"]
        drawn.append(mesh[0].get_array())
        assert "catalogue, 20,060 orbits (log density)" in [
            t.get_text() for t in legend_of(fig).get_texts()]
    np.testing.assert_array_equal(drawn[0], drawn[1])
    np.testing.assert_array_equal(drawn[0], drawn[2])


def test_a_table_without_a_planet_is_coloured_by_h():
    table = NEOS.drop(columns=["planet", "moid_exact_au", "moid_au", "tisserand"])
    fig = plotting.plot(table)
    assert bar_label(fig) == "absolute magnitude H"
    assert [line.get_label() for ax in panels(fig) for line in ax.get_lines()] == []


@pytest.mark.parametrize("call, message", [
    (lambda: plotting.plot(NEOS, "x.jpg"), "must end in .png, .svg or .pdf"),
    (lambda: plotting.plot(NEOS[["name", "e"]]), "no column(s) a_au, i_deg"),
    (lambda: plotting.plot(NEOS, color_by="nothing"), "no column 'nothing' to colour by"),
    (lambda: plotting.plot(NEOS, size="poster"), "is not page, column or WIDTHxHEIGHT"),
    (lambda: plotting.plot(NEOS, size=(1, 1)), "the width must be 2 to 40 inches"),
    (lambda: plotting.plot(NEOS, cmap="nosuchmap"), "no colormap 'nosuchmap'"),
    (lambda: plotting.plot(NEOS, color_range=(1, 0)), "low must be below high"),
    (lambda: plotting.plot(NEOS, xscale="symlog"), "xscale 'symlog': one of"),
    (lambda: plotting.plot(NEOS, dpi=1), "give 20 to 2400 dots an inch"),
    (lambda: plotting.plot(NEOS.assign(planet=[3] * 11 + [5])), "rows name different planets"),
])
def test_bad_input_raises_value_error(call, message):
    with pytest.raises(ValueError, match=None) as caught:
        call()
    assert message in str(caught.value)


def test_a_list_is_no_table():
    with pytest.raises(TypeError, match="takes a DataFrame"):
        plotting.plot([1, 2, 3])


def test_the_module_needs_neither_pandas_nor_the_compiled_core():
    # Loaded by its path with pandas and the package's core made unimportable.
    code = ("import sys; sys.modules['pandas'] = None; sys.modules['orbsieve'] = None\n"
            "import importlib.util as u\n"
            f"s = u.spec_from_file_location('p', {MODULE!r}); m = u.module_from_spec(s)\n"
            "s.loader.exec_module(m)\n"
            "fig = m.plot({'a_au': [1.0, 2.0], 'e': [0.1, 0.5], 'i_deg': [3.0, 9.0],"
            " 'name': ['one', 'two']})\n"
            "print(type(fig).__name__)\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "Figure"


PACKAGE = os.environ.get("ORBSIEVE_PACKAGE_DIR")


@pytest.mark.skipif(not PACKAGE, reason="ctest names the built package in ORBSIEVE_PACKAGE_DIR")
def test_orbsieve_plot_draws_a_selection_from_select(tmp_path):
    code = ("import sys, orbsieve\n"
            "assert orbsieve.plot.__module__ == 'orbsieve.plotting'\n"
            "assert 'plot' in orbsieve.__all__\n"
            f"pha = orbsieve.select({CATALOGUE!r}, planet=3, moid_model='exact',"
            " moid=(None, 0.05), H=(None, 22))\n"
            f"fig = orbsieve.plot(pha, {str(tmp_path / 'pha.png')!r}, catalogue={CATALOGUE!r},"
            " mark=['Phaethon', '99942'], size='column')\n"
            "print(len(pha), fig.get_size_inches().tolist())\n")
    env = dict(os.environ, PYTHONPATH=PACKAGE)
    if os.environ.get("ORBSIEVE_PACKAGE_PRELOAD"):  # a sanitizer's build of the core
        env.update(LD_PRELOAD=os.environ["ORBSIEVE_PACKAGE_PRELOAD"],
                   ASAN_OPTIONS="detect_leaks=0")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=env, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[0] == "1972 [3.5, 5.6]"
    assert png_size(tmp_path / "pha.png") == (700, 1120)
