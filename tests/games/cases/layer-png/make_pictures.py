#!/usr/bin/env python3
# Writes the pictures of this game: pic.png, 4 x 2 RGBA (top row red, green, blue, white;
# bottom row black, half-transparent red, transparent white, grey), and grey.png, a 2 x 1
# greyscale picture (a 32-bit one is refused as a mask).
import os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixture-tools"))
sys.dont_write_bytecode = True  # no __pycache__ beside the fixtures
from png import write_png

write_png("pic.png", 4, 2, 6, [
    [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255],
    [0, 0, 0, 255, 255, 0, 0, 128, 255, 255, 255, 0, 128, 128, 128, 255],
])
write_png("grey.png", 2, 1, 0, [[0, 255]])
