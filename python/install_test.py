"""The package as pip installs it, into a fresh venv that sees Debian's numpy and pandas: the
commands it puts on the PATH and the module's version.

Slow (pip builds the program and the module in Release): run by ctest as python_install_test,
labelled slow, with ORBSIEVE_BINARY the build's program and ORBSIEVE_SOURCE_DIR the sources.
"""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ["ORBSIEVE_SOURCE_DIR"])
PROGRAM = os.environ["ORBSIEVE_BINARY"]
EXAMPLE = SOURCE / "examples" / "nea2019.dat"
COMETS = SOURCE / "tests" / "data" / "comets" / "CometEls.txt"


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    """bin folder of a venv into which pip has installed a copy of the sources."""
    root = tmp_path_factory.mktemp("install")
    source = root / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns(
        ".git", "build", "build-*", "__pycache__", "*.egg-info"))
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", root / "venv"],
                   check=True)
    bin_dir = root / "venv" / "bin"
    environment = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH",
                                                                     "ORBSIEVE_PROGRAM")}
    subprocess.run([bin_dir / "pip", "install", "-q", "--no-build-isolation", "--no-index",
                    source], check=True, env=environment, cwd=root)
    return bin_dir, environment


def run(command, **options):
    return subprocess.run([str(c) for c in command], capture_output=True, **options)


def test_the_orbsieve_command_is_the_program(venv, tmp_path):
    bin_dir, environment = venv
    options = dict(env=environment, cwd=tmp_path)
    version = run([bin_dir / "orbsieve", "--version"], **options)
    assert version.returncode == 0
    assert version.stdout == run([PROGRAM, "--version"]).stdout
    # The same run, the same reports to the byte (Release there, the build's here).
    installed = run([bin_dir / "orbsieve", "-q", "--csv", "--planet", "3", "--H", ":20", "-o",
                     "pip", EXAMPLE], **options)
    built = run([PROGRAM, "-q", "--csv", "--planet", "3", "--H", ":20", "-o", "built", EXAMPLE],
                cwd=tmp_path)
    assert installed.returncode == built.returncode == 0
    for suffix in (".mpc", ".dat", ".csv"):
        assert (tmp_path / ("pip" + suffix)).read_bytes() == \
            (tmp_path / ("built" + suffix)).read_bytes()
    # A refusal: the program's line and exit status, nothing written.
    refused = run([bin_dir / "orbsieve", "--planet", "3", "--moid-model", "sampled", "-o",
                   "refused", COMETS], **options)
    assert refused.returncode == 2
    assert refused.stderr.decode().startswith("orbsieve: --moid-model sampled: ")
    assert not list(tmp_path.glob("refused*"))


def test_the_installed_module_has_the_programs_version(venv, tmp_path):
    bin_dir, environment = venv
    # Run elsewhere than in a build tree, whose package `python -c` would find first.
    shown = run([bin_dir / "python", "-c", "import orbsieve; print(orbsieve.__file__, "
                 "orbsieve.__version__)"], env=environment, cwd=tmp_path, check=True)
    path, version = shown.stdout.decode().split()
    assert path.startswith(str(bin_dir.parent))
    assert f"orbsieve {version}\n".encode() == run([PROGRAM, "--version"]).stdout


def test_the_picture_script_is_installed(venv, tmp_path):
    bin_dir, environment = venv
    assert "orbsieve.plotting" in (bin_dir / "orbsieve-plot").read_text()
    has_plotting = run([bin_dir / "python", "-c", "import orbsieve.plotting"], env=environment,
                       cwd=tmp_path)
    if has_plotting.returncode != 0:
        pytest.skip("orbsieve.plotting is not part of these sources")
    shown = run([bin_dir / "orbsieve-plot", "--help"], env=environment, cwd=tmp_path)
    assert shown.returncode == 0 and b"usage" in shown.stdout.lower()
