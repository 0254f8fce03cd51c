"""ORBSIEVE from Python: the sieve of orbit catalogues, exact MOIDs and Tisserand parameters.

select() runs ORBSIEVE's own program in a process of its own (under a keeper that ends it with
this process) and fills the columns of its table (the command line's --csv table) from the
table's binary column form (--column-table) while it runs. read_catalogue() reads the records in this process with the program's record
decoders, straight into numpy columns. Either way a fault in a catalogue raises CatalogueError,
Ctrl+C raises KeyboardInterrupt at once, and calls from several threads do not meet. moid(), moid_between() and tisserand() compute in this process, over numpy arrays, on
every core, with the interpreter's lock released. ephemeris() places orbits in the sky at one
or several times in this process, as the command line's --at does.

Units throughout: distances in au, angles in degrees, epochs as Julian Dates (TT).
"""

import contextvars
import errno
import numbers
import os
import re
import select as _select
import shutil
import subprocess
import sys
import signal
import tempfile
import time
import warnings

import numpy as np
import pandas as pd

from . import _core
from .plotting import plot
from . import _reading

__all__ = ["CatalogueError", "COLUMNS", "select", "read_catalogue", "moid", "moid_between",
           "tisserand", "orbit_class", "similarity", "pairs", "plot", "ephemeris"]

__version__ = _core.__version__  # the program's version (the CMake project's)


def __dir__():
    # The module's own names only, not the modules it uses (np, pd, os, ...).
    return sorted({*__all__, "__version__"})

# The table's columns and what each holds, from the program's own list.
_COLUMN_KINDS = dict(_core.columns())
_COLUMN_KINDS.update(_core.reference_columns())  # d_sh, d_d, d_h, moid_ref_au (--reference)
_COLUMN_KINDS.update(_core.ephemeris_columns())  # ra_deg, dec_deg, ... (--at)
_EPHEMERIS_COLUMNS = tuple(name for name, _ in _core.ephemeris_columns())
_SITE_COLUMNS = ("alt_deg", "az_deg", "airmass")
COLUMNS = tuple(name for name, _ in _core.columns())
_DTYPE = {"text": object, "real": "float64", "integer": "Int64", "boolean": "boolean"}

# The columns that only a chosen planet fills: read_catalogue leaves them out.
_PLANET_COLUMNS = frozenset({"tisserand", "moid_au", "moid_exact_au", "moid_epoch_au", "planet"})

# The windows, by the command line's option names; each takes (min, max).
_WINDOWS = ("a", "e", "i", "q", "Q", "H", "argper", "node", "M", "lonper", "lonmed", "opps",
            "tisserand", "moid")
# The windows on the ephemeris at the time `at` (--V, --elong, --dec, --delta, --rate, --alt).
_SKY_WINDOWS = ("V", "elong", "dec", "delta", "rate", "alt")

_PIPE_SIZE = 1 << 20          # bytes of each pipe from the program, when the system allows it
_READ_SIZE = 1 << 20          # bytes taken from a pipe at a time
_POLL_MS = 50                 # how often the program's end is looked for while it is quiet
_TERMINATE_WAIT_S = 0.1       # how long an ended call waits for the program before killing it
_WHOLE_CHUNK = 200_000        # rows parsed at a time when a whole catalogue is read


class CatalogueError(RuntimeError):
    """A fault in a catalogue ended its reading.

    Attributes:
        lines:       the fatal report's lines (list of str): the program's (select), or
                     "<operation>: <message>" and the line, file and designation where the
                     fault lies (read_catalogue).
        rows:        DataFrame of the rows selected (read_catalogue: read) before the fault.
        line_number: the catalogue's line (1-based) where the fault lies; None where not known.

    Pickles and copies with its attributes (a multiprocessing pool hands it back whole).
    """

    def __init__(self, lines, rows, line_number=None):
        super().__init__("\n".join(lines) if lines else "the catalogue could not be read")
        self.lines = lines
        self.rows = rows
        self.line_number = line_number

    def __reduce__(self):
        return (type(self), (self.lines, self.rows, self.line_number), self.__dict__)


def _program():
    return os.environ.get("ORBSIEVE_PROGRAM") or os.path.join(os.path.dirname(__file__), "bin",
                                                              "orbsieve")


# ---------------------------------------------------------------------------------------------
# The table as DataFrames.

def _frame(lines, names, keep):
    """DataFrame of the table's lines (bytes of whole lines, no heading); `keep` the columns.

    Texts are str ("" where empty), numbers float64 read back to the program's doubles to the
    bit (NaN where empty), whole numbers Int64 and true-or-false boolean (<NA> where empty).
    """
    kinds = [_COLUMN_KINDS.get(name, "text") for name in names]
    columns = _core.parse_table(lines, kinds)
    data = {}
    for name, kind, column in zip(names, kinds, columns):
        if name in keep:
            if kind == "integer":
                column = pd.arrays.IntegerArray(*column)
            elif kind == "boolean":
                column = pd.arrays.BooleanArray(*column)
            data[name] = column
    return pd.DataFrame(data, columns=list(keep))


def _empty_frame(keep):
    return pd.DataFrame({name: pd.Series(dtype=_DTYPE[_COLUMN_KINDS.get(name, "text")])
                         for name in keep})


class _Table:
    """Cuts the table's bytes into its heading and runs of whole lines."""

    def __init__(self):
        self.names = None
        self.pending = b""

    def feed(self, data):
        """Returns (bytes of the whole lines complete so far, their count)."""
        data = self.pending + data
        end = data.rfind(b"\n") + 1
        self.pending = data[end:]
        lines = data[:end]
        if self.names is None and lines:
            heading, _, lines = lines.partition(b"\n")
            self.names = heading.decode("utf-8").rstrip("\r").split(",")
        return lines, lines.count(b"\n")


# ---------------------------------------------------------------------------------------------
# The program's run.

def _open_fifo(path):
    os.mkfifo(path, 0o600)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    # A writer of our own: the pipe never reads as ended, the program's end is watched instead.
    writer = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    try:
        import fcntl
        fcntl.fcntl(reader, getattr(fcntl, "F_SETPIPE_SZ", 1031), _PIPE_SIZE)
    except OSError:
        pass
    return reader, writer


