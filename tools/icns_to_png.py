"""Writes the PNG images of an ICNS file as the hicolor icon theme lays them out:
<output>/<n>x<n>/apps/<name>.png for each image of edge n.

Used by the build (cmake/OstrelInstall.cmake) with Debian's Python:
    /usr/bin/python3 tools/icns_to_png.py src/resources/images/ostrel4.icns <output> <name>
Only the PNG-carrying types that tools/draw_app_icon.py writes are read.
"""
import os
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_images(data):
    if len(data) < 8 or data[:4] != b"icns":
        raise ValueError("not an ICNS file")
    total = struct.unpack(">I", data[4:8])[0]
    if total > len(data):
        raise ValueError("ICNS length %d beyond the file's %d bytes" % (total, len(data)))
    offset = 8
    while offset + 8 <= total:
        kind, length = struct.unpack(">4sI", data[offset:offset + 8])
        if length < 8 or offset + length > total:
            raise ValueError("ICNS entry %r of length %d runs past the file" % (kind, length))
        payload = data[offset + 8:offset + length]
        if payload.startswith(PNG_SIGNATURE) and len(payload) >= 24:
            # The IHDR chunk follows the signature: width and height as big-endian integers.
            width, height = struct.unpack(">II", payload[16:24])
            if width == height:
                yield width, payload
        offset += length


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: icns_to_png.py <file.icns> <output folder> <icon name>\n")
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    written = 0
    for size, png in png_images(data):
        folder = os.path.join(argv[2], "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, argv[3] + ".png"), "wb") as out:
            out.write(png)
        written += 1
    if not written:
        sys.stderr.write("%s holds no PNG images\n" % argv[1])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
