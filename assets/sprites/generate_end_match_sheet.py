#!/usr/bin/env python3
"""Draws EndMatch.png, the pictures of the result screen, from shapes.

Run from this folder after changing a shape; EndMatch.json lists the frames.
Everything is drawn in white and greys so that the screen tints it (the grade
badge takes the grade's colour, the banner the colour of the outcome).
"""
import math

from generate_sheets import Canvas, circle, coverage, over, rounded_box


def hexagon_distance(x, y, apothem):
    """Signed distance to a hexagon with a point at the top and the bottom."""
    kx, ky, kz = -0.866025404, 0.5, 0.577350269
    px, py = abs(y), abs(x)  # swapped: pointy top
    d = 2 * min(kx * px + ky * py, 0)
    px -= d * kx
    py -= d * ky
    px -= max(-kz * apothem, min(kz * apothem, px))
    py -= apothem
    return math.hypot(px, py) * (1 if py > 0 else -1)


def badge(size):
    """The grade's gem: a hexagon with a dark rim, a light inner edge and a sheen."""
    def fn(x, y):
        cx, cy = x - size / 2, y - size / 2
        d = hexagon_distance(cx, cy, size * 0.44)
        a = coverage(d)
        if a <= 0:
            return None
        t = y / size
        light = 250 - 70 * t
        c = (light, light, light, 255)
        inner = abs(d + size * 0.075) - size * 0.012
        c = over((255, 255, 255, 230 * coverage(inner)), c)
        c = over((120, 120, 120, 255 * (1 - coverage(d + size * 0.035))), c)
        if cy < 0:  # a sheen over the upper half
            c = over((255, 255, 255, 70 * min(1.0, -cy / (size * 0.3))), c)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def glow(size):
    def fn(x, y):
        r = math.hypot(x - size / 2, y - size / 2) / (size / 2)
        if r >= 1:
            return None
        return (255, 255, 255, 255 * (1 - r) ** 2)
    return fn


def avatar(size):
    """Head and shoulders: the stand-in for a player without a picture."""
    def fn(x, y):
        head = math.hypot(x - size / 2, y - size * 0.38) - size * 0.19
        body = math.hypot((x - size / 2) * 0.8, y - size * 1.02) - size * 0.42
        a = coverage(min(head, body))
        if a <= 0:
            return None
        return (205, 212, 225, 255 * a)
    return fn


def frame(size, radius, width):
    def fn(x, y):
        d = rounded_box(x, y, size, size, radius)
        ring = abs(d + width / 2) - width / 2
        a = coverage(ring)
        return (255, 255, 255, 255 * a) if a > 0 else None
    return fn


def banner(w, h, slant):
    """A band with slanted ends, lighter at the top."""
    def fn(x, y):
        t = y / h
        left = slant * (1 - t)
        right = w - slant * t
        d = max(left - x, x - right, -y, y - h)
        a = coverage(d)
        if a <= 0:
            return None
        light = 255 - 45 * t
        edge = 1 - coverage(d + 2)
        c = over((255, 255, 255, 255 * edge), (light, light, light, 255))
        return (c[0], c[1], c[2], 255 * a)
    return fn


def line(w, h):
    def fn(x, y):
        fade = min(1.0, min(x, w - x) / (w * 0.35))
        a = coverage(abs(y - h / 2) - h / 4)
        return (255, 255, 255, 255 * a * fade) if a > 0 else None
    return fn


def star(size):
    def fn(x, y):
        cx, cy = x - size / 2, y - size / 2
        r = math.hypot(cx, cy)
        ang = math.atan2(cy, cx) + math.pi / 2
        k = (math.cos(5 * ang) + 1) / 2
        a = coverage(r - size * (0.22 + 0.24 * k))
        return (255, 255, 255, 255 * a) if a > 0 else None
    return fn


def coin(size):
    def fn(x, y):
        r = math.hypot(x - size / 2, y - size / 2)
        a = coverage(r - size * 0.44)
        if a <= 0:
            return None
        ring = coverage(abs(r - size * 0.3) - size * 0.04)
        light = 255 - 60 * ring
        return (light, light, light, 255 * a)
    return fn


def chevron(size):
    def fn(x, y):
        cx = abs(x - size / 2)
        d = 1e9
        for top in (0.22, 0.5):
            # a thick "^" whose apex is at `top` of the height
            ay = size * top
            t = max(0.0, min(1.0, cx / (size * 0.36)))
            px, py = t * size * 0.36, ay + t * size * 0.26
            d = min(d, math.hypot(cx - px, y - py) - size * 0.075)
        a = coverage(d)
        return (255, 255, 255, 255 * a) if a > 0 else None
    return fn


def cross(size):
    def fn(x, y):
        cx, cy = x - size / 2, y - size / 2
        u, v = abs(cx + cy) / math.sqrt(2), abs(cx - cy) / math.sqrt(2)
        arm = size * 0.34
        d = min(max(u - size * 0.08, v - arm), max(v - size * 0.08, u - arm))
        a = coverage(d)
        return (255, 255, 255, 255 * a) if a > 0 else None
    return fn


def tick(size):
    pts = [(0.18, 0.52), (0.42, 0.76), (0.84, 0.26)]

    def seg(px, py, a, b):
        ax, ay = a[0] * size, a[1] * size
        bx, by = b[0] * size, b[1] * size
        t = max(0, min(1, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) /
                       ((bx - ax) ** 2 + (by - ay) ** 2)))
        return math.hypot(px - (ax + t * (bx - ax)), py - (ay + t * (by - ay)))

    def fn(x, y):
        d = min(seg(x, y, pts[0], pts[1]), seg(x, y, pts[1], pts[2])) - size * 0.085
        a = coverage(d)
        return (255, 255, 255, 255 * a) if a > 0 else None
    return fn


def main():
    sheet = Canvas(512, 128)
    sheet.shade(0, 0, 128, 128, badge(128))          # Badge
    sheet.shade(128, 0, 128, 128, glow(128))         # Glow
    sheet.shade(256, 0, 64, 64, avatar(64))          # Avatar
    sheet.shade(320, 0, 64, 64, frame(64, 12, 4))    # Frame
    sheet.shade(384, 0, 128, 64, banner(128, 64, 24))  # Banner
    sheet.shade(256, 64, 32, 32, tick(32))           # Won
    sheet.shade(288, 64, 32, 32, cross(32))          # Lost
    sheet.shade(320, 64, 32, 32, star(32))           # Exp
    sheet.shade(352, 64, 32, 32, chevron(32))        # RankUp
    sheet.shade(384, 64, 32, 32, coin(32))           # Coin
    sheet.shade(416, 64, 32, 32, circle(32, 14))     # Dot
    sheet.shade(256, 112, 128, 8, line(128, 8))      # Line
    sheet.save("EndMatch.png")


if __name__ == "__main__":
    main()