class _Program:
    """The program's run under its keeper (_core.spawn_program): the program ends, and its
    temporary folder goes, when this process ends in any way, a SIGKILL included."""

    def __init__(self, command, err, remove):
        life_read, self._life = os.pipe2(os.O_CLOEXEC)
        try:
            self.pid = _core.spawn_program(command, life_read, err.fileno(), remove)
        except BaseException:
            os.close(self._life)
            raise
        finally:
            os.close(life_read)
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self._ended(status)
        return self.returncode

    def wait(self, timeout=None):
        """The exit status; subprocess.TimeoutExpired once `timeout` seconds have passed."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if deadline is not None and time.monotonic() >= deadline:
                raise subprocess.TimeoutExpired("orbsieve", timeout)
            time.sleep(0.002)
        return self.returncode

    def _ended(self, status):
        self.returncode = os.waitstatus_to_exitcode(status)
        os.close(self._life)

    def signal(self, number):
        if self.returncode is None:
            try:
                os.killpg(self.pid, number)
            except ProcessLookupError:
                pass

    def terminate(self):
        self.signal(signal.SIGTERM)

    def kill(self):
        self.signal(signal.SIGKILL)


def _stop(process, keeps_files):
    """Ends the program if it still runs. With report files of the user's (keeps_files) it is
    asked first (the files then end after their last complete line), and killed if it does not
    end at once or the wait is interrupted; a run whose reports go to this call's pipes alone is
    killed at once."""
    if process.poll() is not None:
        return
    if not keeps_files:
        process.kill()
        process.wait()
        return
    try:
        process.terminate()
        process.wait(_TERMINATE_WAIT_S)
    except BaseException:
        process.kill()
        process.wait()
        if not isinstance(sys.exc_info()[1], subprocess.TimeoutExpired):
            raise


def _report_lines(err_path):
    with open(err_path, "rb") as f:
        return f.read().decode("utf-8", "replace").splitlines()


def _run(arguments, output, columns=False):
    """Runs the program with `arguments` and yields its table's bytes as they come.

    With `output` (an absolute base) the reports are the user's files and the table is read
    from output + ".csv" once the program ends. With `columns` the bytes are those of the
    table's column form (reports/column_table.h: --column-table, to a pipe of this call), read
    while the program runs, with `output` or without. Returns normally after the last bytes;
    raises ValueError for a refused call and CatalogueError (with rows=None, filled by the
    caller) for a fault met while reading.
    """
    work = tempfile.mkdtemp(prefix="orbsieve-")
    fds = []
    process = None
    try:
        base = output or os.path.join(work, "table")
        err_path = os.path.join(work, "report")
        table_fd = None
        extra = []
        if columns:
            path = os.path.join(work, "table.columns")
            table_fd, writer = _open_fifo(path)
            fds += [table_fd, writer]
            extra = ["--column-table", path]
        if output is None:
            for suffix in (".csv", ".mpc", ".dat"):
                reader, writer = _open_fifo(base + suffix)
                fds += [reader, writer]
                if table_fd is None:
                    table_fd = reader
        program = _program()
        if os.sep not in program:
            program = shutil.which(program) or program
        if not os.access(program, os.X_OK):
            raise FileNotFoundError(f"the program {program} is not there to run")
        command = [program, "--csv", "-q", "-o", base] + extra + arguments
        with open(err_path, "wb") as err:
            # A session of its own: Ctrl+C at a terminal reaches this process, which ends the
            # program itself. Should this process die, the keeper ends the program and removes
            # the folder.
            remove = [os.path.join(work, name) for name in sorted(os.listdir(work))] + [work]
            process = _Program(command, err, remove)
        if output is None or columns:
            poller = _select.poll()
            readers = fds[0::2]
            for fd in readers:
                poller.register(fd, _select.POLLIN)
            # The program's end wakes the loop at once where the system says when it ends.
            try:
                ended_fd = os.pidfd_open(process.pid)
                fds.append(ended_fd)
                poller.register(ended_fd, _select.POLLIN)
            except (AttributeError, OSError):
                ended_fd = None
            while True:
                ended = process.poll() is not None
                got = False
                for fd, _ in poller.poll(0 if ended else _POLL_MS):
                    if fd == ended_fd:
                        continue
                    try:
                        data = os.read(fd, _READ_SIZE)
                    except BlockingIOError:
                        continue
                    got = got or bool(data)
                    if fd == table_fd and data:
                        yield data
                if ended and not got:
                    break
        else:
            while True:
                try:
                    process.wait(_POLL_MS / 1000)
                    break
                except subprocess.TimeoutExpired:
                    pass
        status = process.wait()
        lines = _report_lines(err_path)
        if status == 2:
            message = lines[0] if lines else "the call was refused"
            raise ValueError(message.removeprefix("orbsieve: "))
        if output is not None and not columns and os.path.exists(output + ".csv"):
            with open(output + ".csv", "rb") as f:
                while data := f.read(_READ_SIZE):
                    yield data
        if status != 0:
            raise CatalogueError(lines, None)
        for line in lines:
            warnings.warn(line.removeprefix("orbsieve: "), RuntimeWarning, stacklevel=3)
    finally:
        # The pipes first: a program writing to one then ends at once.
        for fd in fds:
            os.close(fd)
        if process is not None:
            _stop(process, output is not None)
        shutil.rmtree(work, ignore_errors=True)


def _chunks(arguments, output, chunk_rows, keep_columns):
    """Yields DataFrames of up to chunk_rows rows of the table; keep_columns(names) -> kept."""
    table = _Table()
    held, held_rows = [], 0
    keep = None
    yielded = False

    def frame():
        return _frame(b"".join(held), table.names, keep)

    runner = _run(arguments, output)
    try:
        for data in runner:
            lines, rows = table.feed(data)
            if keep is None and table.names is not None:
                keep = keep_columns(table.names)
            if rows:
                held.append(lines)
                held_rows += rows
            while held_rows >= chunk_rows:
                whole = b"".join(held)
                cut = _nth_line_end(whole, chunk_rows)
                yield _frame(whole[:cut], table.names, keep)
                yielded = True
                held, held_rows = [whole[cut:]], held_rows - chunk_rows
    except CatalogueError as error:
        if keep is None:
            keep = keep_columns(list(COLUMNS))
            table.names = list(COLUMNS)
        error.rows = frame() if held_rows else _empty_frame(keep)
        raise
    finally:
        runner.close()  # an iterator left early ends the program here
    if keep is None:
        keep = keep_columns(list(COLUMNS))
    if held_rows:
        yield frame()
    elif not yielded:
        yield _empty_frame(keep)


def _nth_line_end(data, n):
    end = -1
    for _ in range(n):
        end = data.index(b"\n", end + 1)
    return end + 1


# ---------------------------------------------------------------------------------------------
# Arguments.

def _is_number(x):
    return isinstance(x, numbers.Real) and not isinstance(x, bool)


def _window_text(name, value):
    if not isinstance(value, (tuple, list)) or len(value) != 2:
        raise TypeError(f"{name}: give a (min, max) pair, None for an open end")
    ends = []
    for end in value:
        if end is None:
            ends.append("")
        elif not _is_number(end):
            raise TypeError(f"{name}: {end!r} is not a number")
        elif isinstance(end, numbers.Integral):
            ends.append(str(int(end)))
        else:
            # The shortest text that reads back to the same double; the program refuses a
            # value that is not finite, or not whole for opps, with its own message.
            ends.append(repr(float(end)))
    return f"{ends[0]}:{ends[1]}"


def _path(name, value):
    try:
        return os.path.abspath(os.fsdecode(os.fspath(value)))
    except TypeError:
        raise TypeError(f"{name}: give a path, not {type(value).__name__}") from None


def _output_base(value):
    """output= as an absolute base name; a folder, or a path that ends in one, is refused."""
    try:
        text = os.fsdecode(os.fspath(value))
    except TypeError:
        raise TypeError(f"output: give a path, not {type(value).__name__}") from None
    separators = tuple(s for s in (os.sep, os.altsep) if s)
    if (not text or text.endswith(separators) or os.path.basename(text) in (".", "..")
            or os.path.isdir(text)):
        raise ValueError(f"output={value!r}: give a base name for the report files (BASE makes "
                         "BASE.mpc, BASE.dat and BASE.csv), not a folder")
    return os.path.abspath(text)


# Python's names for the command line's options, in the program's messages.
_PYTHON_NAMES = {"planet": "planet", "moid-model": "moid_model", "params": "params",
                 "output": "output", "class": "orbit_class", "flag": "flags",
                 "object": "objects", "reference": "reference",
                 "reference-catalogue": "reference_catalogue",
                 **{name: name for name in _WINDOWS},
                 **{name: name for name in _SKY_WINDOWS},
                 "at": "at", "site": "site", "ephemeris-model": "ephemeris_model",
                 "dsh": "dsh", "dd": "dd", "dh": "dh", "moid-ref": "moid_ref"}


def _python_message(message, shown):
    """The program's message with Python's arguments for its options: `shown` pairs what was
    passed ("--planet 9") with what the caller wrote ("planet=9"); "--moid" alone is "moid="."""
    for given, written in shown:
        message = message.replace(given + ":", written + ":")
    return re.sub(r"--([A-Za-z][\w-]*)",
                  lambda m: _PYTHON_NAMES[m[1]] + "=" if m[1] in _PYTHON_NAMES else m[0],
                  message)


def _named_file(lines):
    """The file a fatal report names ("apparent state: unit 2 named PATH"), or None."""
    for line in lines:
        found = re.match(r"apparent state: unit \d+ named (.*)$", line)
        if found:
            return found[1]
    return None


_ERRNOS = {os.strerror(n): n for n in errno.errorcode}  # the system's texts


def _not_the_catalogues(error, params, output):
    """A fatal report about a file that is not the catalogue, as OSError (a report file) or
    ValueError (the parameter file); None for a fault in the catalogue."""
    named = _named_file(error.lines)
    if named is None:
        return None
    report = error.lines[0]
    if params is not None and named == params:
        return ValueError(f"params={named!r}: not a parameter file the program reads: {report}")
    if output is not None and named in (output + ".mpc", output + ".dat", output + ".csv"):
        why = report.partition(": ")[2]
        number = _ERRNOS.get(why)
        raised = OSError(number, why, named) if number else OSError(f"{named}: {report}")
        raised.lines = error.lines
        return raised
    return None


def _names(name, value):
    """A text or an iterable of texts, as a list."""
    names = [value] if isinstance(value, str) else list(value)
    if not names or not all(isinstance(n, str) for n in names):
        raise TypeError(f"{name}: give a text or a list of texts")
    return names


def _object_names(value):
    """Names or numbers of objects (a text, a whole number, or an iterable of them), as texts."""
    names = [value] if isinstance(value, (str, numbers.Integral)) else list(value)
    texts = []
    for name in names:
        if isinstance(name, numbers.Integral) and not isinstance(name, bool):
            name = str(int(name))
        if not isinstance(name, str):
            raise TypeError("objects: give names or numbers (texts or whole numbers)")
        texts.append(name)
    if not texts:
        raise TypeError("objects: give at least one name or number")
    return texts


def _time_text(value, name="at"):
    """A time as --at reads it: a text as it is ("2026-12-14T22:00", "now", "JD2461389.5"), a
    datetime (one without a time zone is UTC) or numpy datetime64 as ISO 8601 UTC, a number as
    a UTC Julian Date."""
    if isinstance(value, str):
        return value
    if isinstance(value, np.datetime64):
        value = pd.Timestamp(value)
    if isinstance(value, (pd.Timestamp,)) or hasattr(value, "isoformat"):
        stamp = pd.Timestamp(value)
        if stamp.tzinfo is not None:
            stamp = stamp.tz_convert("UTC").tz_localize(None)
        return stamp.strftime("%Y-%m-%dT%H:%M:%S.%f")
    if _is_number(value):
        return "JD" + repr(float(value))
    raise TypeError(f"{name}: give a time as a text, a datetime or a UTC Julian Date, "
                    f"not {type(value).__name__}")


def _site_text(value):
    """A site as --site reads it: an observatory code ("568") or (lon, lat, height)."""
    if isinstance(value, str):
        return value
    if isinstance(value, (tuple, list)) and len(value) == 3 and all(map(_is_number, value)):
        return ",".join(repr(float(x)) for x in value)
    raise TypeError("site: give an MPC observatory code (\"568\") or (east longitude deg, "
                    "latitude deg, height m)")


def select(catalogue=None, *, planet=None, moid_model=None, params=None, output=None,
           orbit_class=None, flags=None, objects=None, reference=None, reference_catalogue=None,
           at=None, site=None, ephemeris_model=None, **windows):
    """The objects of a catalogue whose elements lie in the windows, as the command line's table.

    Arguments:
        catalogue:  path of the catalogue (plain or gzip, any layout the program reads); None:
                    the one the parameter file names.
        planet:     1 (Mercury) to 8 (Neptune), or 0 for none: the planet of the Tisserand
                    parameter and the MOIDs; None: the parameter file's, else none.
        moid_model: "exact", "epoch" or "sampled": which MOID the moid window tests and the
                    reports print (as --moid-model; needs a planet); None: the command line's
                    default, exact. "sampled" is the dialogue run's search, for asteroids only
                    (a comet catalogue has no sampled MOID).
        params:     path of a parameter file that starts the settings (as --params).
        output:     base name of report files to write (BASE.mpc, BASE.dat, BASE.csv), not
                    a folder; None: no files are written.
        a, q, Q:    windows (min, max) on the semimajor axis, perihelion and aphelion distances
                    (au); e: eccentricity; i, argper, node, M, lonper, lonmed: angles (deg);
                    H: absolute magnitude; opps: oppositions (whole numbers); tisserand: the
                    Tisserand parameter with the planet; moid: the MOID with the planet (au).
                    None for an open end.
        orbit_class: a class as JPL gives it ("APO", "JFc", ...) or a list of them (--class).
        flags:      an MPC flag that must be set ("neo", "km-neo", "pha", "critical") or a list
                    of them, all required (--flag).
        reference:  a reference orbit (--reference): a designation in the catalogue ("3200",
                    "(3200) Phaethon", "109P", "C/1995 O1") or a mapping of its elements (as
                    similarity() takes them). The table gains d_sh, d_d, d_h and moid_ref_au.
        reference_catalogue: path of the catalogue where the designation is looked up.
        dsh, dd, dh, moid_ref: windows (min, max) on D_SH, D_D, D_H and the MOID (au) with the
                    reference orbit (--dsh, --dd, --dh, --moid-ref).
        at:         the time of the ephemerides (--at): a text as the command line takes it
                    ("2026-12-14T22:00", "now", "JD2461389.5"; UTC), a datetime (UTC when it
                    has no time zone) or a UTC Julian Date. The table gains ra_deg, dec_deg,
                    delta_au, r_au, phase_deg, elong_deg, v_mag, rate_arcsec_min, pa_deg,
                    x_au, y_au, z_au, and with a site alt_deg, az_deg, airmass.
        site:       where from (--site): an MPC observatory code ("568", "I41") or (east
                    longitude deg, geodetic latitude deg, height m); None: the geocentre.
        ephemeris_model: "nbody" (the default) or "twobody" (--ephemeris-model).
        V, elong, dec, delta, rate, alt: windows (min, max) on the magnitude, the solar
                    elongation (deg), the declination (deg), the distance from the observer
                    (au), the sky motion ("/min) and the altitude (deg, with a site); they need
                    at, and are decided after every other window.
        objects:    a name or number of an object, or a list of them (--object): only the objects
                    they name are kept, before the windows. Names as the catalogue packs them
                    ("03200", "PJ95O010") or as people write them (3200, "(3200) Phaethon",
                    "Phaethon", "109P", "73P-B", "P/1995 O1", "2019 AB"). A name that names no
                    object of the catalogue, or several (all kept), gives a RuntimeWarning.

    Returns:
        pandas.DataFrame with the columns of the command line's --csv table (COLUMNS): texts as
        str, numbers as float64 (NaN where empty), whole numbers as Int64, true or false as
        boolean (<NA> where empty); angles in degrees,
        distances in au, epoch_jd a Julian Date.

    Raises:
        ValueError: a setting the program refuses, with its message in Python's names (a
        parameter file that cannot be read too); TypeError: an argument of the wrong kind;
        OSError: a report file that cannot be written; CatalogueError: a fault in the
        catalogue.
    """
    arguments = []
    shown = []  # (what the program is given, what the caller wrote), for its messages

    def option(name, value, written):
        arguments.extend([name, value])
        shown.append((f"{name} {value}", written))

    if params is not None:
        params = _path("params", params)
        option("--params", params, f"params={params!r}")
    if planet is not None:
        if not isinstance(planet, numbers.Integral) or isinstance(planet, bool):
            raise TypeError(f"planet: give a whole number, not {type(planet).__name__}")
        option("--planet", str(int(planet)), f"planet={int(planet)}")
    if moid_model is not None:
        if not isinstance(moid_model, str):
            raise TypeError(f"moid_model: give a text, not {type(moid_model).__name__}")
        option("--moid-model", moid_model, f"moid_model={moid_model!r}")
    if reference is not None:
        option("--reference", _similarity.reference_text(reference), f"reference={reference!r}")
    if reference_catalogue is not None:
        path = _path("reference_catalogue", reference_catalogue)
        option("--reference-catalogue", path, f"reference_catalogue={path!r}")
    if at is not None:
        text = _time_text(at)
        option("--at", text, f"at={at!r}")
    if site is not None:
        text = _site_text(site)
        option("--site", text, f"site={site!r}")
    if ephemeris_model is not None:
        if not isinstance(ephemeris_model, str):
            raise TypeError(f"ephemeris_model: give a text, not {type(ephemeris_model).__name__}")
        option("--ephemeris-model", ephemeris_model, f"ephemeris_model={ephemeris_model!r}")
    for name, value in windows.items():
        if name not in _WINDOWS and name not in _SKY_WINDOWS and name not in _similarity.WINDOWS:
            raise TypeError(f"select() got an unexpected keyword argument '{name}'")
        if value is not None:
            option(_similarity.WINDOWS.get(name, f"--{name}"), _window_text(name, value),
                   f"{name}={value!r}")
    if orbit_class is not None:
        option("--class", ",".join(_names("orbit_class", orbit_class)),
               f"orbit_class={orbit_class!r}")
    if flags is not None:
        for flag in _names("flags", flags):
            option("--flag", flag, f"flags={flag!r}")
    if objects is not None:
        arguments += [f"--object={name}" for name in _object_names(objects)]
    if output is not None:
        output = _output_base(output)
    arguments += ["--"]
    if catalogue is not None:
        arguments += [_path("catalogue", catalogue)]
    elif params is None:
        raise ValueError("no catalogue given: give its path, or params= a parameter file that "
                         "names it")
    try:
        if _TABLE_THROUGH_CSV.get():
            return _joined(list(_chunks(arguments, output, _WHOLE_CHUNK, list)))
        return _table_frame(arguments, output)
    except ValueError as error:
        raise ValueError(_python_message(str(error), shown)) from None
    except CatalogueError as error:
        other = _not_the_catalogues(error, params, output)
        if other is None:
            raise
        raise other from None


# select's table through the program's --csv text, as select read it before the column table:
# for the benchmark and the tests that hold the two paths equal (_select_through_csv).
_TABLE_THROUGH_CSV = contextvars.ContextVar("orbsieve_table_through_csv", default=False)


def _select_through_csv(*args, **kwargs):
    """select() with its table read from the program's --csv text, as it was before."""
    token = _TABLE_THROUGH_CSV.set(True)
    try:
        return select(*args, **kwargs)
    finally:
        _TABLE_THROUGH_CSV.reset(token)


