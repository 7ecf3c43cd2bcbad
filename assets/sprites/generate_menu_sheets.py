#!/usr/bin/env python3
"""Draws the main menu's pictures.

Menu.png / Menu.json: the icons of the menu (white, the screen tints them).

Sprites/<Character> <tier>.png / .json: the character picture of each
appearance tier, the two idle frames "Idle_0" and "Idle_1" cut from the
fighter's sheet (run generate_fighter_sheets.py first). Each tier above the
first wears a rim of light and trims in its colour, so an upgraded character
looks it.

Run from anywhere:  python3 generate_menu_sheets.py
Pure Python (zlib), like the other generators.
"""
import json
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from generate_end_match_sheet import coin, glow  # noqa: E402
from generate_sheets import Canvas, coverage, rounded_box, save_png  # noqa: E402

CHARACTERS = ["SwordMaster", "Shadow"]
# Tier colours, tier 1 first (None: the fighter as drawn).
TIERS = [None, (214, 142, 84), (196, 214, 236), (255, 206, 70), (190, 120, 255)]
RIM = 2.5          # pixels of rim light around the silhouette
TRIM_MIX = 0.45    # how far the saturated trims turn towards the tier colour
ICON = 64


# ----------------------------------------------------------------------------
# Reading a PNG (8-bit RGBA, not interlaced: what save_png writes)


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                raise SystemExit(f"{path}: only 8-bit RGBA without interlacing is read")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


# ----------------------------------------------------------------------------
# Character pictures per tier


def crop(rows, rect):
    x, y, w, h = rect["x"], rect["y"], rect["w"], rect["h"]
    return [[tuple(rows[y + j][(x + i) * 4:(x + i) * 4 + 4]) for i in range(w)] for j in range(h)]


def saturation(c):
    hi, lo = max(c[:3]), min(c[:3])
    return 0 if hi == 0 else (hi - lo) / hi


def tiered(frame, colour):
    """The frame with trims turned towards `colour` and a rim of light around it."""
    if colour is None:
        return frame
    h, w = len(frame), len(frame[0])
    reach = int(math.ceil(RIM))
    out = []
    for y in range(h):
        line = []
        for x in range(w):
            c = frame[y][x]
            if c[3] > 0:
                k = TRIM_MIX * max(0.0, saturation(c) - 0.35) / 0.65
                line.append(tuple(round(c[i] + (colour[i] - c[i]) * k) for i in range(3)) + (c[3],))
                continue
            near = RIM + 1
            for j in range(max(0, y - reach), min(h, y + reach + 1)):
                for i in range(max(0, x - reach), min(w, x + reach + 1)):
                    if frame[j][i][3] > 128:
                        near = min(near, math.hypot(i - x, j - y))
            a = max(0.0, 1 - near / (RIM + 1))
            line.append(colour + (round(230 * a),) if a > 0 else (0, 0, 0, 0))
        out.append(line)
    return out


def write_tier_sets():
    os.makedirs(os.path.join(HERE, "Sprites"), exist_ok=True)
    for character in CHARACTERS:
        with open(os.path.join(HERE, character + ".json")) as f:
            sheet = json.load(f)
        _, _, rows = read_png(os.path.join(HERE, sheet.get("image", character + ".png")))
        frames = [crop(rows, sheet["frames"][name]) for name in ("Idle_0", "Idle_1")]
        w, h = len(frames[0][0]), len(frames[0])
        for tier, colour in enumerate(TIERS, start=1):
            name = f"{character} {tier}"
            pixels = []
            drawn = [tiered(frame, colour) for frame in frames]
            for y in range(h):
                pixels.extend(drawn[0][y] + drawn[1][y])
            save_png(os.path.join(HERE, "Sprites", name + ".png"), w * 2, h, pixels)
            doc = {"image": name + ".png",
                   "frames": {"Idle_0": {"x": 0, "y": 0, "w": w, "h": h},
                              "Idle_1": {"x": w, "y": 0, "w": w, "h": h}}}
            with open(os.path.join(HERE, "Sprites", name + ".json"), "w") as f:
                json.dump(doc, f, indent=1)
                f.write("\n")


# ----------------------------------------------------------------------------
# Icons, drawn white in a 64-pixel cell


def shape(distance):
    """An icon from a signed distance function of the cell's pixel."""
    def fn(x, y):
        a = coverage(distance(x, y))
        return (255, 255, 255, 255 * a) if a > 0 else None
    return fn


