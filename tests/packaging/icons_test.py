#!/usr/bin/env python3
"""Checks the committed icons: the Windows icon group and the theme PNGs.

sonafex.ico must hold exactly two images, 32x32 then 16x16, each a 16-colour
(4 bits per pixel) bitmap with its AND mask, whose transparent pixels are
black in the colour bitmap so they stay transparent when drawn. The theme
PNGs must be RGBA at the size their folder names.
Argument: the icons folder.
"""

import os
import shutil
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

ICONS = sys.argv.pop(1) if len(sys.argv) > 1 else None


def stride(bits):
    return (bits + 31) // 32 * 4


def read(name):
    with open(os.path.join(ICONS, name), "rb") as f:
        return f.read()


class IcoImage:
    """One decoded BMP-in-ICO image: palette indices and the mask, top row first."""

    def __init__(self, data, entry_size):
        (self.header_size, self.width, self.height2, self.planes, self.bpp,
         self.compression, self.image_size, _, _, self.colours_used,
         _) = struct.unpack_from("<IiiHHIIiiII", data, 0)
        n = self.width
        palette_count = self.colours_used or (1 << self.bpp)
        self.palette = [struct.unpack_from("<BBBB", data, 40 + 4 * i) for i in range(palette_count)]
        xor_at = 40 + 4 * palette_count
        xor_stride, and_stride = stride(n * self.bpp), stride(n)
        and_at = xor_at + xor_stride * n
        self.expected_size = and_at + and_stride * n
        self.entry_size = entry_size
        self.indices, self.transparent = [], []
        if self.bpp != 4 or len(data) < self.expected_size:
            return
        for y in range(n):
            row = n - 1 - y  # stored bottom row first
            for x in range(n):
                byte = data[xor_at + row * xor_stride + x // 2]
                self.indices.append(byte >> 4 if x % 2 == 0 else byte & 0x0F)
                bit = data[and_at + row * and_stride + x // 8] & (0x80 >> (x % 8))
                self.transparent.append(bit != 0)


class WindowsIconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = read("sonafex.ico")

    def entries(self):
        reserved, kind, count = struct.unpack_from("<HHH", self.data, 0)
        self.assertEqual((reserved, kind), (0, 1), "not an icon file")
        return [struct.unpack_from("<BBBBHHII", self.data, 6 + 16 * i) for i in range(count)]

    def images(self):
        result = []
        for (_, _, _, _, _, _, size, offset) in self.entries():
            self.assertLessEqual(offset + size, len(self.data), "image runs past the end of the file")
            result.append(IcoImage(self.data[offset:offset + size], size))
        return result

    def test_directory_lists_32_then_16_at_4_bits(self):
        entries = self.entries()
        self.assertEqual(len(entries), 2)
        for (width, height, colours, reserved, planes, bpp, _, _), n in zip(entries, (32, 16)):
            with self.subTest(size=n):
                self.assertEqual((width, height), (n, n))
                self.assertEqual(colours, 16)
                self.assertEqual(reserved, 0)
                self.assertEqual((planes, bpp), (1, 4))

    def test_images_do_not_overlap_and_fill_the_file(self):
        spans = sorted((offset, offset + size) for (*_, size, offset) in self.entries())
        self.assertEqual(spans[0][0], 6 + 16 * len(spans))
        for (_, end), (start, _) in zip(spans, spans[1:]):
            self.assertEqual(end, start)
        self.assertEqual(spans[-1][1], len(self.data))

    def test_bitmap_headers_match_the_directory(self):
        for image, n in zip(self.images(), (32, 16)):
            with self.subTest(size=n):
                self.assertEqual(image.header_size, 40)  # BITMAPINFOHEADER
                self.assertEqual(image.width, n)
                self.assertEqual(image.height2, 2 * n)   # colour bitmap plus mask
                self.assertEqual((image.planes, image.bpp, image.compression), (1, 4, 0))
                self.assertEqual(len(image.palette), 16)
                self.assertEqual(image.expected_size, image.entry_size)

    def test_transparent_pixels_are_black_in_the_colour_bitmap(self):
        for image, n in zip(self.images(), (32, 16)):
            with self.subTest(size=n):
                for index, clear in zip(image.indices, image.transparent):
                    if clear:
                        self.assertEqual(image.palette[index][:3], (0, 0, 0))

    def test_each_image_is_a_picture(self):
        # Some pixels opaque, some transparent, and several colours in use.
        for image, n in zip(self.images(), (32, 16)):
            with self.subTest(size=n):
                opaque = [i for i, clear in zip(image.indices, image.transparent) if not clear]
                self.assertGreater(len(opaque), n * n // 4)
                self.assertLess(len(opaque), n * n)
                self.assertGreaterEqual(len({image.palette[i] for i in opaque}), 4)

    @unittest.skipUnless(shutil.which("identify"), "ImageMagick is not installed")
    def test_imagemagick_reads_two_4_bit_images(self):
        out = subprocess.run(["identify", "-format", "%w %h %z\n",
                              os.path.join(ICONS, "sonafex.ico")],
                             check=True, capture_output=True, text=True).stdout.split("\n")
        self.assertEqual([line for line in out if line], ["32 32 4", "16 16 4"])


class ThemeIconTest(unittest.TestCase):
    def test_pngs_are_rgba_at_their_folder_size(self):
        for n in (16, 32, 48):
            with self.subTest(size=n):
                data = read(f"hicolor/{n}x{n}/apps/sonafex.png")
                self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                length, kind = struct.unpack_from(">I4s", data, 8)
                self.assertEqual((length, kind), (13, b"IHDR"))
                width, height, depth, colour_type = struct.unpack_from(">IIBB", data, 16)
                self.assertEqual((width, height, depth, colour_type), (n, n, 8, 6))

    def test_svg_is_square_and_scalable(self):
        root = ET.fromstring(read("sonafex.svg"))
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        _, _, w, h = (float(v) for v in root.get("viewBox").split())
        self.assertEqual(w, h)


if __name__ == "__main__":
    if not ICONS:
        sys.exit("usage: icons_test.py ICONS_FOLDER")
    unittest.main(verbosity=2)