def _table_frame(arguments, output):
    """The program's table as one DataFrame, filled from its column form as it comes; a fault
    raises CatalogueError with every row the program reported before it and the fault's
    catalogue line number."""
    reader = _core.ColumnTableReader()
    try:
        for data in _run(arguments, output, columns=True):
            reader.feed(data)
    except CatalogueError as error:
        # The table ends after its last whole record, as every report file of the run.
        error.rows = _columns_frame(reader)
        error.line_number = _fault_line_number(error.lines)
        raise
    if reader.pending:
        raise RuntimeError("the program's column table ends within a record")
    return _columns_frame(reader)


def _columns_frame(reader):
    """DataFrame of the rows a ColumnTableReader holds, with the dtypes of _frame."""
    names, kinds, columns = reader.take()
    if not names:
        return _empty_frame(list(COLUMNS))
    data = {}
    for name, kind, column in zip(names, kinds, columns):
        want = _COLUMN_KINDS.get(name, kind)
        if kind == "text" and want != "text":
            column, kind = _text_as(column, want), want
        if kind == "integer":
            column = pd.arrays.IntegerArray(*column)
        elif kind == "boolean":
            column = pd.arrays.BooleanArray(*column)
        data[name] = column
    # No columns= (the dict keeps their order): pandas would copy the extension arrays.
    return pd.DataFrame(data, copy=False)


