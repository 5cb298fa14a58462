#!/usr/bin/env python3
# Writes rule.png: a 32 x 48 greyscale ramp, value 8 * x in column x, so that tiled to the
# 64 x 48 screen columns x and x + 32 switch together.
import os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixture-tools"))
sys.dont_write_bytecode = True  # no __pycache__ beside the fixtures
from png import write_png

write_png("rule.png", 32, 48, 0, [[8 * x for x in range(32)] for _ in range(48)])
