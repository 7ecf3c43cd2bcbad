#!/usr/bin/env python3
"""Draws the stage icons of the custom room: Stages/Icons.png / .json, one
64 x 64 picture per stage (a small view of its sky and skyline) and one for a
random stage ("None").

Run from anywhere:  python3 generate_stage_icons.py
Pure Python (zlib), like the other generators.
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from generate_sheets import Canvas, coverage, rounded_box  # noqa: E402

SIZE = 64
RADIUS = 10

# sky top, sky bottom, skyline, ground, and the skyline's heights (tenths).
STAGES = {
    "DestroyedCity": ((58, 70, 96), (150, 128, 110), (40, 38, 44), (70, 62, 58), [6, 3, 7, 5, 2, 6, 4]),
    "Storehouse": ((46, 58, 80), (96, 110, 130), (92, 72, 52), (60, 52, 44), [4, 4, 5, 5, 5, 4, 4]),
    "CityOnFire": ((60, 20, 24), (236, 120, 48), (34, 20, 22), (52, 30, 28), [5, 7, 3, 6, 8, 4, 6]),
    "TrainingRoom": ((40, 52, 70), (88, 104, 128), (140, 150, 170), (110, 96, 80), [2, 2, 2, 2, 2, 2, 2]),
}


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def stage_icon(top, bottom, skyline, ground, heights):
    def fn(x, y):
        inside = coverage(rounded_box(x, y, SIZE, SIZE, RADIUS))
        if inside <= 0:
            return None
        column = min(int(x / SIZE * len(heights)), len(heights) - 1)
        roof = SIZE * (0.78 - heights[column] * 0.06)
        if y > SIZE * 0.82:
            colour = ground
        elif y > roof:
            colour = skyline
            # lit windows
            if (int(x) % 7 in (2, 3)) and (int(y) % 8 in (3, 4)) and y < SIZE * 0.78:
                colour = mix(skyline, (255, 214, 120), 0.7)
        else:
            colour = mix(top, bottom, y / SIZE)
        return (*colour, 255 * inside)
    return fn


def random_icon(x, y):
    inside = coverage(rounded_box(x, y, SIZE, SIZE, RADIUS))
    if inside <= 0:
        return None
    colour = mix((44, 56, 86), (70, 90, 130), y / SIZE)
    # a question mark: an arc and a dot
    cx, cy = SIZE / 2, SIZE * 0.38
    d = math.hypot(x - cx, y - cy)
    angle = math.atan2(y - cy, x - cx)
    arc = abs(d - 11) < 3.2 and not (0.2 < angle < 2.2)
    stem = abs(x - cx) < 3.2 and SIZE * 0.5 < y < SIZE * 0.66
    dot = math.hypot(x - cx, y - SIZE * 0.8) < 3.8
    if arc or stem or dot:
        colour = (255, 214, 90)
    return (*colour, 255 * inside)


def main():
    names = ["None"] + list(STAGES)
    canvas = Canvas(SIZE * len(names), SIZE)
    frames = {}
    for i, name in enumerate(names):
        fn = random_icon if name == "None" else stage_icon(*STAGES[name])
        canvas.shade(i * SIZE, 0, SIZE, SIZE, fn)
        frames[name] = {"x": i * SIZE, "y": 0, "w": SIZE, "h": SIZE}
    out = os.path.join(HERE, "Stages")
    os.makedirs(out, exist_ok=True)
    canvas.save(os.path.join(out, "Icons.png"))
    with open(os.path.join(out, "Icons.json"), "w") as f:
        json.dump({"image": "Icons.png", "frames": frames}, f, indent=1)


if __name__ == "__main__":
    main()