def _text_as(texts, kind):
    """A text column (object array of str, "" where empty) as the columns of `kind`: a column
    the program's table lists do not name, which the module knows (Python's float and int read
    the table's shortest texts back to the same values as the program's own reading)."""
    empty = np.fromiter((t == "" for t in texts), dtype=bool, count=len(texts))
    if kind == "real":
        return np.fromiter((float(t) if t else np.nan for t in texts), dtype=np.float64,
                           count=len(texts))
    if kind == "integer":
        return (np.fromiter((int(t) if t else 0 for t in texts), dtype=np.int64,
                            count=len(texts)), empty)
    return np.fromiter((t == "true" for t in texts), dtype=bool, count=len(texts)), empty


def _fault_line_number(lines):
    """The catalogue line (1-based) that the program's fatal report names, or None."""
    for line in lines:
        found = re.match(r"catalogue line (\d+):", line)
        if found:
            return int(found[1])
    return None


def _joined(frames):
    if len(frames) == 1:
        return frames[0]
    return pd.concat(frames, ignore_index=True)


def _element_columns(names):
    return [name for name in names if name not in _PLANET_COLUMNS]


def read_catalogue(path, *, chunksize=None, usecols=None):
    """Every record of a catalogue, with the table's element columns.

    Read in this process by the program's own record decoders, straight into the columns: the
    values are the command line's --csv table's (numbers to the bit), a fault in the catalogue
    raises CatalogueError, and Ctrl+C raises KeyboardInterrupt at once.

    Arguments:
        path:      path of the catalogue (plain or gzip, any layout the program reads).
        chunksize: None for one DataFrame; a number of rows for an iterator of DataFrames of
                   that many rows (the last may hold fewer), read while the catalogue is, in
                   memory that does not grow with the catalogue.
        usecols:   None for every column below; else the names of the columns to read (a text
                   or a list of texts), given in the table's order whatever the order asked.

    Returns:
        DataFrame (or iterator of DataFrames) with the columns of COLUMNS that need no planet:
        designation, name, H, G, epoch_jd, elements (angles deg, a au, n deg/day), U,
        oppositions, q_au, Q_au, lonper_deg, lonmed_deg, orbit_class, number, provisional,
        the MPC's flags, perihelion_jd, orbit_type; dtypes as select()'s.

    Raises:
        ValueError: a path the program cannot read, or a column that is not one of these;
        CatalogueError: a fault in the catalogue, with its line_number and the rows read
        before it (those of the chunk being read, with chunksize).
    """
    path = _path("path", path)
    names = _element_columns(COLUMNS)
    if usecols is not None:
        asked = _names("usecols", usecols)
        unknown = [name for name in asked if name not in names]
        if unknown:
            raise ValueError(f"usecols: no column {', '.join(map(repr, unknown))} "
                             "(read_catalogue's columns are COLUMNS without the planet's)")
        names = [name for name in names if name in asked]
    kinds = [_COLUMN_KINDS[name] for name in names]
    if chunksize is None:
        try:
            return _reading.whole(path, names, kinds)
        except _reading.ReadFault as fault:
            raise CatalogueError(fault.lines, fault.rows, fault.line_number) from None
    if not isinstance(chunksize, numbers.Integral) or isinstance(chunksize, bool):
        raise TypeError(f"chunksize: give a whole number, not {type(chunksize).__name__}")
    if chunksize < 1:
        raise ValueError(f"chunksize {chunksize}: give at least 1")
    return _read_chunks(path, names, kinds, int(chunksize))


