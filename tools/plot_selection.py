#!/usr/bin/python3
"""Draw a picture of an ORBSIEVE selection from its CSV report.

    plot_selection.py BASE.csv [-o FILE.png|.svg|.pdf] [--catalogue CATALOGUE] [--size SIZE]
                      [--title TEXT | --no-title] [--color-by COLUMN] [--mark NAME] ...

The drawing and this command line are the Python package's module orbsieve.plotting (the
installed command orbsieve-plot, and orbsieve.plot from Python): see its description, or
--help. From a source checkout the module is loaded by its path, on its own, so the script
runs without a build and without the package's compiled core; elsewhere the installed
package is imported.

Needs only Python 3, numpy and matplotlib (Debian: python3-numpy, python3-matplotlib).
"""

import importlib.util
import os
import sys

MODULE = os.path.join(os.path.dirname(os.path.realpath(__file__)), os.pardir, "python",
                      "orbsieve", "plotting.py")


def load():
    """The module orbsieve.plotting: the checkout's file beside this script, else the
    installed package's."""
    if os.path.exists(MODULE):
        module_spec = importlib.util.spec_from_file_location("orbsieve_plotting", MODULE)
        module = importlib.util.module_from_spec(module_spec)
        sys.modules[module_spec.name] = module
        module_spec.loader.exec_module(module)
        return module
    from orbsieve import plotting
    return plotting


if __name__ == "__main__":
    sys.exit(load().main())
