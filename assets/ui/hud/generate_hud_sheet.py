#!/usr/bin/env python3
"""Draws the fight HUD's picture sheet (assets/sprites/HUD.png and HUD.json) from shapes:
bar frames, round markers, battery levels, the two character avatars and one set
of control buttons per character.

Run from this folder after changing a shape. Pure Python; it reuses the PNG
writer and shape helpers of assets/sprites/generate_sheets.py.
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SPRITES = os.path.normpath(os.path.join(HERE, "..", "..", "sprites"))
sys.path.insert(0, SPRITES)
sys.dont_write_bytecode = True
from generate_sheets import Canvas, coverage, over, rounded_box  # noqa: E402

# The button letters as pen strokes on a 5 x 7 grid (column, row of the cell
# centres, top row 0): drawn as distances, so their edges stay smooth however
# large the button is shown.
def _ellipse(cx, cy, rx, ry, points=32):
    return [(cx + rx * math.cos(2 * math.pi * i / points), cy + ry * math.sin(2 * math.pi * i / points))
            for i in range(points + 1)]


STROKES = {
    "J": [[(2, 0), (4, 0)], [(3, 0), (3, 5), (2.3, 6), (0.9, 6), (0, 5.1)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0.3, 3.3)], [(1.4, 2.4), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "O": [_ellipse(2, 3, 2, 3)],
    "W": [[(0, 0), (0.9, 6), (2, 2.6), (3.1, 6), (4, 0)]],
}

# Button colours per character: (rim, top of the face, bottom of the face).
THEMES = {
    "SwordMaster": ((120, 60, 20), (255, 170, 70), (215, 95, 30)),
    "Shadow": ((50, 30, 95), (165, 120, 255), (85, 55, 185)),
}


def frame_box(w, h, radius, rim):
    """A dark, slightly translucent box with a light rim (bar and avatar frames)."""
    def fn(x, y):
        d = rounded_box(x, y, w, h, radius)
        a = coverage(d)
        if a <= 0:
            return None
        inner = coverage(d + rim)
        fill = (26, 30, 40, 225)
        edge = (235, 225, 190, 255)
        c = over((fill[0], fill[1], fill[2], 255 * inner), (edge[0], edge[1], edge[2], 255))
        return (c[0], c[1], c[2], c[3] * a)
    return fn


def marker(size):
    """A white disc with a grey rim, tinted by the HUD (grey, green, red)."""
    def fn(x, y):
        d = math.hypot(x - size / 2, y - size / 2) - (size / 2 - 1)
        a = coverage(d)
        if a <= 0:
            return None
        light = 255 if d < -2.5 else 150
        return (light, light, light, 255 * a)
    return fn


def battery(w, h, level):
    """A battery outline with `level` of four cells lit in a level colour."""
    colours = {4: (90, 220, 90), 3: (180, 220, 70), 2: (245, 170, 50), 1: (235, 60, 50)}
    body_w = w - 4

    def fn(x, y):
        body = rounded_box(x, y, body_w, h, 3)
        cap = rounded_box(x - body_w, y - h * 0.3, 4, h * 0.4, 1)
        outline = min(abs(body + 1.2) - 1.2, cap)
        a = coverage(outline)
        c = (245, 245, 245, 255 * a) if a > 0 else (0, 0, 0, 0)
        cell_w = (body_w - 8) / 4
        for i in range(level):
            cx = 4 + i * cell_w
            d = rounded_box(x - cx, y - 4, cell_w - 1.5, h - 8, 1)
            ca = coverage(d)
            if ca > 0:
                r, g, b = colours[level]
                c = over((r, g, b, 255 * ca), c)
        return c if c[3] > 0 else None
    return fn


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def glyph_distance(x, y, size, strokes):
    """Signed distance to a letter's strokes, drawn in the middle of a size x size square."""
    cell = size * 0.075
    ox = size / 2 - 2 * cell
    oy = size / 2 - 3 * cell
    best = 1e9
    for line in strokes:
        for (ac, ar), (bc, br) in zip(line, line[1:]):
            best = min(best, segment_distance(x, y, ox + ac * cell, oy + ar * cell,
                                              ox + bc * cell, oy + br * cell))
    return best - cell * 0.6


def arrow_distance(x, y, size):
    """An upward arrow (the jump button)."""
    cx, top = size / 2, size * 0.24
    # head: a triangle from its three edges
    hx = abs(x - cx)
    head = max(hx * 0.8 - (y - top) * 0.6, top - y, y - (top + size * 0.28))
    shaft = rounded_box(x - (cx - size * 0.07), y - (top + size * 0.22), size * 0.14,
                        size * 0.32, 2)
    return min(head, shaft)