def _read_chunks(path, names, kinds, chunksize):
    try:
        yield from _reading.chunks(path, names, kinds, chunksize)
    except _reading.ReadFault as fault:
        raise CatalogueError(fault.lines, fault.rows, fault.line_number) from None


def _read_catalogue_through_program(path, *, chunksize=None):
    """read_catalogue as the module read catalogues before it read them in this process: the
    program's --csv table, parsed back. Kept for the benchmark and the tests that hold the two
    paths equal."""
    arguments = ["--", _path("path", path)]
    if chunksize is None:
        return _joined(list(_chunks(arguments, None, _WHOLE_CHUNK, _element_columns)))
    return _chunks(arguments, None, int(chunksize), _element_columns)


# ---------------------------------------------------------------------------------------------
# Dynamics over arrays.

def _array(name, value):
    """value as a float64 array. Numbers only: texts, true-or-false values and masked arrays
    (whose masked values would be computed as numbers) raise TypeError; pandas' <NA> is NaN."""
    if value is None:
        raise TypeError(f"{name}: give numbers")
    if isinstance(value, np.ma.MaskedArray):
        raise TypeError(f"{name}: give numbers, not a masked array, whose masked values would "
                        "be computed (numpy.ma.filled(x, numpy.nan) gives NaN there)")
    dtype = getattr(value, "dtype", None)
    if isinstance(dtype, pd.api.extensions.ExtensionDtype) and not pd.api.types.is_bool_dtype(
            dtype) and pd.api.types.is_numeric_dtype(dtype):
        return value.to_numpy(dtype=np.float64, na_value=np.nan)
    try:
        # Lists are looked at element by element: numpy would read True as 1 and "2" as 2.
        array = np.asarray(value, dtype=object if isinstance(value, (list, tuple)) else None)
    except (TypeError, ValueError):
        raise TypeError(f"{name}: give numbers") from None
    kind = array.dtype.kind
    if kind == "O":
        for x in array.flat:
            if isinstance(x, (str, bytes, bool, np.bool_)):
                raise TypeError(f"{name}: give numbers, not {type(x).__name__}")
        try:
            return array.astype(np.float64)
        except (TypeError, ValueError):
            raise TypeError(f"{name}: give numbers") from None
    if kind not in "iuf":
        raise TypeError(f"{name}: give numbers, not {_KIND_NAMES.get(kind, array.dtype.name)}")
    return array.astype(np.float64, copy=False)


