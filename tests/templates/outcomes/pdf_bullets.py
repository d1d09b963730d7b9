"""Where the list bullets of a PDF's first page stand beside the text they mark.

Arguments: the PDF, a folder for the page's picture, then phrases (the first words of list items).
Prints JSON: "words", the page's words in reading order, and per phrase "items": the phrase's box
(top and bottom, in points from the page's top) and the vertical middles of the dark marks left of
its first word within 3 cm above or below it, read from the page drawn by pdftoppm.
"""
import json
import os
import re
import subprocess
import sys

from PIL import Image

pdf, folder, phrases = sys.argv[1], sys.argv[2], sys.argv[3:]
DPI = 144
SCALE = DPI / 72.0

box = subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, "-"], check=True,
                     capture_output=True, text=True).stdout
words = [(float(a), float(b), float(c), float(d), html_word)
         for a, b, c, d, html_word in re.findall(
             r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', box)]

prefix = os.path.join(folder, "page")
subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-r", str(DPI), "-png", "-singlefile", pdf, prefix], check=True)
page = Image.open(prefix + ".png").convert("L")
width, height = page.size


def marks(x_min, y_from, y_to):
    """The vertical middles (pt) of the dark marks between 20 pt and 2 pt left of x_min, rows y_from
    to y_to (pt), each mark a run of rows with a dark pixel."""
    left, right = max(0, int((x_min - 20) * SCALE)), max(0, int((x_min - 2) * SCALE))
    dark = [any(page.getpixel((x, y)) < 128 for x in range(left, right))
            for y in range(max(0, int(y_from * SCALE)), min(height, int(y_to * SCALE)))]
    first = max(0, int(y_from * SCALE))
    middles, start = [], None
    for i, d in enumerate(dark + [False]):
        if d and start is None:
            start = i
        elif not d and start is not None:
            middles.append((first + (start + i - 1) / 2.0) / SCALE)
            start = None
    return middles


items = []
texts = [w[4] for w in words]
for phrase in phrases:
    parts = phrase.split()
    found = None
    for i in range(len(texts) - len(parts) + 1):
        if texts[i:i + len(parts)] == parts:
            found = words[i]
            break
    if found is None:
        items.append({"phrase": phrase, "found": False})
        continue
    x_min, y_min, _, y_max, _ = found
    # The mark may stand anywhere from 3 cm above the words to 3 cm below them.
    items.append({"phrase": phrase, "found": True, "top": y_min, "bottom": y_max,
                  "marks": marks(x_min, y_min - 85, y_max + 85)})
json.dump({"words": texts, "items": items}, sys.stdout)
