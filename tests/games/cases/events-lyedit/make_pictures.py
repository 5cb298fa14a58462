#!/usr/bin/env python3
# Writes the pictures of this game: rgb.png, 2 x 1 opaque (B=32 G=64 R=192, then pure
# red), mask.png, its 2 x 1 greyscale mask (hidden, shown), and grey.png, a 2 x 1
# greyscale picture that becomes an 8-bit image.
import os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixture-tools"))
sys.dont_write_bytecode = True  # no __pycache__ beside the fixtures
from png import write_png

write_png("rgb.png", 2, 1, 2, [[192, 64, 32, 255, 0, 0]])
write_png("mask.png", 2, 1, 0, [[0, 255]])
write_png("grey.png", 2, 1, 0, [[100, 200]])
