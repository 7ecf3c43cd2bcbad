#!/usr/bin/env python3
"""Draws the bag's item pictures: Gems.png (one cut gem per energy stone level and
the divine amulet) and Characters/Avatar/Icon.png (a portrait badge per character).

Run from this folder after changing a picture. Pure Python; it reuses the PNG
writer and shape helpers of generate_sheets.py.
"""
import json
import math
import os
import sys

sys.dont_write_bytecode = True
from generate_sheets import Canvas, coverage, over  # noqa: E402

SIZE = 64
# Energy stones grow warmer and brighter with their level.
STONES = [
    ("Energy Stone lv.1", (70, 200, 110), (20, 90, 50)),
    ("Energy Stone lv.2", (70, 170, 245), (20, 60, 140)),
    ("Energy Stone lv.3", (170, 110, 250), (70, 30, 140)),
    ("Energy Stone lv.4", (250, 190, 60), (150, 90, 10)),
    ("Energy Stone lv.5", (250, 90, 80), (140, 20, 30)),
]
CHARACTERS = [
    ("SwordMaster", (64, 110, 190), (230, 200, 150), (210, 220, 235)),
    ("Shadow", (70, 40, 90), (120, 100, 140), (160, 60, 220)),
]


def gem_distance(x, y):
    """A hexagonal cut stone, pointed at top and bottom."""
    cx, cy = x - SIZE / 2, y - SIZE / 2
    ax, ay = abs(cx), abs(cy)
    return max(ax - SIZE * 0.3, ax * 0.5 + ay * 0.866 - SIZE * 0.38)


def gem(light, dark):
    def fn(x, y):
        d = gem_distance(x, y)
        a = coverage(d)
        if a <= 0:
            return None
        # Facets: the left half lit, the right in shade, a bright table on top.
        t = 0.55 if x < SIZE / 2 else 0.15
        if y < SIZE * 0.38:
            t += 0.3
        face = tuple(dark[i] + (light[i] - dark[i]) * min(t, 1) for i in range(3)) + (255,)
        spark = coverage(math.hypot(x - SIZE * 0.4, y - SIZE * 0.3) - SIZE * 0.06)
        face = over((255, 255, 255, 220 * spark), face)
        rim = 1 - coverage(d + 2.5)
        c = over((dark[0] * 0.6, dark[1] * 0.6, dark[2] * 0.6, 255 * rim), face)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def amulet(x, y):
    cx, cy = x - SIZE / 2, y - SIZE * 0.56
    r = math.hypot(cx, cy)
    disc = r - SIZE * 0.3
    chain = abs(math.hypot(x - SIZE / 2, y - SIZE * 0.2) - SIZE * 0.22) - 1.6
    chain = max(chain, y - SIZE * 0.32)
    a = max(coverage(disc), coverage(chain))
    if a <= 0:
        return None
    gold = (250, 210, 90, 255)
    if disc < 0:
        t = max(0.0, min(1.0, (cy + SIZE * 0.3) / (SIZE * 0.6)))
        gold = (255 - 60 * t, 225 - 80 * t, 110 - 70 * t, 255)
        ang = math.atan2(cy, cx)
        star = r - SIZE * 0.16 * (0.55 + 0.45 * (math.cos(6 * ang) + 1) / 2)
        gold = over((255, 255, 235, 255 * coverage(star)), gold)
        gold = over((150, 100, 20, 255 * (1 - coverage(disc + 2.5))), gold)
    return (gold[0], gold[1], gold[2], 255 * a)


def portrait(ground, skin, accent):
    def fn(x, y):
        d = math.hypot(x - SIZE / 2, y - SIZE / 2) - SIZE * 0.46
        a = coverage(d)
        if a <= 0:
            return None
        c = tuple(ground) + (255,)
        head = math.hypot(x - SIZE / 2, y - SIZE * 0.42) - SIZE * 0.17
        body = max(abs(x - SIZE / 2) - SIZE * 0.26, SIZE * 0.66 - y)
        c = over(tuple(accent) + (255 * coverage(body),), c)
        c = over(tuple(skin) + (255 * coverage(head),), c)
        band = max(abs(y - SIZE * 0.4) - 2.5, abs(x - SIZE / 2) - SIZE * 0.15)
        c = over((30, 30, 40, 255 * coverage(band)), c)
        rim = 1 - coverage(d + 2.5)
        c = over((255, 255, 255, 200 * rim), c)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def write_sheet(png_path, json_path, image, pictures):
    sheet = Canvas(SIZE * len(pictures), SIZE)
    frames = {}
    for i, (name, fn) in enumerate(pictures):
        sheet.shade(i * SIZE, 0, SIZE, SIZE, fn)
        frames[name] = {"x": i * SIZE, "y": 0, "w": SIZE, "h": SIZE}
    sheet.save(png_path)
    with open(json_path, "w") as f:
        f.write('{\n  "image": "%s",\n  "frames": {\n' % image)
        f.write(",\n".join('    "%s": %s' % (k, json.dumps(v)) for k, v in frames.items()))
        f.write("\n  }\n}\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    gems = [(name, gem(light, dark)) for name, light, dark in STONES]
    gems.append(("Divine Amulet", amulet))
    write_sheet(os.path.join(here, "Gems.png"), os.path.join(here, "Gems.json"), "Gems.png", gems)
    icons = os.path.join(here, "Characters", "Avatar")
    os.makedirs(icons, exist_ok=True)
    write_sheet(os.path.join(icons, "Icon.png"), os.path.join(icons, "Icon.json"), "Icon.png",
                [(name, portrait(g, s, a)) for name, g, s, a in CHARACTERS])


if __name__ == "__main__":
    main()
