"""Counts the markers of analyses in pictures of the age figures, read with PIL.

    analysis_marks.py <picture.png | report.html>...

A marker is a filled disc in the analyses' blue (red and green at most 60, blue at least 200), so it
holds a solid 3 x 3 block of that blue; the outline of an ellipse, one pixel wide, never does. Each
picture is a PNG file, or each PNG image an HTML report embeds (data:image/png;base64,...). Prints
JSON: per picture, in order, {"source": file, "marks": [pixels of each marker's spot, largest first]}.
"""
import base64
import io
import json
import re
import sys

import numpy
from PIL import Image
from scipy import ndimage


def marks(image):
    rgb = numpy.asarray(image.convert("RGB")).astype(int)
    blue = (rgb[:, :, 0] <= 60) & (rgb[:, :, 1] <= 60) & (rgb[:, :, 2] >= 200)
    solid = ndimage.binary_erosion(blue, structure=numpy.ones((3, 3)))
    spots, count = ndimage.label(blue, structure=numpy.ones((3, 3)))
    # The spots of the blue that hold a solid core.
    kept = sorted({int(label) for label in spots[solid]} - {0})
    sizes = ndimage.sum(blue, spots, kept) if kept else []
    return sorted((int(s) for s in numpy.atleast_1d(sizes)), reverse=True)


def pictures(path):
    if path.endswith(".html"):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for data in re.findall(r"data:image/png;base64,([A-Za-z0-9+/=]+)", text):
            yield Image.open(io.BytesIO(base64.b64decode(data)))
    else:
        yield Image.open(path)


def main(paths):
    found = []
    for path in paths:
        for image in pictures(path):
            found.append({"source": path, "marks": marks(image)})
    print(json.dumps(found))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
