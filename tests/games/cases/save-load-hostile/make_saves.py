#!/usr/bin/env python3
"""Writes the hostile save files of this game: garbage, a cut-off game state and a game
state whose layer and page records name tags that a save must never run."""
import struct

def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)

def string(s):
    b = s.encode()
    return u32(len(b)) + b

def record(fields):
    """An indexed body: the field index, then the fields in order."""
    shift = 4 + 8 * len(fields)
    index, data = u32(len(fields)), b''
    for fid, value in fields:
        index += u32(fid) + u32(shift + len(data))
        data += value
    return index + data

def nested(fields):
    body = record(fields)
    return u32(len(body)) + body

def block(name, params, line):
    p = u32(len(params)) + b''.join(string(k) + string(v) for k, v in sorted(params.items()))
    return nested([(2, u32(line)), (3, string(name)), (4, p)])

def blocks(items):
    return u32(len(items)) + b''.join(block(*i) for i in items)

def save(body):
    return b'BOW' + b'S' + u32(1000) + body

layers = {
    'evil': [('lyc', {'id': 'evil', 'width': '8', 'height': '8', 'color': 'ff0000'}, 1),
             ('jump', {'label': 'evil'}, 2),
             ('callnative', {'id': 'evil'}, 3),
             ('lyprop', {'id': 'evil', 'left': '20', 'top': '20'}, 4)],
    'zz': [('jump', {'label': 'evil'}, 5)],
}
pages = {'': [('jump', {'label': 'evil'}, 6), ('callnative', {}, 7)]}
field26 = u32(len(layers)) + b''.join(string(k) + blocks(v) for k, v in sorted(layers.items()))
field24 = u32(len(pages)) + b''.join(string(k) + blocks(v) for k, v in sorted(pages.items()))
forged = save(record([(24, field24), (26, field26)]))
open('forged.dat', 'wb').write(forged)

# Garbage after a good header, and a file cut off inside its field index.
open('garbage.dat', 'wb').write(save(bytes((i * 97 + 13) & 0xFF for i in range(300))))
open('truncated.dat', 'wb').write(forged[:30])
open('notasave.dat', 'wb').write(b'not a save at all')
