#!/usr/bin/env python3
# Writes rule.png: a 32 x 48 greyscale ramp, value 8 * x in column x, so that tiled to the
# 64 x 48 screen columns x and x + 32 switch together.
import struct, zlib

def png(path, width, height, colour_type, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))

png("rule.png", 32, 48, 0, [[8 * x for x in range(32)] for _ in range(48)])