def seg(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def circle_d(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def box_d(x, y, cx, cy, w, h, r=0):
    return rounded_box(x - cx + w / 2, y - cy + h / 2, w, h, r)


def friends(x, y):
    heads = min(circle_d(x, y, 24, 22, 9), circle_d(x, y, 42, 24, 7.5))
    bodies = min(max(circle_d(x, y, 24, 52, 17), y - 50), max(circle_d(x, y, 43, 50, 13), y - 50))
    return min(heads, bodies)


def bag(x, y):
    body = box_d(x, y, 32, 38, 42, 34, 7)
    handle = abs(circle_d(x, y, 32, 22, 10)) - 3
    handle = max(handle, y - 24)
    return min(body, handle)


def upgrade(x, y):
    tri = max(abs(x - 32) * 0.9 - (y - 8) * 0.9, y - 30)
    stem = box_d(x, y, 32, 42, 14, 26, 2)
    return min(tri, stem)


def shop(x, y):
    basket = max(box_d(x, y, 32, 34, 40, 22, 3), -(y - 23))
    rim = box_d(x, y, 32, 22, 48, 6, 3)
    wheels = min(circle_d(x, y, 22, 52, 4.5), circle_d(x, y, 42, 52, 4.5))
    return min(basket, rim, wheels)


def trophy(x, y):
    cup = max(circle_d(x, y, 32, 16, 18), y - 34, 12 - y)
    ears = abs(circle_d(x, y, 32, 20, 21)) - 2.5
    ears = max(ears, y - 30, 14 - y)
    stem = box_d(x, y, 32, 40, 7, 12)
    base = box_d(x, y, 32, 50, 26, 7, 2)
    return min(cup, ears, stem, base)


def gear(x, y):
    cx, cy = x - 32, y - 32
    r = math.hypot(cx, cy)
    ang = math.atan2(cy, cx)
    teeth = 21 + 4.5 * max(-0.3, min(1.0, math.cos(8 * ang) * 2.2))
    return max(r - teeth, -(r - 8))


def pad(x, y):
    body = box_d(x, y, 32, 34, 52, 26, 12)
    cross_h = box_d(x, y, 20, 34, 12, 4)
    cross_v = box_d(x, y, 20, 34, 4, 12)
    dots = min(circle_d(x, y, 42, 30, 3), circle_d(x, y, 46, 38, 3))
    hole = min(cross_h, cross_v, dots)
    return max(body, -hole)


def room(x, y):
    roof = max(abs(x - 32) - (y - 8), y - 30)
    walls = box_d(x, y, 32, 42, 36, 26, 2)
    door = box_d(x, y, 32, 47, 10, 16, 2)
    return max(min(roof, walls), -door)


def play(x, y):
    return max(-(x - 18), (x - 18) * 0.5 + abs(y - 32) * 0.95 - 16)


def gem(x, y):
    top = max(abs(x - 32) - 14 - (y - 10) * 0.6, 10 - y, y - 24)
    bottom = max(abs(x - 32) - (54 - y) * 0.92, 24 - y)
    return min(top, bottom)


def lock(x, y):
    body = box_d(x, y, 32, 40, 34, 26, 4)
    shackle = max(abs(circle_d(x, y, 32, 26, 10)) - 3.2, y - 28)
    hole = box_d(x, y, 32, 40, 5, 10, 2)
    return max(min(body, shackle), -hole)


def free_coins(x, y):
    c = circle_d(x, y, 28, 34, 20)
    ring = abs(circle_d(x, y, 28, 34, 13)) - 2.5
    plus = min(box_d(x, y, 50, 14, 14, 4.5), box_d(x, y, 50, 14, 4.5, 14))
    return min(max(c, -ring), plus)


def platform(w, h):
    """The floor disc the character stands on: an ellipse, brighter in the middle."""
    def fn(x, y):
        r = math.hypot((x - w / 2) / (w / 2), (y - h / 2) / (h / 2))
        if r >= 1:
            return None
        edge = coverage((r - 1) * w / 4)
        return (255, 255, 255, 255 * edge * (0.35 + 0.65 * (1 - r)))
    return fn


def envelope(x, y):
    body = box_d(x, y, 32, 34, 46, 32, 4)
    flap = min(seg(x, y, 11, 21, 32, 37), seg(x, y, 53, 21, 32, 37)) - 2.4
    return max(body, -flap)


ICONS = [("Friends", friends), ("Inbox", envelope), ("Bag", bag), ("Upgrade", upgrade),
         ("Shop", shop), ("Top", trophy), ("Settings", gear), ("Controller", pad),
         ("CustomRoom", room), ("Play", play), ("Gem", gem), ("Lock", lock),
         ("FreeCoins", free_coins)]


def write_icons():
    columns = 8
    rows = (len(ICONS) + 1 + columns - 1) // columns
    sheet = Canvas(columns * ICON, rows * ICON + 64)
    frames = {}
    cells = [(name, shape(fn)) for name, fn in ICONS] + [("Coin", coin(ICON))]
    for n, (name, fn) in enumerate(cells):
        x, y = (n % columns) * ICON, (n // columns) * ICON
        sheet.shade(x, y, ICON, ICON, fn)
        frames[name] = {"x": x, "y": y, "w": ICON, "h": ICON}
    y = rows * ICON
    sheet.shade(0, y, 256, 64, platform(256, 64))
    frames["Platform"] = {"x": 0, "y": y, "w": 256, "h": 64}
    sheet.shade(256, y, 64, 64, glow(64))
    frames["Glow"] = {"x": 256, "y": y, "w": 64, "h": 64}
    sheet.save(os.path.join(HERE, "Menu.png"))
    with open(os.path.join(HERE, "Menu.json"), "w") as f:
        json.dump({"image": "Menu.png", "frames": frames}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write_icons()
    write_tier_sets()