_KIND_NAMES = {"b": "bool", "U": "str", "S": "bytes", "c": "complex numbers"}


def _planet_number(planet):
    if not isinstance(planet, numbers.Integral) or isinstance(planet, bool):
        raise TypeError(f"planet: give a whole number, not {type(planet).__name__}")
    if not 1 <= planet <= 8:
        raise ValueError(f"planet {planet}: give 1 (Mercury) to 8 (Neptune)")
    return int(planet)


def _semimajor_axis(a, q, e):
    """a (au) from a, or from q where a is not given or empty (NaN); NaN for an orbit that is
    not an ellipse. a and q are arrays or None, not both None."""
    if q is not None:
        with np.errstate(divide="ignore", invalid="ignore"):
            a_from_q = np.where(e < 1, q / (1 - e), np.nan)
        if a is None:
            return a_from_q
        return np.where(np.isnan(a), a_from_q, a)
    return a


def _size(a, q):
    """The orbit's size: (a, False) or (q, True), exactly one given."""
    if (a is None) == (q is None):
        raise TypeError("give the semimajor axis a or the perihelion distance q, not both")
    return (_array("a", a), False) if a is not None else (_array("q", q), True)


def _flat(arrays):
    shaped = np.broadcast_arrays(*arrays)
    shape = shaped[0].shape
    return shape, [np.ascontiguousarray(x, dtype=np.float64).ravel() for x in shaped]


def _shaped(values, shape):
    values = values.reshape(shape)
    return values[()] if shape == () else values


def moid(*, a=None, q=None, e, i, node, argper, planet=3, model="exact", epoch_jd=None):
    """Exact MOIDs with a planet, over numpy arrays (broadcast together).

    Arguments:
        a or q:   semimajor axis (au) of an ellipse, as the asteroids' table computes from it, or
                  perihelion distance (au) of any conic (e >= 0), as the comets' table does.
        e:        eccentricity.
        i, node, argper: inclination, longitude of the ascending node, argument of perihelion
                  (deg, J2000 ecliptic).
        planet:   1 (Mercury) to 8 (Neptune).
        model:    "exact": with the planet table's orbit (the table's moid_exact_au, to the bit);
                  "epoch": with the planet's osculating orbit at epoch_jd (moid_epoch_au).
        epoch_jd: the orbits' epochs (JD, TT), for model="epoch".

    Returns:
        float64 array of MOIDs (au) of the broadcast shape (a float64 for scalars); NaN where
        no MOID exists (a given with e >= 1, bad elements, or an epoch outside the planet
        model's span).
        Computed on every core with the interpreter's lock released; Ctrl+C stops it.

    Raises:
        TypeError: values that are not numbers (texts, True or False, masked arrays: give
        NaN where a value is missing).
    """
    number = _planet_number(planet)
    if model not in ("exact", "epoch"):
        raise ValueError(f"model {model!r}: give exact or epoch")
    e = _array("e", e)
    size, from_q = _size(a, q)
    elements = [_array("argper", argper), _array("node", node), _array("i", i), e, size]
    if model == "epoch":
        if epoch_jd is None:
            raise TypeError("epoch_jd: give the epochs (JD) for model='epoch'")
        shape, flat = _flat(elements + [_array("epoch_jd", epoch_jd)])
        return _shaped(_core.epoch_moids(number, *flat, from_q=from_q), shape)
    shape, flat = _flat(elements)
    return _shaped(_core.exact_moids(number, *flat, from_q=from_q), shape)


