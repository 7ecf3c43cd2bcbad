#!/usr/bin/env python3
"""Draws PlayMode.png, the play panel's own pictures, from shapes.

Run from this folder after changing a shape; PlayMode.json lists the frames.
Drawn in white so that the panel tints it (the mode list's arrow takes the
header's colour). The arrow points down; the panel mirrors it to point up
while the mode list is open.
"""
from generate_sheets import Canvas, coverage


def arrow(size):
    """A rounded triangle pointing down."""
    top, bottom, half = size * 0.3, size * 0.72, size * 0.34

    def fn(x, y):
        cx = size / 2
        # Distance to the two slanted sides and the flat top, negative inside.
        slope = half / (bottom - top)
        side = (abs(x - cx) - (bottom - y) * slope) / (1 + slope * slope) ** 0.5
        d = max(side, top - y) - size * 0.04
        a = coverage(d)
        return (255, 255, 255, 255 * a) if a > 0 else None

    return fn


def main():
    sheet = Canvas(32, 32)
    sheet.shade(0, 0, 32, 32, arrow(32))  # Arrow
    sheet.save("PlayMode.png")


if __name__ == "__main__":
    main()
