"""Writes the workbooks of the workbook reader's tests into a folder and prints, as JSON, what openpyxl
reads of each (with --dump <file>, of that one workbook; data_only: formulas as their cached values): sheet names in order, and per sheet its
cells with a value and the extent of its cells. Some workbooks are written by openpyxl, the others
are hand-made archives whose parts show what openpyxl never writes (inline and rich strings, cells
without references, cached formula values, prefixed element names, no <dimension>)."""
import datetime
import json
import os
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<workbookPr{date1904}/>
<sheets><sheet name="Raw" sheetId="1" rel:id="rId7"/><sheet name="Second" sheetId="2" rel:id="rId8"/></sheets>
</workbook>"""

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>"""

# Styles: 0 general, 1 a custom date and time, 2 two decimals (no date), 3 built-in date 14,
# 4 a custom format whose letters are all quoted or bracketed (no date), 5 elapsed hours.
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="3"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd hh:mm:ss.000"/><numFmt numFmtId="165" formatCode="[Red]0.0&quot; days&quot;"/><numFmt numFmtId="166" formatCode="[h]:mm"/></numFmts>
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="1"><fill><patternFill patternType="none"/></fill></fills>
<borders count="1"><border/></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="6"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/><xf numFmtId="2" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/><xf numFmtId="14" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/><xf numFmtId="165" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/><xf numFmtId="166" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/></cellXfs>
</styleSheet>"""

SHARED = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="4">
<si><t>TimeStamp</t></si>
<si><r><rPr><b/></rPr><t>Rich </t></r><r><t xml:space="preserve">text </t></r><rPh sb="0" eb="1"><t>phonetic</t></rPh></si>
<si><t xml:space="preserve">  </t></si>
<si><t>&lt;&amp;&gt; caf\u00e9 \u2211</t></si>
</sst>"""

# The first sheet uses the prefix "x:" for the main namespace, has no <dimension>, leaves out cell
# references in row 3 and the row number of the row after it.
SHEET1 = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<x:sheetData>
<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="B1" t="s"><x:v>1</x:v></x:c><x:c r="C1" t="s"><x:v>2</x:v></x:c><x:c r="D1" t="s"><x:v>3</x:v></x:c></x:row>
<x:row r="2"><x:c r="A2"><x:v>1.5</x:v></x:c><x:c r="B2"><x:f>A2*2</x:f><x:v>3</x:v></x:c><x:c r="C2" t="str"><x:f>"a"&amp;"b"</x:f><x:v>ab</x:v></x:c><x:c r="D2" t="b"><x:v>1</x:v></x:c><x:c r="E2" t="b"><x:v>0</x:v></x:c><x:c r="F2" t="e"><x:v>#N/A</x:v></x:c><x:c r="G2" t="inlineStr"><x:is><x:t>inline</x:t></x:is></x:c><x:c r="H2" t="inlineStr"><x:is><x:r><x:t>in</x:t></x:r><x:r><x:t>runs</x:t></x:r></x:is></x:c></x:row>
<x:row r="3"><x:c><x:v>-2.5e-3</x:v></x:c><x:c><x:v>7</x:v></x:c><x:c s="2"/><x:c s="2"><x:v>12.345</x:v></x:c></x:row>
<x:row><x:c r="A4" s="1"><x:v>43529.416666666664</x:v></x:c><x:c r="B4" s="3"><x:v>60</x:v></x:c><x:c r="C4" s="3"><x:v>59</x:v></x:c><x:c r="D4" s="3"><x:v>61</x:v></x:c><x:c r="E4" s="1"><x:v>1.25</x:v></x:c><x:c r="F4" s="4"><x:v>3</x:v></x:c><x:c r="G4" s="5"><x:v>0.75</x:v></x:c><x:c r="H4" t="n"><x:v>42</x:v></x:c></x:row>
<x:row r="7"><x:c r="C7" s="1"><x:v>44000.0000115741</x:v></x:c></x:row>
</x:sheetData>
</x:worksheet>"""

# The second sheet declares a range larger than its cells and has an empty cell of style only.
SHEET2 = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<dimension ref="B2:D5"/>
<sheetData>
<row r="2"><c r="B2"><v>1</v></c></row>
<row r="5"><c r="C5" s="2"/><c r="D5" t="s"><v>0</v></c></row>
</sheetData>
</worksheet>"""


