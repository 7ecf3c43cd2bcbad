#!/usr/bin/env python3
"""Draws the rank icons (Ranks.png and Ranks.json): one badge per rank family,
Bronze, Silver, Gold, Platinum, Diamond and Master, in that order.

Run from this folder after changing a badge. Pure Python; it reuses the PNG
writer and shape helpers of generate_sheets.py.
"""
import json
import math
import os
import sys

sys.dont_write_bytecode = True
from generate_sheets import Canvas, coverage, over  # noqa: E402

SIZE = 64
# (name, rim, face top, face bottom, points of the star: 0 for none)
FAMILIES = [
    ("Bronze", (92, 52, 24), (222, 148, 92), (150, 86, 44), 0),
    ("Silver", (78, 84, 96), (236, 240, 246), (150, 158, 172), 0),
    ("Gold", (120, 84, 10), (255, 226, 110), (214, 150, 28), 0),
    ("Platinum", (30, 96, 100), (196, 248, 240), (82, 188, 184), 4),
    ("Diamond", (28, 52, 130), (170, 214, 255), (64, 120, 232), 4),
    ("Master", (86, 20, 96), (246, 150, 255), (150, 50, 200), 5),
]


def shield(x, y, size):
    """Signed distance to a shield: a flat top with round corners and a pointed base."""
    cx = abs(x - size / 2)
    top, waist, tip = size * 0.1, size * 0.55, size * 0.94
    half = size * 0.4
    if y < waist:
        d = max(cx - half, top - y)
    else:
        t = (y - waist) / (tip - waist)
        d = max(cx - half * math.sqrt(max(0.0, 1 - t * t)), y - tip) if t <= 1 else max(cx, y - tip)
    return d


def star(x, y, cx, cy, radius, points):
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    ang = math.atan2(dy, dx) + math.pi / 2
    k = (math.cos(points * ang) + 1) / 2
    return r - radius * (0.45 + 0.55 * k)


def badge(rim, top, bottom, points):
    def fn(x, y):
        d = shield(x, y, SIZE)
        a = coverage(d)
        if a <= 0:
            return None
        t = y / SIZE
        face = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3)) + (255,)
        # A light band across the upper face reads as a polished metal.
        shine = max(0.0, 1 - abs(y - SIZE * 0.3) / (SIZE * 0.08)) * 0.35
        face = over((255, 255, 255, 255 * shine), face)
        if points:
            s = coverage(star(x, y, SIZE / 2, SIZE * 0.46, SIZE * 0.2, points))
            face = over((255, 255, 240, 255 * s), face)
        else:
            # A chevron for the plain metals.
            cy = SIZE * 0.42 + abs(x - SIZE / 2) * -0.6
            band = coverage(abs(y - cy - SIZE * 0.08) - SIZE * 0.06) * coverage(abs(x - SIZE / 2) - SIZE * 0.24)
            face = over((rim[0], rim[1], rim[2], 200 * band), face)
        ring = 1 - coverage(d + 3.5)
        c = over((rim[0], rim[1], rim[2], 255 * ring), face)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def main():
    sheet = Canvas(SIZE * 3, SIZE * 2)
    frames = {}
    for i, (name, rim, top, bottom, points) in enumerate(FAMILIES):
        x, y = (i % 3) * SIZE, (i // 3) * SIZE
        sheet.shade(x, y, SIZE, SIZE, badge(rim, top, bottom, points))
        frames[name] = {"x": x, "y": y, "w": SIZE, "h": SIZE}
    here = os.path.dirname(os.path.abspath(__file__))
    sheet.save(os.path.join(here, "Ranks.png"))
    with open(os.path.join(here, "Ranks.json"), "w") as f:
        f.write('{\n  "image": "Ranks.png",\n  "frames": {\n')
        f.write(",\n".join('    "%s": %s' % (k, json.dumps(v)) for k, v in frames.items()))
        f.write("\n  }\n}\n")


if __name__ == "__main__":
    main()
