#!/usr/bin/env python3
# Writes the pictures of this game: pic.png, 4 x 2 RGBA (top row red, green, blue, white;
# bottom row black, half-transparent red, transparent white, grey), and grey.png, a 2 x 1
# greyscale picture (a 32-bit one is refused as a mask).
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

png("pic.png", 4, 2, 6, [
    [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255],
    [0, 0, 0, 255, 255, 0, 0, 128, 255, 255, 255, 0, 128, 128, 128, 255],
])
png("grey.png", 2, 1, 0, [[0, 255]])
