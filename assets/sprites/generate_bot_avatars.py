#!/usr/bin/env python3
"""Draws the bot opponents' avatars, assets/UserAvatar/<nickname>.png, from shapes.

Run from this folder after changing a shape or the nicknames in
../match/bot_room.json. Each nickname gets its own portrait, picked from its name
(a crc32), so a nickname keeps its face from run to run: a ground colour, a skin
tone, a shirt, a hair style and sometimes a mask or a headband.
"""
import json
import math
import os
import zlib

from generate_sheets import Canvas, coverage, over

SIDE = 64
GROUNDS = [(64, 110, 190), (170, 70, 70), (60, 150, 110), (150, 90, 170), (200, 140, 50),
           (50, 140, 160), (110, 110, 125), (180, 90, 130)]
SKINS = [(248, 220, 190), (232, 190, 150), (200, 150, 110), (150, 105, 75), (110, 75, 55)]
SHIRTS = [(40, 48, 66), (200, 200, 210), (160, 40, 40), (40, 100, 60), (230, 170, 40),
          (70, 70, 160)]
HAIRS = [(30, 24, 20), (90, 60, 30), (200, 160, 80), (170, 60, 30), (220, 220, 225),
         (60, 60, 200)]
STYLES = ["short", "spiky", "long", "bald", "cap"]
EXTRAS = ["none", "none", "mask", "band"]


def pick(seed, shift, choices):
    return choices[(seed >> shift) % len(choices)]


def portrait(name):
    seed = zlib.crc32(name.encode("utf-8"))
    ground = pick(seed, 0, GROUNDS)
    skin = pick(seed, 4, SKINS)
    shirt = pick(seed, 8, SHIRTS)
    hair = pick(seed, 12, HAIRS)
    style = pick(seed, 16, STYLES)
    extra = pick(seed, 20, EXTRAS)
    band = pick(seed, 24, GROUNDS)
    cx, head_y, head_r = SIDE / 2, SIDE * 0.42, SIDE * 0.2

    def fn(x, y):
        # The ground: the nickname's colour, lighter at the top.
        t = y / SIDE
        c = (*[g * (1.15 - 0.35 * t) for g in ground], 255)
        # Shoulders and neck.
        body = math.hypot((x - cx) * 0.8, y - SIDE * 1.08) - SIDE * 0.42
        c = over((*shirt, 255 * coverage(body)), c)
        neck = max(abs(x - cx) - SIDE * 0.07, abs(y - SIDE * 0.64) - SIDE * 0.06)
        c = over((*[s * 0.85 for s in skin], 255 * coverage(neck)), c)
        # Long hair falls behind the head.
        if style == "long":
            back = max(math.hypot(x - cx, y - head_y) - head_r * 1.2, y - SIDE * 0.68)
            c = over((*hair, 255 * coverage(back)), c)
        head = math.hypot(x - cx, (y - head_y) * 0.92) - head_r
        c = over((*skin, 255 * coverage(head)), c)
        # Hair over the top of the head.
        if style in ("short", "long", "cap"):
            top = max(math.hypot(x - cx, y - head_y) - head_r * 1.08, y - (head_y - head_r * 0.35))
            colour = band if style == "cap" else hair
            c = over((*colour, 255 * coverage(top)), c)
            if style == "cap":
                brim = max(abs(x - cx - head_r * 0.4) - head_r * 0.9,
                           abs(y - (head_y - head_r * 0.35)) - 1.5)
                c = over((*[b * 0.7 for b in colour], 255 * coverage(brim)), c)
        elif style == "spiky":
            cap = max(math.hypot(x - cx, y - head_y) - head_r * 1.05, y - (head_y - head_r * 0.4))
            c = over((*hair, 255 * coverage(cap)), c)
            for i in range(5):
                px = cx + (i - 2) * head_r * 0.42
                tip = head_y - head_r * (1.5 - 0.12 * abs(i - 2))
                spike = max(tip + abs(x - px) * 2.2 - y, y - (head_y - head_r * 0.6))
                c = over((*hair, 255 * coverage(spike)), c)
        # A mask across the eyes or a headband above them.
        if extra == "mask":
            mask = max(abs(y - (head_y - 1)) - 3.5, math.hypot(x - cx, y - head_y) - head_r)
            c = over((20, 20, 28, 255 * coverage(mask)), c)
        elif extra == "band":
            strip = max(abs(y - (head_y - head_r * 0.45)) - 2,
                        math.hypot(x - cx, y - head_y) - head_r * 1.02)
            c = over((*band, 255 * coverage(strip)), c)
        for ex in (cx - head_r * 0.4, cx + head_r * 0.4):
            eye = math.hypot(x - ex, y - head_y) - 1.8
            colour = (240, 240, 240) if extra == "mask" else (30, 26, 24)
            c = over((*colour, 255 * coverage(eye)), c)
        mouth = max(abs(x - cx) - head_r * 0.3, abs(y - (head_y + head_r * 0.5)) - 0.8)
        c = over((120, 60, 55, 200 * coverage(mouth)), c)
        return c

    canvas = Canvas(SIDE, SIDE)
    canvas.shade(0, 0, SIDE, SIDE, fn)
    return canvas


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "match", "bot_room.json")) as f:
        names = json.load(f)["nicknames"]
    out = os.path.join(here, "..", "UserAvatar")
    os.makedirs(out, exist_ok=True)
    for name in names:
        portrait(name).save(os.path.join(out, name + ".png"))


if __name__ == "__main__":
    main()
