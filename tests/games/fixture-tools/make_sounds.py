#!/usr/bin/env python3
"""Writes the small WAVE files of the sound-* game cases.

Run from anywhere: python3 tests/games/fixture-tools/make_sounds.py
Every sound is a constant level (or a short pattern) at 44100 Hz, so that the captured
output can be worked out by hand: with --fixed-clock 10 each frame adds 441 output frames.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "..", "cases")


def wave(channels, rate, bits, pcm, tag=1):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
    return b"RIFF" + struct.pack("<I", len(body)) + body


def constant16(value, frames, channels=1):
    return struct.pack("<" + "h" * (frames * channels), *([value] * (frames * channels)))


def write(case, name, data):
    folder = os.path.join(CASES, case, *os.path.dirname(name).split("/")) if "/" in name else os.path.join(CASES, case)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(CASES, case, name), "wb") as f:
        f.write(data)


# sound-levels: a 100 ms level of 8000 for gains, pans, group gains and master volumes.
write("sound-levels", "c8000.wav", wave(1, 44100, 16, constant16(8000, 4410)))

# sound-fade: a level of 8000 that loops, faded in and out.
write("sound-fade", "loop8000.wav", wave(1, 44100, 16, constant16(8000, 441)))

# sound-intro-loop: an intro of 1000 frames at 1000, its loop part of 300 frames at
# 2000 (stereo, so the two sides show the join together), and a second pair whose loop
# part is mono and so does not join.
write("sound-intro-loop", "m_a.wav", wave(2, 44100, 16, constant16(1000, 1000, 2)))
write("sound-intro-loop", "m_b.wav", wave(2, 44100, 16, constant16(2000, 300, 2)))
write("sound-intro-loop", "n_a.wav", wave(2, 44100, 16, constant16(3000, 441, 2)))
write("sound-intro-loop", "n_b.wav", wave(1, 44100, 16, constant16(4000, 441)))

# sound-finish: a 50 ms effect and a 250 ms one at 22050 Hz, 8 bits (value 160: +32 x 256).
write("sound-finish", "short.wav", wave(1, 44100, 16, constant16(5000, 2205)))
write("sound-finish", "long8.wav", wave(1, 22050, 8, bytes([160]) * 5512))

# sound-errors: a WAVE file in a format the engine does not play (IEEE float), one with
# three channels, and a text file.
write("sound-errors", "float.wav", wave(1, 44100, 32, b"\0" * 16, tag=3))
write("sound-errors", "three.wav", wave(3, 44100, 16, b"\0" * 12))
write("sound-errors", "text.wav", b"not a sound\n")

# sound-pack: the sound comes from a pack built from the data folder.
write("sound-pack", "data/se/p6000.wav", wave(1, 44100, 16, constant16(6000, 882)))
