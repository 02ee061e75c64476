#!/usr/bin/env python3
"""Regenerates Sonafex's bitmap icons from sonafex.svg.

Writes, next to this script:
  hicolor/<n>x<n>/apps/sonafex.png  for n = 16, 32, 48 (the desktop theme)
  sonafex.ico                       icon group 128: a 32x32 and a 16x16 image,
                                    each 16 colours (4 bits per pixel) with an AND mask

The build does not run this; the generated files are committed. Run it by hand
after changing the SVG. Needs ImageMagick's `convert` and python3, nothing else.

ImageMagick only rasterises. It writes 32-bit icons, so the 4-bit ICO is
written here: every pixel is mapped to the nearest of the SVG's own fill
colours, and pixels less than half covered become transparent through the mask.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SVG = os.path.join(HERE, "sonafex.svg")
ICO = os.path.join(HERE, "sonafex.ico")
THEME_SIZES = (16, 32, 48)
ICO_SIZES = (32, 16)  # the order of the images in the icon group
PALETTE_SIZE = 16     # 4 bits per pixel

# The master rendering is large and then averaged down with a box filter: the
# drawing sits on a 16-pixel grid, so each small pixel gets its exact coverage.
# 1536 is a multiple of 16, 32 and 48. ImageMagick's own SVG renderer also
# paints one extra master pixel at right and bottom edges; at this size that
# is under 1% of a small pixel.
MASTER = 1536


def run(args, **kw):
    return subprocess.run(args, check=True, **kw)


def render_master(tmp):
    """Rasterises the SVG at MASTER x MASTER pixels; returns the PNG's path."""
    path = os.path.join(tmp, "master.png")
    with open(SVG, encoding="utf-8") as f:
        m = re.search(r'<svg[^>]*\bwidth="(\d+)"', f.read())
    if not m:
        sys.exit("make_icons: the SVG needs a width in pixels")
    density = 96 * MASTER // int(m.group(1))
    run(["convert", "-background", "none", "-density", str(density), SVG,
         "-resize", f"{MASTER}x{MASTER}!", "png32:" + path])
    return path


def downscale_args(master, n):
    return ["convert", master, "-filter", "box", "-resize", f"{n}x{n}!"]


def write_theme_png(master, n):
    out_dir = os.path.join(HERE, "hicolor", f"{n}x{n}", "apps")
    os.makedirs(out_dir, exist_ok=True)
    # No metadata chunks, so a rerun on an unchanged SVG changes no byte.
    run(downscale_args(master, n) +
        ["-strip", "-define", "png:exclude-chunks=date,time",
         "png32:" + os.path.join(out_dir, "sonafex.png")])


def read_rgba(master, n):
    """Returns n*n (r, g, b, a) tuples, top row first."""
    raw = run(downscale_args(master, n) + ["-depth", "8", "rgba:-"],
              stdout=subprocess.PIPE).stdout
    if len(raw) != n * n * 4:
        sys.exit(f"make_icons: expected {n * n * 4} bytes of RGBA, got {len(raw)}")
    return [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]


def svg_colours():
    """The SVG's fill colours, in order of first use."""
    with open(SVG, encoding="utf-8") as f:
        fills = re.findall(r'fill="#([0-9a-fA-F]{6})"', f.read())
    colours = []
    for hexcol in fills:
        rgb = tuple(int(hexcol[i:i + 2], 16) for i in (0, 2, 4))
        if rgb not in colours:
            colours.append(rgb)
    return colours


def distance(c1, c2):
    return sum((a - b) ** 2 for a, b in zip(c1, c2))


def nearest(colours, rgb):
    return min(range(len(colours)), key=lambda i: distance(colours[i], rgb))


def build_palette(images):
    """Returns the 16 palette entries and the list of entries opaque pixels may use.

    Entry 0 is black, the colour under transparent pixels. Then come the SVG's
    fills, and the free entries go to the half-way blends of two fills that
    the edges of the drawing need most, so a diagonal between orange and white
    gets a light orange rather than the nearest unrelated fill.
    """
    fills = svg_colours()
    free = PALETTE_SIZE - 1 - len([c for c in fills if c != (0, 0, 0)])
    if free < 0:
        sys.exit(f"make_icons: the SVG uses {len(fills)} colours; "
                 f"a 4-bit icon holds {PALETTE_SIZE - 1} besides black")
    blends = []
    for i, c1 in enumerate(fills):
        for c2 in fills[i + 1:]:
            mid = tuple((a + b + 1) // 2 for a, b in zip(c1, c2))
            if mid not in fills and mid not in blends:
                blends.append(mid)
    candidates = fills + blends
    uses = [0] * len(candidates)
    for pixels in images:
        for r, g, b, a in pixels:
            if a >= 128:
                uses[nearest(candidates, (r, g, b))] += 1
    ranked = sorted(range(len(fills), len(candidates)), key=lambda i: -uses[i])
    chosen = [candidates[i] for i in ranked[:free] if uses[i] > 0]
    palette = [(0, 0, 0)] + [c for c in fills + chosen if c != (0, 0, 0)]
    # Opaque pixels reach entry 0 only if the drawing itself is black.
    usable = list(range(0 if (0, 0, 0) in fills else 1, len(palette)))
    palette += [(0, 0, 0)] * (PALETTE_SIZE - len(palette))
    return palette, usable


def row_stride(bits_per_row):
    """Bitmap rows are padded to a multiple of four bytes."""
    return (bits_per_row + 31) // 32 * 4


def ico_image(pixels, n, palette, usable):
    """One BMP-in-ICO image: header, palette, bottom-up 4-bit XOR bitmap, AND mask."""
    xor_stride = row_stride(n * 4)
    and_stride = row_stride(n)
    xor = bytearray(xor_stride * n)
    mask = bytearray(and_stride * n)
    for y in range(n):
        row = n - 1 - y  # bitmaps are stored bottom row first
        for x in range(n):
            r, g, b, a = pixels[y * n + x]
            if a < 128:
                index = 0
                mask[row * and_stride + x // 8] |= 0x80 >> (x % 8)
            else:
                index = usable[nearest([palette[i] for i in usable], (r, g, b))]
            shift = 4 if x % 2 == 0 else 0  # the left pixel is the high nibble
            xor[row * xor_stride + x // 2] |= index << shift
    header = struct.pack("<IiiHHIIiiII",
                         40,          # biSize
                         n, 2 * n,    # width; height counts the mask as well
                         1, 4,        # planes, bits per pixel
                         0,           # BI_RGB
                         len(xor) + len(mask),
                         0, 0,        # pixels per metre: unused in icons
                         0, 0)        # all 16 palette entries, all important
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    return header + quads + bytes(xor) + bytes(mask)


def write_ico(master):
    pixels = [read_rgba(master, n) for n in ICO_SIZES]
    palette, usable = build_palette(pixels)
    images = [ico_image(p, n, palette, usable) for p, n in zip(pixels, ICO_SIZES)]
    directory = struct.pack("<HHH", 0, 1, len(images))  # reserved, type icon, count
    offset = len(directory) + 16 * len(images)
    entries = b""
    for n, data in zip(ICO_SIZES, images):
        # width, height, colour count, reserved, planes, bit count, size, offset
        entries += struct.pack("<BBBBHHII", n, n, PALETTE_SIZE, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(ICO, "wb") as f:
        f.write(directory + entries + b"".join(images))


def main():
    with tempfile.TemporaryDirectory(prefix="sonafex-icons-") as tmp:
        master = render_master(tmp)
        for n in THEME_SIZES:
            write_theme_png(master, n)
        write_ico(master)


if __name__ == "__main__":
    main()
