#!/usr/bin/env python3
"""Writes the small PNG and PSD pictures of the pictures-* game cases.

Run from anywhere: python3 tests/games/fixture-tools/make_pictures.py
The JPEG pictures come from make_jpeg.cpp (see its header). Every picture is tiny and
its pixel values are chosen so that expected screen pixels can be worked out by hand.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ beside the fixtures
from png import write_png

CASES = os.path.join(HERE, "..", "cases")


def case_path(case, name):
    return os.path.join(CASES, case, name)


# tile.png: 4 x 4 RGB; pixel (x, y) = (30 + 60x, 30 + 60y, 100), so every pixel names its
# place: red 1e 5a 96 d2 by column, green likewise by row.
def tile_rows():
    return [[v for x in range(4) for v in (30 + 60 * x, 30 + 60 * y, 100)] for y in range(4)]


# ramp.png: 4 x 4 grey mask, by column 0, 64, 128, 255.
RAMP = [0, 64, 128, 255]

# rgba.png: 4 x 4 RGBA, the colours of tile.png with alpha by row 255, 192, 64, 0.
ROW_ALPHA = [255, 192, 64, 0]


def rgba_rows():
    return [[v for x in range(4) for v in (30 + 60 * x, 30 + 60 * y, 100, ROW_ALPHA[y])] for y in range(4)]


def packbits(row):
    """PackBits with both run kinds; a 128 header (a no-op) leads every row."""
    out = bytearray([128])
    i = 0
    while i < len(row):
        j = i
        while j < len(row) and row[j] == row[i] and j - i < 128:
            j += 1
        if j - i >= 2:
            out += bytes([257 - (j - i), row[i]])
            i = j
            continue
        j = i
        while j < len(row) and (j + 1 >= len(row) or row[j + 1] != row[j]) and j - i < 128:
            j += 1
        out += bytes([j - i - 1]) + bytes(row[i:j])
        i = j
    return bytes(out)


def write_psd(path, width, height, planes, rle):
    """planes: channel planes (R, G, B[, A]), each height rows of width values."""
    head = b"8BPS" + struct.pack(">H", 1) + b"\0" * 6
    head += struct.pack(">HIIHH", len(planes), height, width, 8, 3)
    # Colour-mode data, image resources, layer and mask section: empty, except a few
    # resource bytes that must be skipped over.
    head += struct.pack(">I", 0) + struct.pack(">I", 4) + b"8BIM" + struct.pack(">I", 0)
    if not rle:
        body = struct.pack(">H", 0) + b"".join(bytes(r) for p in planes for r in p)
    else:
        rows = [packbits(r) for p in planes for r in p]
        body = struct.pack(">H", 1) + b"".join(struct.pack(">H", len(r)) for r in rows) + b"".join(rows)
    with open(path, "wb") as f:
        f.write(head + body)


def main():
    for case in ("pictures-transform", "pictures-mask-clip"):
        write_png(case_path(case, "tile.png"), 4, 4, 2, tile_rows())
    write_png(case_path("pictures-mask-clip", "ramp.png"), 4, 4, 0, [RAMP] * 4)
    write_png(case_path("pictures-mask-clip", "rgba.png"), 4, 4, 6, rgba_rows())

    # Stored matted against white: (R, G, B, A) as in the file.
    matte = [[(255, 0, 0, 255), (191, 191, 191, 128)], [(224, 239, 254, 192), (10, 20, 30, 0)]]
    write_psd(case_path("pictures-decoders", "matte.psd"), 2, 2,
              [[[px[c] for px in row] for row in matte] for c in range(4)], rle=False)
    # 3 channels, PackBits: runs and literals.
    opaque = [[(200, 10, 20)] * 3 + [(1, 2, 3)], [(5, 6, 7), (8, 9, 10), (40, 50, 60), (40, 50, 60)]]
    write_psd(case_path("pictures-decoders", "opaque.psd"), 4, 2,
              [[[px[c] for px in row] for row in opaque] for c in range(3)], rle=True)
    # 4 channels whose alpha is all 0: shown opaque.
    clear = [[(90, 80, 70, 0), (60, 50, 40, 0)]]
    write_psd(case_path("pictures-decoders", "clear.psd"), 2, 1,
              [[[px[c] for px in row] for row in clear] for c in range(4)], rle=True)

    # The surface-cache case: sizes in bytes are what the memory report adds up.
    big = [[v for x in range(16) for v in (x * 16, 0, 0, 255)] for y in range(16)]
    write_png(case_path("pictures-cache", "a.png"), 16, 16, 6, big)                      # 1024 bytes
    write_png(case_path("pictures-cache", "b.png"), 8, 8, 2, [[0, 200, 0] * 8] * 8)      # 256 bytes
    write_png(case_path("pictures-cache", "c.png"), 16, 16, 2, [[0, 0, 200] * 16] * 16)  # 1024 bytes
    write_png(case_path("pictures-cache", "m.png"), 4, 4, 0, [[255] * 4] * 4)            # 16 bytes


if __name__ == "__main__":
    main()