# Names an orbit's elements may go by: the short ones and the table's column names.
_ORBIT_KEYS = {"a": ("a", "a_au"), "q": ("q", "q_au"), "e": ("e",), "i": ("i", "i_deg"),
               "node": ("node", "node_deg"), "argper": ("argper", "argper_deg")}


def _orbit(name, orbit, any_conic=False):
    try:
        keys = set(orbit.keys())
    except AttributeError:
        raise TypeError(f"{name}: give a mapping or DataFrame of elements") from None

    def get(element, required=True):
        for key in _ORBIT_KEYS[element]:
            if key in keys:
                return orbit[key]
        if required:
            raise TypeError(f"{name}: no {' or '.join(_ORBIT_KEYS[element])}")
        return None

    e = _array(f"{name} e", get("e"))
    a_given, q_given = get("a", False), get("q", False)
    if a_given is None and q_given is None:
        raise TypeError(f"{name}: no a, a_au, q or q_au")
    a_given = None if a_given is None else _array(f"{name} a", a_given)
    q_given = None if q_given is None else _array(f"{name} q", q_given)
    elements = [_array(f"{name} argper", get("argper")), _array(f"{name} node", get("node")),
                _array(f"{name} i", get("i")), e]
    if not any_conic:
        return elements + [_semimajor_axis(a_given, q_given, e)], False, None
    if a_given is None:
        return elements + [q_given], True, None
    # Both given (a table): a where it gives an ellipse, q for the rest (the open orbits,
    # whose a is empty or negative).
    return elements + [a_given], False, q_given


def moid_between(orbit1, orbit2):
    """Exact MOIDs between two orbits, over numpy arrays (broadcast together).

    Arguments:
        orbit1, orbit2: mappings (dict, DataFrame) of elements: a (or a_au) or q (or q_au) in
                        au, e, i (i_deg), node (node_deg), argper (argper_deg) in degrees.
                        Where both a and q are given (a table's a_au and q_au), a is used where
                        it gives an ellipse and q elsewhere (the open orbits, whose a is empty
                        or negative). Either may be any conic given by q (by a: an ellipse),
                        so long as one of the two is an ellipse.

    Symmetry: the MOID is a property of the two orbits, so moid_between(A, B) and
    moid_between(B, A) are the same value, to the bit, for orbits given alike (each ellipse by
    a, say): the certified search takes the less eccentric ellipse as its second orbit in
    either order, and gives its least distance, within 1e-10 au of the exact MOID. A near-
    parabolic comet's orbit is therefore walked, not taken second, against a planet's or an
    asteroid's: some tens of distance evaluations, where the other order could take up to the
    search's cap.

    Returns:
        float64 array of MOIDs (au); NaN where neither orbit is an ellipse or no MOID exists.
    """
    first, from_q, q_for_open = _orbit("orbit1", orbit1, any_conic=True)
    second, _, _ = _orbit("orbit2", orbit2)
    # An open second orbit is searched against the first where that is an ellipse: the search
    # needs an ellipse as its second orbit, and the MOID belongs to the pair.
    second_conic, second_from_q, second_q = _orbit("orbit2", orbit2, any_conic=True)
    q2 = second_conic[4] if second_from_q else second_q
    extra = [] if q_for_open is None else [q_for_open]
    tail = [] if q2 is None else [_orbit("orbit1", orbit1)[0][4], q2]
    shape, flat = _flat(first + second + extra + tail)
    moids = _core.moids_between(*flat[:10], from_q=from_q)
    if extra:
        e, a, q = flat[3], flat[4], flat[10]
        open_orbits = ~((a > 0) & (e >= 0) & (e < 1)) & ~np.isnan(q)
        if open_orbits.any():
            pick = [x[open_orbits] for x in flat[:10]]
            pick[4] = q[open_orbits]
            moids[open_orbits] = _core.moids_between(*pick, from_q=True)
    if tail:
        a1, q2 = flat[-2], flat[-1]
        e1, e2 = flat[3], flat[8]
        swap = (e2 >= 1) & (q2 > 0) & (a1 > 0) & (e1 >= 0) & (e1 < 1)
        if swap.any():
            moids[swap] = _core.moids_between(*[x[swap] for x in flat[5:9]], q2[swap],
                                              *[x[swap] for x in flat[0:4]], a1[swap],
                                              from_q=True)
    return _shaped(moids, shape)


def tisserand(*, a=None, q=None, e, i, planet=3):
    """Tisserand parameters with a planet, over numpy arrays (broadcast together).

    Arguments:
        a or q: semimajor axis (au) of an ellipse, as the asteroids' table computes from it, or
                perihelion distance (au) of any conic (e >= 0), as the comets' table does:
                T = a_p (1 - e) / q + 2 cos i sqrt(q (1 + e) / a_p).
        e: eccentricity; i: inclination (deg); planet: 1 (Mercury) to 8 (Neptune).

    Returns:
        float64 array, dimensionless, equal to the table's tisserand to the bit. NaN where the
        orbit given by a is not an ellipse (a <= 0, e < 0 or e >= 1), or the one given by q
        is no orbit (q <= 0 or e < 0).

    Raises:
        TypeError: values that are not numbers (texts, True or False, masked arrays).
    """
    number = _planet_number(planet)
    size, from_q = _size(a, q)
    shape, flat = _flat([size, _array("e", e), _array("i", i)])
    return _shaped(_core.tisserands(number, *flat, from_q=from_q), shape)


