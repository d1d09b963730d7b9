"""Reads a QA/QC report (HTML on stdin) with Python's own html.parser and prints what a reader of the
report sees, as JSON: the heading texts, the header cells, the table rows with each cell's text and
colour, the style text, the embedded images (size and whether they hold more than one colour), the
tags opened inside the body that a report must never carry (script, and markup that came from data),
the tags left unclosed (the body itself is left open by design), and in a report file the verdict
above the report with the findings listed under it."""
import base64
import io
import json
import re
import struct
import sys
import zlib
from html.parser import HTMLParser

VOID = {"img", "br", "meta", "hr"}


def png_facts(data):
    """Width, height and whether more than one pixel value occurs, from the PNG bytes alone."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos = 8
    width = height = bit_depth = colour_type = 0
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, bit_depth, colour_type = struct.unpack(">IIBB", chunk[:10])
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    stride = width * channels * bit_depth // 8
    # Filter bytes aside, a blank image has one byte pattern per pixel everywhere; reading the rows'
    # distinct bytes is enough to tell a drawn figure from an empty one.
    rows = [raw[1 + r * (stride + 1):(r + 1) * (stride + 1)] for r in range(height)]
    distinct = len(set(rows)) > 1 or len(set(rows[0])) > channels if rows else False
    return {"width": width, "height": height, "drawn": distinct}


class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.headings = []
        self.headers = []
        self.rows = []
        self.images = []
        self.style = ""
        self.foreign = []
        self.text = None
        self.cell = None
        self.verdict = None
        self.findings = []
        self.in_verdict = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag not in VOID:
            self.stack.append(tag)
        if tag in ("h1", "h2", "h3"):
            self.text = ""
        elif tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = {"tag": tag, "text": "", "style": a.get("style", "")}
        elif tag == "img":
            src = a.get("src", "")
            m = re.match(r"data:image/png;base64,(.*)$", src, re.S)
            facts = png_facts(base64.b64decode(m.group(1))) if m else None
            self.images.append(facts)
        elif tag == "div" and a.get("id") == "verdict":
            self.in_verdict = True
            self.verdict = ""
        elif tag == "li" and self.in_verdict:
            self.findings.append("")
        elif tag in ("script", "i", "u", "iframe", "a", "x"):
            self.foreign.append(tag)
        elif tag == "b" and self.cell is not None and self.cell["tag"] == "td":
            self.foreign.append(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if self.stack and self.stack[-1] == tag:
            self.stack.pop()
        else:
            self.stack.append("/" + tag)
        if tag == "div" and self.in_verdict:
            self.in_verdict = False
        if tag in ("h1", "h2", "h3") and self.text is not None:
            self.headings.append(self.text)
            self.text = None
        elif tag in ("td", "th") and self.cell is not None:
            if self.cell["tag"] == "th":
                self.headers.append(self.cell["text"])
            elif self.rows:
                colour = re.search(r"color:([^;\"]*)", self.cell["style"])
                self.rows[-1].append({"text": self.cell["text"], "colour": colour.group(1) if colour else ""})
            self.cell = None

    def handle_data(self, data):
        if self.in_verdict and "li" in self.stack:
            self.findings[-1] += data
        elif self.in_verdict and "p" in self.stack:
            self.verdict += data
        if self.stack and self.stack[-1] == "style":
            self.style += data
        if self.text is not None:
            self.text += data
        if self.cell is not None:
            self.cell["text"] += data


reader = Reader()
reader.feed(sys.stdin.read())
reader.close()
print(json.dumps({
    "headings": reader.headings,
    "headers": reader.headers,
    "rows": [r for r in reader.rows if r],
    "images": reader.images,
    "style": reader.style,
    "foreign": reader.foreign,
    "unclosed": [t for t in reader.stack if t != "body"],
    "verdict": reader.verdict,
    "findings": reader.findings,
}))
