#!/usr/bin/env python3
"""Draws every picture of the demo game (no third-party art).

Usage: make_art.py OUTPUT_FOLDER

Only the standard library is used: pictures are drawn into byte arrays and written as
PNG files with zlib. The output is the same on every run, so a build can skip files that
already exist and are newer than this script.
"""
import math
import os
import struct
import sys
import zlib


# ---------------------------------------------------------------- PNG writing

def write_png(path, width, height, rows, channels):
    """rows: one bytes-like object per row, `channels` bytes per pixel (1, 3 or 4)."""
    colour_type = {1: 0, 3: 2, 4: 6}[channels]
    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw += row
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def mix(a, b, t):
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def coverage(distance):
    """Anti-aliased coverage of a pixel whose centre is `distance` inside an edge."""
    return 0.0 if distance <= -0.5 else 1.0 if distance >= 0.5 else distance + 0.5


class Canvas:
    """RGBA picture with 'over' painting of anti-aliased shapes."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.w, self.h = width, height
        self.px = bytearray(bytes(fill) * (width * height))

    def blend(self, x, y, colour, cover):
        if cover <= 0.0:
            return
        i = (y * self.w + x) * 4
        a = colour[3] / 255.0 * cover
        da = self.px[i + 3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for c in range(3):
            self.px[i + c] = clamp((colour[c] * a + self.px[i + c] * da * (1 - a)) / oa)
        self.px[i + 3] = clamp(oa * 255)

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(max(0, int(cy - ry - 1)), min(self.h, int(cy + ry + 2))):
            for x in range(max(0, int(cx - rx - 1)), min(self.w, int(cx + rx + 2))):
                dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
                d = math.sqrt(dx * dx + dy * dy)
                self.blend(x, y, colour, coverage((1 - d) * min(rx, ry)))

    def polygon(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        edges = list(zip(points, points[1:] + points[:1]))
        for y in range(max(0, int(min(ys)) - 1), min(self.h, int(max(ys)) + 2)):
            for x in range(max(0, int(min(xs)) - 1), min(self.w, int(max(xs)) + 2)):
                px, py = x + 0.5, y + 0.5
                inside = False
                best = 1e9
                for (x0, y0), (x1, y1) in edges:
                    if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
                        inside = not inside
                    ex, ey = x1 - x0, y1 - y0
                    t = max(0.0, min(1.0, ((px - x0) * ex + (py - y0) * ey) / (ex * ex + ey * ey)))
                    best = min(best, math.hypot(px - x0 - t * ex, py - y0 - t * ey))
                self.blend(x, y, colour, coverage(best if inside else -best))

    def rounded_rect(self, x0, y0, x1, y1, r, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                px, py = x + 0.5, y + 0.5
                qx = max(x0 + r - px, 0, px - (x1 - r))
                qy = max(y0 + r - py, 0, py - (y1 - r))
                d = r - math.hypot(qx, qy)
                d = min(d, px - x0, x1 - px, py - y0, y1 - py)
                self.blend(x, y, colour, coverage(d))

    def text(self, s, x, y, scale, colour):
        """Block letters from the 5 x 7 font below, each cell `scale` pixels."""
        for ch in s:
            glyph = FONT.get(ch.upper(), FONT[" "])
            for row, bits in enumerate(glyph):
                for col in range(5):
                    if bits & (0x10 >> col):
                        for yy in range(scale):
                            for xx in range(scale):
                                px, py = x + col * scale + xx, y + row * scale + yy
                                if 0 <= px < self.w and 0 <= py < self.h:
                                    self.blend(px, py, colour, 1.0)
            x += 6 * scale

    def rows(self):
        stride = self.w * 4
        return [self.px[y * stride:(y + 1) * stride] for y in range(self.h)]


FONT = {
    " ": [0, 0, 0, 0, 0, 0, 0],
    "A": [0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11],
    "C": [0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E],
    "D": [0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E],
    "E": [0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F],
    "G": [0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F],
    "N": [0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11],
    "O": [0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E],
    "R": [0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11],
    "S": [0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E],
    "T": [0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04],
    "V": [0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04],
    "X": [0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11],
    "I": [0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E],
    "L": [0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F],
    "P": [0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10],
    "Y": [0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04],
    "!": [0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04],
    "B": [0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E],
    "F": [0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10],
    "H": [0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11],
    "K": [0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11],
    "M": [0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11],
    "U": [0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E],
    "W": [0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A],
}


# ---------------------------------------------------------------- backgrounds

W, H = 1280, 720


def landscape(top, bottom, hills, sun=None, stars=False):
    """Opaque RGB rows: a vertical sky gradient, an optional disc, far and near hills."""
    sky = [mix(top, bottom, y / (H - 1)) for y in range(H)]
    # Hill tops per column for each hill layer, far to near.
    tops = []
    for base, amp, period, phase, colour in hills:
        tops.append(([base + amp * math.sin(x / period + phase) + amp * 0.35 * math.sin(x / (period * 0.37) + 2 * phase)
                      for x in range(W)], colour))
    star_set = set()
    if stars:
        seed = 12345
        for _ in range(260):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            sx = seed % W
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            sy = seed % (H // 2 + 100)
            star_set.add((sx, sy))
    rows = []
    for y in range(H):
        row = bytearray(bytes(sky[y]) * W)
        for x, yy in star_set:
            if yy == y:
                row[x * 3:x * 3 + 3] = b"\xf0\xf0\xff"
        if sun:
            cx, cy, r, colour = sun
            dy = y + 0.5 - cy
            if abs(dy) < r + 1:
                half = math.sqrt(max(0.0, (r + 0.5) ** 2 - dy * dy))
                for x in range(max(0, int(cx - half - 1)), min(W, int(cx + half + 2))):
                    c = coverage(r - math.hypot(x + 0.5 - cx, dy))
                    if c > 0:
                        row[x * 3:x * 3 + 3] = bytes(mix(row[x * 3:x * 3 + 3], colour, c))
        for hill_tops, colour in tops:
            for x in range(W):
                c = coverage(y + 0.5 - hill_tops[x])
                if c >= 1.0:
                    row[x * 3:x * 3 + 3] = bytes(colour)
                elif c > 0.0:
                    row[x * 3:x * 3 + 3] = bytes(mix(row[x * 3:x * 3 + 3], colour, c))
        rows.append(row)
    return rows


def backgrounds(out):
    day = landscape((58, 123, 213), (190, 226, 240),
                    [(470, 40, 170, 0.3, (96, 160, 110)), (560, 30, 120, 1.7, (52, 120, 72))],
                    sun=(1020, 150, 70, (255, 236, 160)))
    write_png(os.path.join(out, "bg_day.png"), W, H, day, 3)
    night = landscape((10, 14, 44), (60, 44, 96),
                      [(500, 45, 190, 2.1, (28, 26, 58)), (590, 28, 110, 0.4, (14, 12, 30))],
                      sun=(260, 140, 46, (236, 236, 210)), stars=True)
    write_png(os.path.join(out, "bg_night.png"), W, H, night, 3)


# ---------------------------------------------------------------- sprites

def crow(out, name, body, accent):
    c = Canvas(450, 650)
    c.ellipse(225, 420, 150, 200, body)                    # body
    c.polygon([(110, 380), (20, 560), (160, 520)], body)   # wing
    c.polygon([(340, 380), (430, 560), (290, 520)], body)
    c.ellipse(225, 200, 105, 100, body)                    # head
    c.polygon([(300, 190), (400, 225), (300, 250)], (236, 176, 48, 255))  # beak
    c.ellipse(262, 175, 22, 22, (250, 250, 250, 255))      # eye
    c.ellipse(268, 175, 10, 12, (20, 20, 24, 255))
    c.ellipse(225, 460, 90, 110, accent)                   # chest
    c.polygon([(180, 610), (200, 640), (215, 610)], (236, 176, 48, 255))  # feet
    c.polygon([(235, 610), (255, 640), (270, 610)], (236, 176, 48, 255))
    write_png(os.path.join(out, name), c.w, c.h, c.rows(), 4)


def widgets(out):
    window = Canvas(1240, 220)
    window.rounded_rect(0, 0, 1240, 220, 24, (20, 24, 48, 255))
    window.rounded_rect(6, 6, 1234, 214, 20, (40, 52, 96, 255))
    window.text("CORVANE", 40, 40, 8, (250, 250, 255, 255))
    window.text("EXACT FAST LIGHT", 40, 140, 4, (200, 210, 240, 255))
    write_png(os.path.join(out, "window.png"), window.w, window.h, window.rows(), 4)

    for name, label, fill in (("button_start.png", "START", (60, 120, 200, 255)),
                              ("button_end.png", "END", (180, 70, 70, 255))):
        b = Canvas(280, 72)
        b.rounded_rect(0, 0, 280, 72, 18, (250, 250, 250, 255))
        b.rounded_rect(4, 4, 276, 68, 15, fill)
        b.text(label, 140 - len(label) * 15 + 2, 22, 5, (255, 255, 255, 255))
        write_png(os.path.join(out, name), b.w, b.h, b.rows(), 4)

    star = Canvas(24, 24)
    pts = []
    for i in range(10):
        r = 11.5 if i % 2 == 0 else 4.5
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((12 + r * math.cos(a), 12.5 + r * math.sin(a)))
    star.polygon(pts, (255, 230, 120, 255))
    write_png(os.path.join(out, "star.png"), star.w, star.h, star.rows(), 4)

    # The message window, its name plate and the click-wait glyph.
    msg = Canvas(1200, 190)
    msg.rounded_rect(0, 0, 1200, 190, 20, (230, 236, 255, 200))
    msg.rounded_rect(4, 4, 1196, 186, 17, (16, 20, 44, 215))
    write_png(os.path.join(out, "message.png"), msg.w, msg.h, msg.rows(), 4)
    plate = Canvas(240, 44)
    plate.rounded_rect(0, 0, 240, 44, 12, (230, 236, 255, 230))
    plate.rounded_rect(3, 3, 237, 41, 10, (70, 40, 110, 240))
    write_png(os.path.join(out, "nameplate.png"), plate.w, plate.h, plate.rows(), 4)
    glyph = Canvas(24, 24)
    glyph.polygon([(3, 6), (21, 6), (12, 20)], (255, 220, 120, 255))
    write_png(os.path.join(out, "clickglyph.png"), glyph.w, glyph.h, glyph.rows(), 4)

    # The reading modes: the automode badge and the right-click menu's panel.
    badge = Canvas(120, 40)
    badge.rounded_rect(0, 0, 120, 40, 10, (250, 250, 250, 230))
    badge.rounded_rect(3, 3, 117, 37, 8, (40, 150, 90, 255))
    badge.text("AUTO", 60 - 4 * 9 + 2, 10, 3, (255, 255, 255, 255))
    write_png(os.path.join(out, "auto.png"), badge.w, badge.h, badge.rows(), 4)
    panel = Canvas(360, 400)
    panel.rounded_rect(0, 0, 360, 400, 20, (230, 236, 255, 220))
    panel.rounded_rect(4, 4, 356, 396, 17, (30, 26, 60, 235))
    write_png(os.path.join(out, "menu.png"), panel.w, panel.h, panel.rows(), 4)
    # The save and load screen: three rows, each a framed thumbnail beside its slot.
    slots = Canvas(640, 470)
    slots.rounded_rect(0, 0, 640, 470, 20, (230, 236, 255, 220))
    slots.rounded_rect(4, 4, 636, 466, 17, (30, 26, 60, 235))
    for i in range(3):
        y = 95 + i * 100
        slots.rounded_rect(34, y - 6, 190, y + 87, 6, (200, 210, 240, 255))
    write_png(os.path.join(out, "slots.png"), slots.w, slots.h, slots.rows(), 4)


def rules(out):
    """Greyscale rule pictures: dark pixels change first."""
    diag = []
    for y in range(H):
        diag.append(bytes(clamp((x + y * 0.8) / (W + H * 0.8) * 255 + 12 * math.sin(x / 23.0)) for x in range(W)))
    write_png(os.path.join(out, "rule_diagonal.png"), W, H, diag, 1)
    circle = []
    rmax = math.hypot(W / 2, H / 2)
    for y in range(H):
        circle.append(bytes(clamp(math.hypot(x + 0.5 - W / 2, y + 0.5 - H / 2) / rmax * 255) for x in range(W)))
    write_png(os.path.join(out, "rule_circle.png"), W, H, circle, 1)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    backgrounds(out)
    crow(out, "crow_black.png", (34, 34, 44, 255), (70, 70, 90, 255))
    crow(out, "crow_blue.png", (40, 70, 140, 255), (120, 160, 220, 255))
    crow(out, "crow_red.png", (140, 40, 50, 255), (230, 140, 120, 255))
    widgets(out)
    rules(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
