#!/usr/bin/env python3
# Writes the pictures of this game: rgb.png, 2 x 1 opaque (B=32 G=64 R=192, then pure
# red), mask.png, its 2 x 1 greyscale mask (hidden, shown), and grey.png, a 2 x 1
# greyscale picture that becomes an 8-bit image.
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

png("rgb.png", 2, 1, 2, [[192, 64, 32, 255, 0, 0]])
png("mask.png", 2, 1, 0, [[0, 255]])
png("grey.png", 2, 1, 0, [[100, 200]])
