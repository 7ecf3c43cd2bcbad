#!/usr/bin/env python3
"""Draws Tutorial.png, the pointing hand of the tutorial and its mirror image, from shapes.

Run from this folder after changing a shape; Tutorial.json lists the frames.
The hand points to the upper right with its fingertip in the frame's top-right
corner, so the tutorial places the frame below and left of what it points at
(mirrored, below and right).
"""
import math

from generate_sheets import Canvas, coverage, over, rounded_box

SIZE = 96


def capsule(px, py, ax, ay, bx, by, r):
    """Signed distance to a segment from a to b, thickened by r."""
    t = max(0, min(1, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) /
                   ((bx - ax) ** 2 + (by - ay) ** 2)))
    return math.hypot(px - (ax + t * (bx - ax)), py - (ay + t * (by - ay))) - r


def hand(size):
    s = size / 96.0
    # The index finger reaches for the top-right corner; three curled fingers and
    # the thumb sit on the palm below it.
    finger = ((40 * s, 56 * s), (84 * s, 12 * s), 8.5 * s)
    curled = [((38 * s, 62 * s), (54 * s, 70 * s), 8 * s),
              ((34 * s, 70 * s), (50 * s, 80 * s), 7.5 * s),
              ((30 * s, 78 * s), (44 * s, 86 * s), 7 * s)]
    thumb = ((30 * s, 52 * s), (44 * s, 38 * s), 7 * s)

    def shape(x, y):
        d = capsule(x, y, *finger[0], *finger[1], finger[2])
        for a, b, r in curled:
            d = min(d, capsule(x, y, *a, *b, r))
        d = min(d, capsule(x, y, *thumb[0], *thumb[1], thumb[2]))
        palm = rounded_box(x - 12 * s, y - 52 * s, 34 * s, 36 * s, 12 * s)
        cuff = rounded_box(x - 2 * s, y - 70 * s, 22 * s, 24 * s, 5 * s)
        return min(d, palm), cuff

    def fn(x, y):
        body, cuff = shape(x, y)
        outline = min(body, cuff) - 3.2 * s
        a = coverage(outline)
        if a <= 0:
            return None
        c = (28, 30, 40, 255 * a)  # dark rim, readable on any stage
        if cuff < body:
            c = over((70, 140, 230, 255 * coverage(cuff)), c)
        else:
            light = 255 - 40 * (y / size)
            c = over((light, light * 0.86, light * 0.72, 255 * coverage(body)), c)
        return c
    return fn


def mirrored(fn, size):
    return lambda x, y: fn(size - x, y)


def main():
    sheet = Canvas(2 * SIZE, SIZE)
    sheet.shade(0, 0, SIZE, SIZE, hand(SIZE))  # Hand
    sheet.shade(SIZE, 0, SIZE, SIZE, mirrored(hand(SIZE), SIZE))  # HandMirrored
    sheet.save("Tutorial.png")


if __name__ == "__main__":
    main()
