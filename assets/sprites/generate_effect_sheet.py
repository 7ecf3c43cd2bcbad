#!/usr/bin/env python3
"""Draws the effects' sprite sheet (Effects.png/.json).

The pictures are light and mostly grey or white: the effect templates tint them
with their "color", so one picture serves every tint. Each frame is drawn for the
world size its renderer gives it (about 50 pixels a unit), so it is not stretched.
Run from this folder; pure Python, like the other sheet scripts.
"""
import json
import math
import os
import random

from generate_sheets import save_png

HERE = os.path.dirname(os.path.abspath(__file__))


def clamp(v, lo=0.0, hi=1.0):
    return max(lo, min(hi, v))


def smooth(t):
    t = clamp(t)
    return t * t * (3 - 2 * t)


def flash(w, h):
    """A burst of light: a white core, a warm halo and soft rays, clear at the edges."""
    rays = [(i * math.tau / 12 + 0.13 * (i % 3), 0.55 + 0.35 * ((i * 7) % 5) / 4) for i in range(12)]

    def fn(x, y):
        # Elliptical distance, 1 at the frame's edge.
        dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
        r = math.hypot(dx, dy)
        if r >= 1:
            return None
        core = math.exp(-(r / 0.16) ** 2)
        halo = math.exp(-(r / 0.42) ** 2) * 0.55
        ang = math.atan2(dy, dx)
        ray = 0.0
        for a, length in rays:
            diff = abs((ang - a + math.pi) % math.tau - math.pi)
            ray = max(ray, math.exp(-(diff / 0.05) ** 2) * (1 - smooth(r / length)))
        alpha = clamp(core + halo + 0.6 * ray) * (1 - smooth((r - 0.8) / 0.2))
        if alpha < 0.004:
            return None
        warm = clamp(r / 0.6)
        colour = (255, 255 - 25 * warm, 255 - 80 * warm)
        return (*colour, 255 * alpha)

    return fn


def blobs(w, h, circles, colour_at, softness):
    """Overlapping soft discs (cx, cy, radius in frame fractions) as one cloud."""

    def fn(x, y):
        u, v = x / w, y / h
        density = 0.0
        for cx, cy, cr in circles:
            d = math.hypot((u - cx) * w, (v - cy) * h) / (cr * h)
            density += max(0.0, 1 - d * d)
        alpha = smooth(density / softness) * 0.85
        if alpha < 0.004:
            return None
        return (*colour_at(u, v), 255 * alpha)

    return fn


def dust(w, h):
    circles = [(0.3, 0.62, 0.33), (0.52, 0.5, 0.4), (0.72, 0.62, 0.3), (0.45, 0.72, 0.26)]

    def colour(u, v):
        light = 1 - 0.35 * v  # lit from above
        return (178 * light + 30, 160 * light + 25, 135 * light + 20)

    return blobs(w, h, circles, colour, 1.2)


def inside(x, y, pts):
    hit = False
    j = len(pts) - 1
    for i in range(len(pts)):
        (xi, yi), (xj, yj) = pts[i], pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def edge_distance(x, y, pts):
    best = float("inf")
    for i in range(len(pts)):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
        vx, vy = bx - ax, by - ay
        t = clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy))
        best = min(best, math.hypot(x - ax - t * vx, y - ay - t * vy))
    return best


def stone(w, h, seed):
    """A broken chunk of stone: an irregular polygon, lit from the top left, outlined."""
    rng = random.Random(seed)
    corners = rng.randint(6, 8)
    pts = []
    for i in range(corners):
        a = i * math.tau / corners + rng.uniform(-0.25, 0.25)
        r = rng.uniform(0.72, 1.0)
        pts.append((w / 2 + math.cos(a) * r * (w / 2 - 2), h / 2 + math.sin(a) * r * (h / 2 - 2)))
    # A crack across the chunk, from one edge point towards another.
    crack = (pts[0], pts[corners // 2])
    speckle = [(rng.uniform(0, w), rng.uniform(0, h)) for _ in range(6)]

    def fn(x, y):
        d = edge_distance(x, y, pts)
        signed = -d if inside(x, y, pts) else d
        cover = clamp(0.5 - signed)
        if cover <= 0:
            return None
        nx, ny = (x - w / 2) / w, (y - h / 2) / h
        light = clamp(0.75 - 0.9 * (nx + ny) * 0.8)
        base = [120 + 90 * light, 110 + 80 * light, 98 + 70 * light]
        (ax, ay), (bx, by) = crack
        vx, vy = bx - ax, by - ay
        t = clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy))
        if math.hypot(x - ax - t * vx, y - ay - t * vy) < 0.7 and 0.15 < t < 0.8:
            base = [c * 0.55 for c in base]
        if any(math.hypot(x - sx, y - sy) < 0.9 for sx, sy in speckle):
            base = [c * 0.8 for c in base]
        if -signed < 1.4:  # the outline
            base = [45, 38, 34]
        return (*base, 255 * cover)

    return fn


