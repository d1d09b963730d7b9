"""Draws the two pictures the start pages show: the program's logo and the Python-scripting badge.

Run once by hand with Debian's Python (python3-pil); the PNG files it writes are committed under
src/resources/images.
"""
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

RED = (175, 43, 59, 255)
OFFWHITE = (240, 240, 240, 255)


def font(size):
    for name in ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                 "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"):
        if Path(name).exists():
            return ImageFont.truetype(name, size)
    return ImageFont.load_default()


def logo(path):
    # A laser spot (a red ring around a dot) followed by the word mark.
    w, h = 1000, 400
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse((40, 80, 280, 320), outline=RED, width=30)
    d.ellipse((125, 165, 195, 235), fill=RED)
    d.text((320, 200), "ostrel", font=font(140), fill=RED, anchor="lm")
    d.text((880, 200), "4", font=font(140), fill=RED, anchor="lm")
    img.save(path)


def badge(path):
    # Two interleaved brackets around a prompt: the scripting badge.
    s = 256
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((8, 8, s - 8, s - 8), radius=48, fill=(55, 95, 145, 255))
    d.text((s // 2, s // 2 - 6), ">_", font=font(120), fill=(255, 212, 59, 255), anchor="mm")
    img.save(path)


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "src/resources/images")
    out.mkdir(parents=True, exist_ok=True)
    logo(out / "Ostrel_logo_red_noBkg2.png")
    badge(out / "python.png")
