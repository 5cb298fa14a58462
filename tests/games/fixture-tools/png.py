"""The one PNG writer of the game-case picture generators: 8 bits per sample, no filter,
default zlib level, so the same rows always give the same file bytes."""
import struct
import zlib


def write_png(path, width, height, colour_type, rows):
    """rows: lists of bytes per row, already in file order (R, G, B[, A] or grey)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))
