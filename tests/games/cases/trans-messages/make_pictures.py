#!/usr/bin/env python3
# Writes colour.png, a 4 x 4 RGB picture: a rule picture must be greyscale.
import os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixture-tools"))
sys.dont_write_bytecode = True  # no __pycache__ beside the fixtures
from png import write_png

write_png("colour.png", 4, 4, 2, [[128, 128, 128] * 4 for _ in range(4)])