def sword(w, h):
    """The giant sword, point down (the picture's bottom is where it lands)."""
    cx = w / 2
    pommel_y, grip_end, guard_end = h * 0.035, h * 0.16, h * 0.2
    blade_half = w * 0.32

    def fn(x, y):
        dx = abs(x - cx)
        if y < pommel_y * 2:  # the pommel, a round knob
            d = math.hypot(x - cx, y - pommel_y) - w * 0.16
            if d > 0.5:
                return None
            return (235, 200, 90, 255 * clamp(0.5 - d))
        if y < grip_end:  # the wrapped grip
            if dx > w * 0.1:
                return None
            band = (int(y / 5) % 2) * 30
            return (90 + band, 60 + band, 50, 255)
        if y < guard_end:  # the cross guard
            if dx > w * 0.48:
                return None
            shade = 1 - 0.4 * (y - grip_end) / (guard_end - grip_end)
            return (240 * shade, 205 * shade, 95 * shade, 255)
        # The blade narrows to a point over its last sixth.
        t = (y - guard_end) / (h - guard_end)
        half = blade_half * (1 if t < 0.83 else (1 - t) / 0.17)
        d = dx - half
        if d > 0.5:
            return None
        edge = clamp(dx / max(half, 0.5))
        left = x < cx
        light = 255 - 55 * edge if left else 200 - 40 * edge
        fuller = dx < w * 0.04 and t < 0.75
        if fuller:
            light -= 45
        return (light * 0.92, light * 0.96, light, 255 * clamp(0.5 - d))

    return fn


def star(w, h):
    """A four-pointed throwing star with a hole in its middle."""

    def fn(x, y):
        dx, dy = x - w / 2, y - h / 2
        r = math.hypot(dx, dy)
        ang = math.atan2(dy, dx)
        # Points at 45 degrees, so it reads as turning even when drawn still.
        k = abs(math.cos(2 * (ang - math.pi / 4)))
        reach = (w / 2 - 1) * (0.38 + 0.62 * k ** 6)
        d = r - reach
        if d > 0.5 or r < w * 0.09:
            return None
        light = 245 - 80 * clamp((dx + dy) / w + 0.5)
        if r < w * 0.16:
            light = 120
        return (light, light, light, 255 * clamp(0.5 - d))

    return fn


def bolt(w, h):
    """The shot: a hot white core in a glow, longer than high, clear at the ends."""

    def fn(x, y):
        dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
        r = math.hypot(dx, dy)
        if r >= 1:
            return None
        core = math.exp(-(math.hypot(dx * 1.6, dy) / 0.4) ** 2)
        glow = math.exp(-(r / 0.6) ** 2) * 0.7
        alpha = clamp(core + glow) * (1 - smooth((r - 0.75) / 0.25))
        if alpha < 0.004:
            return None
        heat = clamp(core * 1.4)
        return (255, 200 + 55 * heat, 140 + 115 * heat, 255 * alpha)

    return fn


# Name, place (x, y) and size in pixels, drawing. The sizes keep the aspect of the
# world sizes the renderers give (the fighter's "Xet" 2.4 x 3, dust 0.6 x 0.4, a
# stone 0.22 x 0.18, the effect templates' "size").
FRAMES = [
    ("Sword", 0, 0, 44, 280, sword),
    ("Xet", 44, 0, 120, 150, flash),
    ("Dust", 44, 150, 48, 32, dust),
    ("Star", 92, 150, 32, 32, star),
    ("Shot", 124, 150, 51, 18, bolt),
    ("Rubble_0", 44, 182, 44, 36, lambda w, h: stone(w, h, 3)),
    ("Rubble_1", 88, 182, 44, 36, lambda w, h: stone(w, h, 11)),
    ("Rubble_2", 132, 182, 44, 36, lambda w, h: stone(w, h, 27)),
]
SHEET_W, SHEET_H = 176, 280


def main():
    px = [(0, 0, 0, 0)] * (SHEET_W * SHEET_H)
    for _, ox, oy, w, h, draw in FRAMES:
        fn = draw(w, h)
        for y in range(h):
            for x in range(w):
                c = fn(x + 0.5, y + 0.5)
                if c:
                    px[(oy + y) * SHEET_W + ox + x] = tuple(int(clamp(v, 0, 255)) for v in c)
    save_png(os.path.join(HERE, "Effects.png"), SHEET_W, SHEET_H, px)
    frames = {n: {"x": x, "y": y, "w": w, "h": h} for n, x, y, w, h, _ in FRAMES}
    with open(os.path.join(HERE, "Effects.json"), "w") as f:
        f.write('{\n  "image": "Effects.png",\n  "frames": {\n')
        f.write(",\n".join(f'    "{n}": {json.dumps(r)}' for n, r in frames.items()))
        f.write("\n  }\n}\n")


if __name__ == "__main__":
    main()
