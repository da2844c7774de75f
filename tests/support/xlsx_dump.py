"""Prints an xlsx workbook's first sheet as JSON, the way a spreadsheet
program sees it: values and formulas (with their cached results), fonts,
fills, borders, number formats, alignment, merged ranges, row heights and
column widths. Used by the workbook tests through Debian's python3-openpyxl."""
import json
import sys

import openpyxl


def colour(c):
    if c is None or c.rgb is None or not isinstance(c.rgb, str):
        return None
    return c.rgb[-6:].upper()


def main(path):
    book = openpyxl.load_workbook(path)
    cached = openpyxl.load_workbook(path, data_only=True)
    sheet = book.worksheets[0]
    values = cached.worksheets[0]
    cells = {}
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            b = cell.border
            cells[cell.coordinate] = {
                "value": cell.value if not isinstance(cell.value, (int, float)) or isinstance(cell.value, bool) else float(cell.value),
                "type": cell.data_type,
                "cached": values[cell.coordinate].value,
                "font": [cell.font.name, cell.font.sz, bool(cell.font.b), colour(cell.font.color)],
                "fill": [cell.fill.fill_type, colour(cell.fill.fgColor)],
                "border": [[side.style, colour(side.color)] for side in (b.left, b.right, b.top, b.bottom)],
                "format": cell.number_format,
                "align": [cell.alignment.horizontal, cell.alignment.vertical],
            }
    print(json.dumps({
        "sheets": book.sheetnames,
        "merged": [str(r) for r in sheet.merged_cells.ranges],
        "max_row": sheet.max_row,
        "heights": {str(k): v.height for k, v in sheet.row_dimensions.items() if v.height is not None},
        "widths": {k: v.width for k, v in sheet.column_dimensions.items()},
        "cells": cells,
    }, default=str))


def values(path):
    """Every sheet's rows of cached values, by sheet name ("--values")."""
    book = openpyxl.load_workbook(path, data_only=True)
    print(json.dumps({sheet.title: [list(row) for row in sheet.iter_rows(values_only=True)]
                      for sheet in book.worksheets}, default=str))


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[2] == "--values":
        values(sys.argv[1])
    else:
        main(sys.argv[1])
