"""read_catalogue in the interpreter's own process: the compiled core reads the records with
the program's record decoders and fills numpy columns, which become the DataFrame's without a
copy."""

import warnings

import pandas as pd

from . import _core

# Rows asked of the core for a whole catalogue: all of them.
_ALL = 1 << 62


class ReadFault(Exception):
    """The catalogue's fault, with the report's lines, its line number and the rows read."""

    def __init__(self, lines, line_number, rows):
        super().__init__(lines, line_number, rows)
        self.lines, self.line_number, self.rows = lines, line_number, rows


def frame(names, kinds, columns):
    """The DataFrame of the core's columns (no copy): float64, Int64, boolean, object."""
    data = {}
    for name, kind, column in zip(names, kinds, columns):
        if kind == "integer":
            column = pd.arrays.IntegerArray(*column)
        elif kind == "boolean":
            column = pd.arrays.BooleanArray(*column)
        data[name] = column
    # No columns= (the dict keeps their order): pandas would copy the extension arrays.
    return pd.DataFrame(data, copy=False)


def _joined(frames):
    return frames[0] if len(frames) == 1 else pd.concat(frames, ignore_index=True)


def chunks(path, names, kinds, chunk_rows):
    """Yields DataFrames of up to chunk_rows rows (at least one frame, maybe empty); raises
    ReadFault with the rows of the frame being filled before the fault."""
    reader = _core.CatalogueReader(path, list(names))
    yielded = False
    while True:
        columns, fault = reader.read(chunk_rows)
        part = frame(names, kinds, columns)
        if fault is not None:
            lines, line_number = fault
            raise ReadFault(list(lines), line_number, part)
        last = len(part) < chunk_rows
        if last:
            _warn(reader)
        if len(part) or not yielded:
            yielded = True
            yield part
        # The chunk is the caller's alone: the next is read without holding this one.
        del part, columns
        if last:
            return


def whole(path, names, kinds):
    """One DataFrame of every row; ReadFault holds every row read before a fault. The core
    sizes the columns from the file's lines, or grows them in place: never a copy."""
    reader = _core.CatalogueReader(path, list(names))
    columns, fault = reader.read(_ALL)
    rows = frame(names, kinds, columns)
    if fault is not None:
        lines, line_number = fault
        raise ReadFault(list(lines), line_number, rows)
    _warn(reader)
    return rows


def _warn(reader):
    for remark in reader.remarks():
        warnings.warn(remark, RuntimeWarning, stacklevel=4)
