#!/usr/bin/env python3
"""Draws the engine's built-in picture sheets (UI.png, Props.png) from shapes.

Run from this folder after changing a shape; the JSON files beside the pictures
list the frames. Pure Python (zlib), so it needs nothing beyond the interpreter.
"""
import math
import struct
import zlib


def save_png(path, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [(0, 0, 0, 0)] * (width * height)

    def shade(self, ox, oy, w, h, fn):
        """fn(x, y) in frame pixels (centre of pixel) returns (r, g, b, a) or None."""
        for y in range(h):
            for x in range(w):
                c = fn(x + 0.5, y + 0.5)
                if c:
                    self.px[(oy + y) * self.w + ox + x] = tuple(int(max(0, min(255, v))) for v in c)

    def save(self, path):
        save_png(path, self.w, self.h, self.px)


def coverage(distance):
    """Anti-aliased coverage of a signed distance (negative inside)."""
    return max(0.0, min(1.0, 0.5 - distance))


def rounded_box(x, y, w, h, r):
    qx = abs(x - w / 2) - (w / 2 - r)
    qy = abs(y - h / 2) - (h / 2 - r)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - r


def over(top, bottom):
    ta = top[3] / 255.0
    ba = bottom[3] / 255.0
    a = ta + ba * (1 - ta)
    if a <= 0:
        return (0, 0, 0, 0)
    rgb = [(top[i] * ta + bottom[i] * ba * (1 - ta)) / a for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], a * 255)


def panel(size, radius, edge, top_light, bottom_light, edge_light):
    def fn(x, y):
        d = rounded_box(x, y, size, size, radius)
        a = coverage(d)
        if a <= 0:
            return None
        t = y / size
        light = top_light + (bottom_light - top_light) * t
        fill = (light, light, light, 255)
        ring = coverage(-(d + edge)) if edge > 0 else 0
        border = (edge_light, edge_light, edge_light, 255 * (1 - coverage(d + edge)))
        c = over(border, fill) if ring < 1 else fill
        return (c[0], c[1], c[2], c[3] * a)
    return fn


def bar(w, h):
    def fn(x, y):
        a = coverage(rounded_box(x, y, w, h, h / 2 - 1))
        return (255, 255, 255, 255 * a) if a > 0 else None
    return fn


def circle(size, radius, light=255, ring=0):
    def fn(x, y):
        d = math.hypot(x - size / 2, y - size / 2) - radius
        if ring:
            d = abs(d + ring / 2) - ring / 2
        a = coverage(d)
        return (light, light, light, 255 * a) if a > 0 else None
    return fn


def check(size):
    pts = [(0.2, 0.52), (0.42, 0.74), (0.8, 0.28)]
    def seg(px, py, a, b):
        ax, ay = a[0] * size, a[1] * size
        bx, by = b[0] * size, b[1] * size
        t = max(0, min(1, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
        return math.hypot(px - (ax + t * (bx - ax)), py - (ay + t * (by - ay)))
    def fn(x, y):
        d = min(seg(x, y, pts[0], pts[1]), seg(x, y, pts[1], pts[2])) - size * 0.09
        a = coverage(d)
        return (255, 255, 255, 255 * a) if a > 0 else None
    return fn


def emblem(size):
    """A star on a disc: the sample picture of the widget gallery."""
    def fn(x, y):
        cx, cy = x - size / 2, y - size / 2
        r = math.hypot(cx, cy)
        disc = coverage(r - size * 0.47)
        if disc <= 0:
            return None
        ang = math.atan2(cy, cx) + math.pi / 2
        k = (math.cos(5 * ang) + 1) / 2
        star_r = size * (0.2 + 0.2 * k)
        star = coverage(r - star_r)
        t = y / size
        base = (40 + 40 * t, 110 + 60 * (1 - t), 200, 255)
        gold = (250, 205 - 40 * t, 60, 255)
        c = over((gold[0], gold[1], gold[2], 255 * star), base)
        rim = coverage(r - size * 0.43)
        c = over((20, 40, 90, 255 * (1 - rim)), c)
        return (c[0], c[1], c[2], 255 * disc)
    return fn


def crate(size):
    def fn(x, y):
        d = rounded_box(x, y, size, size, 4)
        a = coverage(d)
        if a <= 0:
            return None
        plank = 150 + 25 * math.sin(y * 0.9)
        c = (plank, plank * 0.62, plank * 0.3, 255)
        if d > -5 or abs((x - y)) < 4 or abs(x + y - size) < 4:
            c = (95, 55, 25, 255)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def orb(size):
    def fn(x, y):
        cx, cy = x - size / 2, y - size / 2
        d = math.hypot(cx, cy) - size * 0.45
        a = coverage(d)
        if a <= 0:
            return None
        hl = max(0, 1 - math.hypot(cx + size * 0.15, cy + size * 0.15) / (size * 0.35))
        return (80 + 175 * hl, 200 + 55 * hl, 120 + 135 * hl, 255 * a)
    return fn


def main():
    ui = Canvas(256, 128)
    ui.shade(0, 0, 48, 48, panel(48, 10, 2, 250, 225, 120))      # Panel
    ui.shade(48, 0, 48, 48, panel(48, 12, 2, 255, 200, 90))      # Button
    ui.shade(96, 0, 48, 48, panel(48, 12, 2, 170, 210, 70))      # ButtonPressed
    ui.shade(144, 0, 32, 32, panel(32, 7, 3, 255, 235, 110))     # Box
    ui.shade(176, 0, 32, 32, check(32))                          # Check
    ui.shade(208, 0, 32, 32, circle(32, 14))                     # Knob
    ui.shade(144, 32, 24, 16, bar(24, 16))                       # Bar
    ui.shade(0, 48, 64, 64, emblem(64))                          # Emblem
    ui.shade(64, 48, 64, 64, circle(64, 30, 255, 6))             # Ring
    ui.shade(128, 48, 64, 64, circle(64, 30))                    # Disc
    ui.save("UI.png")

    props = Canvas(128, 64)
    props.shade(0, 0, 64, 64, crate(64))
    props.shade(64, 0, 64, 64, orb(64))
    props.save("Props.png")


if __name__ == "__main__":
    main()
