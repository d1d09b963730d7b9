"""Dumps a workbook as JSON, as openpyxl reads it: every sheet in order with its cells (value, kind,
font, number format), row formats, column widths and images, and the active sheet."""
import datetime
import json
import re
import sys

import openpyxl
from openpyxl.utils import get_column_letter


# The format spells control characters as _xHHHH_, and spreadsheet programs show the characters.
# openpyxl itself decodes only the escaped underscore (_x005F_) of a text that looks like such a
# spelling, so the dump decodes the control characters.
ESCAPE = re.compile(r"_x(00[01][0-9A-Fa-f])_")


def cell_value(cell):
    v = cell.value
    if isinstance(v, str):
        return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), v)
    if isinstance(v, datetime.datetime):
        # Spreadsheet times are day fractions: round to the millisecond they were written with.
        v = v + datetime.timedelta(microseconds=500)
        v = v.replace(microsecond=(v.microsecond // 1000) * 1000)
        return v.isoformat(timespec="milliseconds")
    return v


def sheet_dump(ws):
    cells = []
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            cells.append({
                "row": c.row,
                "column": c.column,
                "value": cell_value(c),
                "type": c.data_type,
                "bold": bool(c.font and c.font.b),
                "italic": bool(c.font and c.font.i),
                "format": c.number_format,
            })
    rows = {}
    for index, dim in ws.row_dimensions.items():
        if dim.customFormat:
            rows[str(index)] = {"bold": bool(dim.font and dim.font.b), "italic": bool(dim.font and dim.font.i)}
    widths = {}
    for dim in ws.column_dimensions.values():
        if dim.customWidth and dim.min:
            for column in range(dim.min, dim.max + 1):
                widths[get_column_letter(column)] = dim.width
    return {
        "name": ws.title,
        "cells": cells,
        "rowFormats": rows,
        "widths": widths,
        "images": [{"row": img.anchor._from.row + 1, "column": img.anchor._from.col + 1} for img in ws._images],
        "maxRow": ws.max_row,
        "maxColumn": ws.max_column,
    }


def main():
    wb = openpyxl.load_workbook(sys.argv[1])
    out = {"sheets": [sheet_dump(ws) for ws in wb.worksheets], "active": wb.active.title}
    json.dump(out, sys.stdout, ensure_ascii=False, allow_nan=False)


if __name__ == "__main__":
    main()