def write_parts(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8") if isinstance(text, str) else text)


def hand_made(path, date1904=False):
    write_parts(path, {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": ROOT_RELS,
        "xl/workbook.xml": WORKBOOK.format(date1904=' date1904="1"' if date1904 else ""),
        "xl/_rels/workbook.xml.rels": WORKBOOK_RELS,
        "xl/styles.xml": STYLES,
        "xl/sharedStrings.xml": SHARED,
        "xl/worksheets/sheet1.xml": SHEET1,
        "xl/worksheets/sheet2.xml": SHEET2,
    })


def by_openpyxl(path, date1904=False):
    wb = openpyxl.Workbook()
    if date1904:
        wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Zeta"
    ws["A1"] = "text"
    ws["B1"] = 42
    ws["C1"] = -0.125
    ws["D1"] = True
    ws["E1"] = False
    ws["A2"] = datetime.datetime(2021, 3, 4, 10, 0, 1, 250000)
    ws["B2"] = datetime.datetime(1904, 1, 2, 0, 0, 0) if date1904 else datetime.datetime(1900, 1, 1, 6, 0)
    ws["C2"] = datetime.date(2019, 4, 15)
    ws["D2"] = " "
    ws["E2"] = "ünïcode ✓"
    ws["B4"] = 1e300
    second = wb.create_sheet("Alpha")
    second["C3"] = "only"
    wb.save(path)


def cell_value(v):
    if isinstance(v, datetime.datetime):
        v = v + datetime.timedelta(microseconds=500)
        v = v.replace(microsecond=(v.microsecond // 1000) * 1000)
        return {"datetime": v.isoformat(timespec="milliseconds")}
    if isinstance(v, datetime.date):
        return {"datetime": datetime.datetime(v.year, v.month, v.day).isoformat(timespec="milliseconds")}
    if isinstance(v, datetime.timedelta):
        return {"elapsed": v.total_seconds()}
    if isinstance(v, datetime.time):
        return {"time": v.isoformat()}
    if isinstance(v, bool):
        return {"bool": v}
    if isinstance(v, (int, float)):
        return {"number": v}
    return {"text": v}


def dump(path):
    wb = openpyxl.load_workbook(path, data_only=True)
    sheets = []
    for ws in wb.worksheets:
        # The extent first: iterating creates the cells of the whole range.
        extent = {"minRow": ws.min_row, "minColumn": ws.min_column, "maxRow": ws.max_row, "maxColumn": ws.max_column}
        cells = []
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None:
                    cells.append({"row": c.row, "column": c.column, **cell_value(c.value)})
        sheets.append({"name": ws.title, "cells": cells, **extent})
    return {"file": os.path.basename(path), "sheets": sheets}


def patch_declared_size(path, name, size):
    """Makes the archive's directory and local header declare another uncompressed size for one entry."""
    data = bytearray(open(path, "rb").read())
    encoded = name.encode()
    for signature, name_at, size_at in ((b"PK\x03\x04", 30, 22), (b"PK\x01\x02", 46, 24)):
        start = 0
        while True:
            i = data.find(signature, start)
            if i < 0:
                break
            if data[i + name_at:i + name_at + len(encoded)] == encoded:
                data[i + size_at:i + size_at + 4] = size.to_bytes(4, "little")
            start = i + 4
    open(path, "wb").write(bytes(data))


def sheet_with(rows, head=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            + head + "<sheetData>" + rows + "</sheetData></worksheet>")


def hostile(folder):
    """Damaged and hostile files: each is refused when opened ("open") or when its first sheet is
    selected ("select"), or reads with the range named ("range")."""
    base = {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": ROOT_RELS,
        "xl/workbook.xml": WORKBOOK.format(date1904=""),
        "xl/_rels/workbook.xml.rels": WORKBOOK_RELS,
        "xl/styles.xml": STYLES,
        "xl/sharedStrings.xml": SHARED,
        "xl/worksheets/sheet1.xml": SHEET1,
        "xl/worksheets/sheet2.xml": SHEET2,
    }
    cases = []

    def make(name, stage, changes=None, drop=(), raw=None, patch=None, expected=None):
        path = os.path.join(folder, name)
        if raw is not None:
            open(path, "wb").write(raw)
        else:
            parts = {k: v for k, v in base.items() if k not in drop}
            parts.update(changes or {})
            write_parts(path, parts)
        if patch:
            patch_declared_size(path, *patch)
        cases.append({"file": name, "stage": stage, "range": expected})

    make("text.xlsx", "open", raw=b"TimeStamp,1,2\n3,4,5\n")
    make("empty.xlsx", "open", raw=b"")
    make("noworkbook.xlsx", "open", drop=("xl/workbook.xml",))
    make("badworkbook.xlsx", "open", changes={"xl/workbook.xml": "<workbook><sheets><sheet name="})
    make("hugestyles.xlsx", "open", patch=("xl/styles.xml", 0xC0000000))
    make("nosheetpart.xlsx", "select", drop=("xl/worksheets/sheet1.xml",))
    make("truncated.xlsx", "select", changes={"xl/worksheets/sheet1.xml": SHEET1[:len(SHEET1) // 2]})
    make("doctype.xlsx", "select", changes={"xl/worksheets/sheet1.xml":
         '<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;">]>'
         + sheet_with('<row r="1"><c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row>')[len('<?xml version="1.0" encoding="UTF-8"?>\n'):]})
    make("column.xlsx", "select", changes={"xl/worksheets/sheet1.xml": sheet_with('<row r="1"><c r="XFE1"><v>1</v></c></row>')})
    make("row.xlsx", "select", changes={"xl/worksheets/sheet1.xml": sheet_with('<row r="1048577"><c><v>1</v></c></row>')})
    make("nostring.xlsx", "select", changes={"xl/worksheets/sheet1.xml": sheet_with('<row r="1"><c r="A1" t="s"><v>99</v></c></row>')})
    make("mismatch.xlsx", "select", changes={"xl/worksheets/sheet1.xml": sheet_with('<row r="1"><c r="A1"><v>1</c></v></row>')})
    make("hugesheet.xlsx", "select", patch=("xl/worksheets/sheet1.xml", 0xC0000000))
    # 200 MB declared from a few hundred compressed bytes: more than 1,000 times, a bomb.
    make("bomb.xlsx", "select", patch=("xl/worksheets/sheet1.xml", 200 * 1024 * 1024))
    # A directory that declares fewer bytes than the entry inflates to.
    make("short.xlsx", "select", patch=("xl/worksheets/sheet1.xml", 100))
    make("vast.xlsx", "range", changes={"xl/worksheets/sheet1.xml": sheet_with(
         '<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="B2"><v>2</v></c></row>',
         '<dimension ref="A1:XFD1048576"/>')}, expected=[1, 1, 2, 2])
    make("emptysheet.xlsx", "range", changes={"xl/worksheets/sheet1.xml": sheet_with("")}, expected=[0, 0, 0, 0])
    return cases


def main():
    if sys.argv[1] == "--dump":
        json.dump({"workbooks": [dump(sys.argv[2])]}, sys.stdout, ensure_ascii=False)
        return
    folder = sys.argv[1]
    made = []
    for name, make, date1904 in [("openpyxl1900.xlsx", by_openpyxl, False), ("openpyxl1904.xlsx", by_openpyxl, True),
                                 ("handmade1900.xlsx", hand_made, False), ("handmade1904.xlsx", hand_made, True)]:
        path = os.path.join(folder, name)
        make(path, date1904)
        made.append(dump(path))
    json.dump({"workbooks": made, "hostile": hostile(folder)}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