_CLASS_NAMES = np.array(_core.class_names())


def orbit_class(*, a=None, q=None, e, i, kind="asteroid"):
    """Orbit classes as JPL's Small-Body Database gives them, over numpy arrays (broadcast).

    Arguments:
        a or q: semimajor axis (au; an asteroid's as its catalogue line gives it) or perihelion
                distance (au) of any conic; e: eccentricity; i: inclination (deg).
        kind:   "asteroid" (IEO, ATE, APO, AMO, MCA, IMB, MBA, OMB, TJN, CEN, TNO, PAA, HYA, AST)
                or "comet" (HYP, PAR, JFc, ETc, CTc, JFC, HTC, COM), with Jupiter's a from the
                planet table.

    Returns:
        array of three-letter class names (str), equal to the table's orbit_class.
    """
    if kind not in ("asteroid", "comet"):
        raise ValueError(f"kind {kind!r}: give 'asteroid' or 'comet'")
    size, from_q = _size(a, q)
    shape, flat = _flat([size, _array("e", e), _array("i", i)])
    indices = _core.orbit_classes(*flat, from_q=from_q, comet=kind == "comet")
    return _shaped(_CLASS_NAMES[indices], shape)


from . import _similarity  # noqa: E402  (it uses the package's _core)
from ._similarity import similarity, pairs  # noqa: E402


# ---------------------------------------------------------------------------------------------
# Ephemerides in this process.

def _orbit_columns(orbits):
    """The conic columns of a table or of a mapping of arrays: q, e, i, node, argper, T, epoch,
    H, G and which rows are comets (those with a perihelion time perihelion_jd)."""
    def column(name, default=None):
        if name in orbits:
            return np.asarray(orbits[name], dtype=np.float64).reshape(-1)
        if default is None:
            raise ValueError(f"orbits: a column {name} is needed")
        return default

    e = column("e")
    angles = dict(incl_deg=column("i_deg"), node_deg=column("node_deg"),
                  argper_deg=column("argper_deg"))
    n = len(e)
    nan = np.full(n, np.nan)
    perihelion_jd = column("perihelion_jd", nan)
    comet = ~np.isnan(perihelion_jd)
    epoch = column("epoch_jd", nan)
    if "q_au" in orbits:
        q = column("q_au")
    else:
        q = column("a_au") * (1.0 - e)
    if not comet.all():
        # An asteroid's perihelion time from its mean anomaly, with n = k a^-1.5 as the program
        # reads an orbit record.
        a = column("a_au", np.where(e < 1, q / (1.0 - e), np.nan))
        with np.errstate(invalid="ignore", divide="ignore"):
            n_deg = np.degrees(0.01720209895 / (a * np.sqrt(a)))
            from_m = epoch - column("M_deg", nan) / n_deg
        perihelion_jd = np.where(comet, perihelion_jd, from_m)
    return dict(q_au=q, e=e, **angles, perihelion_jd=perihelion_jd, epoch_jd=epoch,
                h=column("H", nan), g=column("G", nan), comet=comet)


def ephemeris(orbits, at, site=None, model="nbody"):
    """Where the objects are in the sky at one or several times, computed in this process.

    Arguments:
        orbits: a DataFrame as read_catalogue() and select() give (asteroids and comets), or a
                mapping of arrays with its column names: e, i_deg, node_deg, argper_deg,
                epoch_jd, and q_au or a_au; M_deg for asteroids, perihelion_jd for comets (a
                row with a perihelion time is a comet: its magnitude is the comet law with its
                H and G); H and G optional (no H: no magnitude; G = 0.15 where blank).
        at:     a time (a text as --at takes it, a datetime, a UTC Julian Date) or a list of
                them: an ephemeris table for each object.
        site:   an MPC observatory code ("568") or (east longitude deg, latitude deg, height
                m); None: the geocentre.
        model:  "nbody" (integrated under the planets from the epoch) or "twobody".

    Returns:
        DataFrame, one row per object and time (object by object, each at every time in the
        order given): designation (when the orbits have one), jd_utc, then the command line's
        ephemeris columns ra_deg, dec_deg, delta_au, r_au, phase_deg, elong_deg, v_mag,
        rate_arcsec_min, pa_deg, (with a site) alt_deg, az_deg, airmass, and x_au, y_au, z_au.
        NaN where a value does not exist (no H, below the horizon for the airmass) or the
        object cannot be placed.

    Raises:
        ValueError: a time, site or model the command line refuses (its message, in Python's
        names), or a column that is missing; TypeError: an argument of the wrong kind.
    """
    times = list(at) if isinstance(at, (list, tuple, np.ndarray, pd.Series, pd.Index)) else [at]
    texts = [_time_text(t) for t in times]
    site_text = "" if site is None else _site_text(site)
    if not isinstance(model, str):
        raise TypeError(f"model: give a text, not {type(model).__name__}")
    columns = _orbit_columns(orbits)
    try:
        jd, values, topocentric = _core.ephemerides(
            columns["q_au"], columns["e"], columns["incl_deg"], columns["node_deg"],
            columns["argper_deg"], columns["perihelion_jd"], columns["epoch_jd"], columns["h"],
            columns["g"], columns["comet"], texts, site_text, model)
    except ValueError as error:
        shown = [(f"--at {text}", f"at={time!r}") for text, time in zip(texts, times)]
        shown += [(f"--site {site_text}", f"site={site!r}"),
                  (f"--ephemeris-model {model}", f"model={model!r}")]
        raise ValueError(_python_message(str(error), shown)) from None
    data = {}
    rows = len(columns["e"]) * len(texts)
    if "designation" in orbits:
        data["designation"] = np.repeat(np.asarray(orbits["designation"], dtype=object),
                                        len(texts))
    data["jd_utc"] = np.tile(jd, len(columns["e"])) if rows else np.empty(0)
    for k, name in enumerate(_EPHEMERIS_COLUMNS):
        if name in _SITE_COLUMNS and not topocentric:
            continue
        data[name] = values[:, k]
    return pd.DataFrame(data)
