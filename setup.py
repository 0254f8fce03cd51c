"""Builds the Python module orbsieve through CMake, the one description of the sources.

The package (python/orbsieve), its compiled core and the program it runs are put together by
`cmake --install --component python` and taken from there into the wheel.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(orbsieve VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        staging = pathlib.Path(self.build_temp).resolve() / "staging"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build),
                     f"-DPython3_EXECUTABLE={sys.executable}",
                     "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
                     "-DORBSIEVE_TEST=OFF", "-DORBSIEVE_PYTHON_DIR=."]
        try:  # pybind11 installed with pip rather than Debian's pybind11-dev
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        subprocess.run(configure, check=True)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "python_package", "-j", jobs],
                       check=True)
        shutil.rmtree(staging, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(build), "--component", "python", "--prefix",
                        str(staging)], check=True)
        if not (staging / "orbsieve" / "__init__.py").exists():
            sys.exit("orbsieve: the Python module was not built (CMake found no pybind11: "
                     "Debian pybind11-dev python3-dev)")
        shutil.copytree(staging / "orbsieve", package, dirs_exist_ok=True)


# py_modules: the `orbsieve` command's launcher (pyproject.toml, [project.scripts]).
setup(version=version(), packages=[], py_modules=["_orbsieve_command"],
      package_dir={"": "python"}, ext_modules=[Extension("orbsieve._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild}, zip_safe=False)
