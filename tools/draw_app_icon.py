"""Draws the program's icon and writes it as an ICNS file (PNG images of 16 to 512 pixels in the
container's big-endian frame: "icns", total length, then per image its type, length and PNG bytes).

Run once by hand with Debian's Python (python3-pil):
    /usr/bin/python3 tools/draw_app_icon.py src/resources/images/ostrel4.icns
The file is committed; Qt reads it through the ICNS plug-in of qt5-image-formats-plugins.
"""
import io
import struct
import sys

from PIL import Image, ImageDraw

RED = (175, 43, 59, 255)
DARK_RED = (120, 24, 38, 255)
OFFWHITE = (245, 242, 240, 255)

# ICNS types whose data is a PNG image, by edge length.
TYPES = [(b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512)]


def draw(size):
    # Drawn four times larger and reduced, so edges are smooth.
    s = size * 4
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = s // 16
    d.rounded_rectangle((m, m, s - m, s - m), radius=s // 5, fill=RED, outline=DARK_RED, width=max(1, s // 64))
    # A time series: baseline, the rise of an ablation, its plateau and the wash-out.
    w = s - 4 * m
    x0, base, top = 2 * m, s * 0.70, s * 0.34
    points = [(0.00, base), (0.22, base), (0.30, top), (0.36, top + s * 0.03), (0.46, top - s * 0.02),
              (0.56, top + s * 0.02), (0.62, top), (0.70, base - s * 0.05), (0.80, base - s * 0.01), (1.00, base)]
    line = [(x0 + fx * w, y) for fx, y in points]
    d.line(line, fill=OFFWHITE, width=max(2, s // 22), joint="curve")
    # The laser spot over the plateau: a ring around a dot.
    cx, cy, r = x0 + 0.46 * w, s * 0.22, s * 0.075
    d.ellipse((cx - r, cy - r, cx + r, cy + r), outline=OFFWHITE, width=max(1, s // 48))
    d.ellipse((cx - r / 3, cy - r / 3, cx + r / 3, cy + r / 3), fill=OFFWHITE)
    return img.resize((size, size), Image.LANCZOS)


def icns(path):
    chunks = b""
    for kind, size in TYPES:
        png = io.BytesIO()
        draw(size).save(png, format="PNG", optimize=True)
        data = png.getvalue()
        chunks += kind + struct.pack(">I", len(data) + 8) + data
    with open(path, "wb") as f:
        f.write(b"icns" + struct.pack(">I", len(chunks) + 8) + chunks)


if __name__ == "__main__":
    icns(sys.argv[1] if len(sys.argv) > 1 else "ostrel4.icns")
