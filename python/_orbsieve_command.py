"""The `orbsieve` command that pip installs: the program itself, found inside the installed
package (orbsieve/bin/orbsieve) without importing the package, so that it starts at once.

The process becomes the program's (exec): its standard streams, signals and exit status are
the program's own.
"""

import importlib.util
import os
import sys


def main():
    module_spec = importlib.util.find_spec("orbsieve")
    if module_spec is None or not module_spec.submodule_search_locations:
        sys.exit("orbsieve: the Python package orbsieve is not installed")
    program = os.path.join(module_spec.submodule_search_locations[0], "bin", "orbsieve")
    sys.stdout.flush()
    try:
        os.execv(program, ["orbsieve", *sys.argv[1:]])
    except OSError as error:
        sys.exit(f"orbsieve: cannot run {program}: {error.strerror}")


if __name__ == "__main__":
    main()
