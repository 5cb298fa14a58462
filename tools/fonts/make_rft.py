#!/usr/bin/env python3
"""Writes small .rft pre-rendered fonts for tests: every glyph is a solid block (each
pixel 255), so the pixels an engine draws from it are exact.

    make_rft.py OUTPUT --magic {rft0,rft1,rft2,rft3} --size N --codes CODES
                [--width CODE=W ...] [--default-width W] [--color RRGGBB]
                [--charset NAME] [--metric KEY=VALUE ...]

  OUTPUT          the file to write (a game names it FACE_SIZE.rft)
  --magic         the file's magic; rft2 files hold 32-bit colour glyphs
  --size N        the glyph height (the cell) in pixels
  --codes CODES   character codes with a glyph, comma-separated; each a number (decimal
                  or 0x hex) or a range FIRST-LAST. Shift_JIS codes (lead x 256 + trail)
                  unless --charset UTF-8, then UTF-16 units
  --width CODE=W  the width (advance) of one code's glyph; repeatable
  --default-width W  the width of every other glyph (default: half the size for codes
                  below 256, the size for the others)
  --color RRGGBB  colour glyphs (32-bit RGBA, alpha 255) of this colour; implied white
                  for rft2; for rft3 it also writes COLOR_32=1
  --charset NAME  rft3 only: the CHARSET of the property text ("UTF-8" chooses the
                  UTF-16 ranges)
  --metric K=V    rft3 only: a line of the property text's FONT section, such as
                  UNDERSCORE_POSITION=20; repeatable

Glyph images are PNG: 8-bit grey, or 8-bit RGBA for colour. An rft3 file's entry 0 is
the property text (written whenever the magic is rft3). Codes outside the magic's ranges
are refused.
"""
import argparse
import struct
import sys
import zlib

RANGES = {
    "rft0": [(33, 126), (161, 223), (0x8141, 0x9FFC), (0xE040, 0xEAA4), (0xF040, 0xF9FC)],
    "rft1": [(33, 126), (161, 223), (0x8140, 0x9FFC), (0xE040, 0xEAA4), (0xF040, 0xF9FC)],
}
RANGES["rft2"] = RANGES["rft1"]
RANGES["rft3"] = [(0, 0)] + RANGES["rft1"]
RANGES_RFT3_UTF8 = [(0, 0), (33, 126), (128, 0xD7FF), (0xE000, 0xFFFF)]


def entry_index(ranges, code):
    before = 0
    for first, last in ranges:
        if first <= code <= last:
            return before + code - first
        before += last - first + 1
    return None


def png(width, height, rgba=None):
    """A solid PNG: grey 255, or RGBA of the given (r, g, b) with alpha 255."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    if rgba is None:
        colour_type, pixel = 0, b"\xff"
    else:
        colour_type, pixel = 6, bytes(rgba) + b"\xff"
    row = b"\x00" + pixel * width
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * height)) +
            chunk(b"IEND", b""))


def number(text):
    return int(text, 0)


def parse_codes(text):
    codes = []
    for part in text.split(","):
        part = part.strip()
        if not part:
            continue
        if "-" in part[1:]:
            cut = part.index("-", 1)
            first, last = number(part[:cut]), number(part[cut + 1:])
            codes.extend(range(first, last + 1))
        else:
            codes.append(number(part))
    return codes


def build(magic, size, codes, widths, default_width, colour, charset, metrics):
    utf8 = magic == "rft3" and charset == "UTF-8"
    ranges = RANGES_RFT3_UTF8 if utf8 else RANGES[magic]
    if magic == "rft2" and colour is None:
        colour = (255, 255, 255)
    entries = {}
    for code in codes:
        index = entry_index(ranges, code)
        if index is None or code == 0:
            raise SystemExit("make_rft: code 0x%X has no entry in %s" % (code, magic))
        width = widths.get(code, default_width if default_width else (size + 1) // 2 if code < 256 else size)
        entries[index] = png(width, size, colour)
    if magic == "rft3":
        lines = ["[FONT]"]
        if charset:
            lines.append("CHARSET=" + charset)
        if colour is not None:
            lines.append("COLOR_32=1")
        lines.extend("%s=%s" % kv for kv in metrics)
        entries[0] = ("\r\n".join(lines) + "\r\n").encode("ascii")
    elif metrics or charset:
        raise SystemExit("make_rft: --metric and --charset need rft3")
    count = max(entries) + 1 if entries else 0
    out = bytearray(magic.encode("ascii"))
    offset = 4 + 8 * count
    table, data = bytearray(), bytearray()
    for i in range(count):
        blob = entries.get(i)
        if blob is None:
            table += struct.pack("<II", 0, 0)
        else:
            table += struct.pack("<II", offset + len(data), len(blob))
            data += blob
    return bytes(out + table + data)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("output")
    p.add_argument("--magic", required=True, choices=["rft0", "rft1", "rft2", "rft3"])
    p.add_argument("--size", required=True, type=int)
    p.add_argument("--codes", required=True)
    p.add_argument("--width", action="append", default=[])
    p.add_argument("--default-width", type=int, default=0)
    p.add_argument("--color")
    p.add_argument("--charset")
    p.add_argument("--metric", action="append", default=[])
    a = p.parse_args(argv)
    if a.size < 1:
        raise SystemExit("make_rft: the size must be at least 1")
    widths = {}
    for w in a.width:
        code, _, value = w.partition("=")
        widths[number(code)] = int(value)
    colour = None
    if a.color:
        v = int(a.color, 16)
        colour = ((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF)
    metrics = [tuple(m.split("=", 1)) for m in a.metric]
    if any(len(m) != 2 for m in metrics):
        raise SystemExit("make_rft: a metric is KEY=VALUE")
    data = build(a.magic, a.size, parse_codes(a.codes), widths, a.default_width, colour, a.charset, metrics)
    with open(a.output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
