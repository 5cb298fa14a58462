#!/usr/bin/env python3
"""Writes the game tween-easings: one 1x1 layer per easing, each tweening `left` from
B to B + C over D ms, read back at T1 and T2 ms after the tweens start. The expected
values are worked out here from the curves with pi, 2pi, 1.70158, 1.525, 0.3 and 0.45
rounded to single precision and everything else in double, truncated toward zero. B, C
and the times are chosen so that every value lies at least 0.08 from an integer, so the
order of the floating-point operations cannot change a truncated value.

Usage: tween_easings.py CASE_FOLDER
"""
import math
import os
import struct
import sys

B, C, D = -150, 1111, 1000
T1, T2 = 350, 650


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


PI = f32(math.pi)
TWO_PI = f32(2 * math.pi)
S = f32(1.70158)
S_INOUT = f32(1.525)
P_ELASTIC = f32(0.3)
P_INOUT = f32(0.45)

NAMES = [
    'linear',
    'easein_quad', 'easeout_quad', 'easeinout_quad',
    'easein_cubic', 'easeout_cubic', 'easeinout_cubic',
    'easein_quart', 'easeout_quart', 'easeinout_quart',
    'easein_quint', 'easeout_quint', 'easeinout_quint',
    'easein_expo', 'easeout_expo', 'easeinout_expo',
    'easein_circ', 'easeout_circ', 'easeinout_circ',
    'easein_sine', 'easeout_sine', 'easeinout_sine',
    'easein_back', 'easeout_back', 'easeinout_back',
    'easein_elastic', 'easeout_elastic', 'easeinout_elastic',
    'easein_bounce', 'easeout_bounce', 'easeinout_bounce',
]


def bounce(t, c, d):
    v = t / d
    if v < 1 / 2.75:
        return c * 7.5625 * v * v
    if v < 2 / 2.75:
        v -= 1.5 / 2.75
        return c * (7.5625 * v * v + 0.75)
    if v < 2.5 / 2.75:
        v -= 2.25 / 2.75
        return c * (7.5625 * v * v + 0.9375)
    v -= 2.625 / 2.75
    return c * (7.5625 * v * v + 0.984375)