def button(size, theme, shape):
    rim, top, bottom = theme

    def fn(x, y):
        d = math.hypot(x - size / 2, y - size / 2) - (size / 2 - 1)
        a = coverage(d)
        if a <= 0:
            return None
        t = y / size
        face = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
        ring = coverage(d + size * 0.06)
        c = over((face[0], face[1], face[2], 255 * ring), (rim[0], rim[1], rim[2], 255))
        g = shape(x, y)
        ga = coverage(g)
        if ga > 0:
            c = over((255, 255, 250, 255 * ga), c)
        return (c[0], c[1], c[2], 220 * a)
    return fn


def sword_master_avatar(size):
    """A warm portrait: a head with a red headband and a sword over the shoulder."""
    def fn(x, y):
        cx, cy = x - size / 2, y - size / 2
        disc = coverage(math.hypot(cx, cy) - size * 0.48)
        if disc <= 0:
            return None
        t = y / size
        c = (250 - 40 * t, 190 - 90 * t, 80 - 40 * t, 255)
        blade = abs((cx - cy) * 0.707 + size * 0.16) - size * 0.035
        blade = max(blade, abs((cx + cy) * 0.707) - size * 0.42)
        c = over((225, 230, 240, 255 * coverage(blade)), c)
        body = rounded_box(x - size * 0.2, y - size * 0.66, size * 0.6, size * 0.5, size * 0.18)
        head = math.hypot(cx, cy + size * 0.1) - size * 0.19
        c = over((60, 40, 35, 255 * coverage(min(body, head))), c)
        band = max(abs(cy + size * 0.17) - size * 0.035, math.hypot(cx, cy + size * 0.1) - size * 0.2)
        c = over((210, 30, 30, 255 * coverage(band)), c)
        return (c[0], c[1], c[2], 255 * disc)
    return fn


def shadow_avatar(size):
    """A cold portrait: a hooded head with glowing eyes."""
    def fn(x, y):
        cx, cy = x - size / 2, y - size / 2
        disc = coverage(math.hypot(cx, cy) - size * 0.48)
        if disc <= 0:
            return None
        t = y / size
        c = (110 - 50 * t, 80 - 40 * t, 200 - 60 * t, 255)
        body = rounded_box(x - size * 0.18, y - size * 0.64, size * 0.64, size * 0.5, size * 0.2)
        hood = math.hypot(cx, (cy + size * 0.08) * 0.9) - size * 0.23
        c = over((25, 20, 40, 255 * coverage(min(body, hood))), c)
        for ex in (-0.08, 0.08):
            eye = math.hypot((cx - size * ex) * 0.7, (cy + size * 0.1) * 1.6) - size * 0.035
            c = over((120, 255, 240, 255 * coverage(eye)), c)
        return (c[0], c[1], c[2], 255 * disc)
    return fn


def main():
    frames = {}
    sheet = Canvas(512, 336)

    def put(name, x, y, w, h, fn, border=None):
        sheet.shade(x, y, w, h, fn)
        frames[name] = {"x": x, "y": y, "w": w, "h": h}
        if border:
            frames[name]["border"] = border

    put("BarFrame", 0, 0, 48, 32, frame_box(48, 32, 8, 2), [10, 10, 10, 10])
    put("AvatarFrame", 48, 0, 80, 80, frame_box(80, 80, 14, 3), [18, 18, 18, 18])
    put("Marker", 128, 0, 24, 24, marker(24))
    for i, level in enumerate(["VeryLow", "Low", "Medium", "High"]):
        put("Battery_" + level, 160 + i * 44, 0, 40, 20, battery(40, 20, i + 1))
    put("Avatar_SwordMaster", 0, 80, 96, 96, sword_master_avatar(96))
    put("Avatar_Shadow", 96, 80, 96, 96, shadow_avatar(96))

    shapes = {k: (lambda strokes: lambda x, y: glyph_distance(x, y, 80, strokes))(v)
              for k, v in STROKES.items()}
    shapes["Space"] = lambda x, y: arrow_distance(x, y, 80)
    # One row of six 80 x 80 buttons per character, below the avatars.
    for row, (character, theme) in enumerate(THEMES.items()):
        for col, key in enumerate(["J", "K", "L", "O", "W", "Space"]):
            put("Button%s_%s" % (key, character), col * 80, 176 + row * 80, 80, 80,
                button(80, theme, shapes[key]))
    sheet.save(os.path.join(SPRITES, "HUD.png"))
    lines = ['    "%s": %s' % (name, json.dumps(rect)) for name, rect in frames.items()]
    with open(os.path.join(SPRITES, "HUD.json"), "w") as f:
        f.write('{\n  "image": "HUD.png",\n  "frames": {\n' + ",\n".join(lines) + "\n  }\n}\n")


if __name__ == "__main__":
    main()