def ease(kind, t, b, c, d):
    x = t / d
    u = t / (d / 2)
    h = c / 2
    if kind == 0:
        return b + t * (c / d)
    if kind == 1:
        return b + c * x * x
    if kind == 2:
        return b - c * x * (x - 2)
    if kind == 3:
        if u < 1:
            return b + h * u * u
        v = u - 1
        return b - h * (v * (v - 2) - 1)
    if kind == 4:
        return b + c * x ** 3
    if kind == 5:
        y = x - 1
        return b + c * (y ** 3 + 1)
    if kind == 6:
        if u < 1:
            return b + h * u ** 3
        v = u - 2
        return b + h * (v ** 3 + 2)
    if kind == 7:
        return b + c * x ** 4
    if kind == 8:
        y = x - 1
        return b - c * (y ** 4 - 1)
    if kind == 9:
        if u < 1:
            return b + h * u ** 4
        v = u - 2
        return b - h * (v ** 4 - 2)
    if kind == 10:
        return b + c * x ** 5
    if kind == 11:
        y = x - 1
        return b + c * (y ** 5 + 1)
    if kind == 12:
        if u < 1:
            return b + h * u ** 5
        v = u - 2
        return b + h * (v ** 5 + 2)
    if kind == 13:
        return b if t == 0 else b + c * 2 ** (10 * (x - 1))
    if kind == 14:
        return b + c if t == d else b + c * (1 - 2 ** (-10 * x))
    if kind == 15:
        if t == 0:
            return b
        if t == d:
            return b + c
        if u < 1:
            return b + h * 2 ** (10 * (u - 1))
        return b + h * (2 - 2 ** (-10 * (u - 1)))
    if kind == 16:
        return b - c * (math.sqrt(1 - x * x) - 1)
    if kind == 17:
        y = x - 1
        return b + c * math.sqrt(1 - y * y)
    if kind == 18:
        if u < 1:
            return b - h * (math.sqrt(1 - u * u) - 1)
        v = u - 2
        return b + h * (math.sqrt(1 - v * v) + 1)
    if kind == 19:
        return b + c - c * math.cos(x * PI / 2)
    if kind == 20:
        return b + c * math.sin(x * PI / 2)
    if kind == 21:
        return b - h * (math.cos(PI * x) - 1)
    if kind == 22:
        return b + c * x * x * ((S + 1) * x - S)
    if kind == 23:
        y = x - 1
        return b + c * (y * y * ((S + 1) * y + S) + 1)
    if kind == 24:
        s = S * S_INOUT
        if u < 1:
            return b + h * u * u * ((s + 1) * u - s)
        v = u - 2
        return b + h * (v * v * ((s + 1) * v + s) + 2)
    if kind == 25:
        if t == 0:
            return b
        if x == 1:
            return b + c
        p = P_ELASTIC * d
        q = p / 4
        y = x - 1
        return b - c * 2 ** (10 * y) * math.sin((d * y - q) * TWO_PI / p)
    if kind == 26:
        if t == 0:
            return b
        if x == 1:
            return b + c
        p = P_ELASTIC * d
        q = p / 4
        return b + c + c * 2 ** (-10 * x) * math.sin((d * x - q) * TWO_PI / p)
    if kind == 27:
        if t == 0:
            return b
        if u == 2:
            return b + c
        p = P_INOUT * d
        q = p / 4
        k = u - 1
        if u < 1:
            return b - 0.5 * c * 2 ** (10 * k) * math.sin((d * k - q) * TWO_PI / p)
        return b + c + 0.5 * c * 2 ** (-10 * k) * math.sin((d * k - q) * TWO_PI / p)
    if kind == 28:
        return b + c - bounce(d - t, c, d)
    if kind == 29:
        return b + bounce(t, c, d)
    if t < d / 2:
        return b + 0.5 * (c - bounce(d - 2 * t, c, d))
    return b + 0.5 * bounce(2 * t - d, c, d) + 0.5 * c


def main():
    folder = sys.argv[1]
    script = ['; Generated by tests/games/fixture-tools/tween_easings.py: one layer per easing,',
              '; left from %d to %d over %d ms, read back %d and %d ms after the start.' % (B, B + C, D, T1, T2)]
    script.append('[var name=done data=0]')
    for i, name in enumerate(NAMES):
        script.append('[lyc id=%d width=1 height=1 color=ffffff]' % i)
        ease_param = '' if i == 0 else ' ease=%s' % name
        script.append('[lytween id=%d param=left from=%d to=%d time=%d%s]' % (i, B, B + C, D, ease_param))
    # The tweens first advance in the next frame (10 ms on); a wait of n ends in the first
    # frame more than n ms on.
    script.append('[wait time=%d]' % T1)
    script.append('*read')
    script.append('[var name=i data=0]')
    script.append('[loop estimate=$i<31]')
    script.append('[var system=get_layer_info id=$i name=x]')
    script.append('[debugprint data="$\'ease \'+i+\' \'+x.left"]')
    script.append('[var name=i data=$i+1]')
    script.append('[/loop]')
    script.append('[if estimate=$done==0]')
    script.append('[var name=done data=1]')
    script.append('[wait time=%d]' % (T2 - T1 - 10))
    script.append('[jump label=read]')
    script.append('[/if]')
    with open(os.path.join(folder, 'main.iet'), 'w') as f:
        f.write('\n'.join(script) + '\n')

    # The debugprint block's line in main.iet.
    line = script.index('[debugprint data="$\'ease \'+i+\' \'+x.left"]') + 1
    expect = []
    for t in (T1, T2):
        for i in range(len(NAMES)):
            v = int(ease(i, float(t), float(B), float(C), float(D)))  # int() truncates toward zero
            expect.append('main.iet(%d): debugprint ease %d %d' % (line, i, v))
    with open(os.path.join(folder, 'expect.txt'), 'w') as f:
        f.write('\n'.join(expect) + '\n')


main()
