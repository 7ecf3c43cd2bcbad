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


def streaks_at(w, h, rays, x, y):
    """Strongest of several tapered rays (angle, start, end, width as frame fractions)."""
    dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
    r = math.hypot(dx, dy)
    ang = math.atan2(dy, dx)
    best = 0.0
    for a, r0, r1, width in rays:
        if r < r0 or r > r1:
            continue
        along = (r - r0) / (r1 - r0)
        diff = abs((ang - a + math.pi) % math.tau - math.pi) * r
        half = width * (1 - along) + 0.004
        best = max(best, math.exp(-(diff / half) ** 2) * (1 - along * 0.6))
    return best


def spark(w, h, phase):
    """Where a blow lands: a white-hot core whose rays and sparks fly apart and fade."""
    rng = random.Random(7)
    rays = []
    for i in range(11):
        a = i * math.tau / 11 + rng.uniform(-0.2, 0.2)
        length = rng.uniform(0.45, 0.95)
        r0 = 0.05 + 0.55 * phase * length
        rays.append((a, r0, min(0.98, r0 + length * (0.6 - 0.25 * phase)), 0.1))
    dots = [(rng.uniform(0, math.tau), rng.uniform(0.5, 1.0)) for _ in range(9)]
    fade = 1 - 0.55 * phase

    def fn(x, y):
        dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
        r = math.hypot(dx, dy)
        core = math.exp(-(r / (0.24 * (1 - phase) + 0.04)) ** 2) * (1 - phase)
        ray = streaks_at(w, h, rays, x, y)
        dot = 0.0
        for a, reach in dots:
            rr = (0.3 + 0.65 * phase) * reach
            px, py = math.cos(a) * rr, math.sin(a) * rr
            dot = max(dot, math.exp(-(math.hypot(dx - px, dy - py) / 0.06) ** 2))
        alpha = clamp(core + ray * fade + dot * fade * 0.9) * (1 - smooth((r - 0.9) / 0.1))
        if alpha < 0.004:
            return None
        heat = clamp(core * 1.5 + 0.45 - 0.3 * phase)
        return (255, 190 + 65 * heat, 90 + 165 * heat, 255 * alpha)

    return fn


def glint(w, h, phase):
    """An intro sparkle: a four-pointed glint with a soft halo; it twinkles by frame."""
    length = (0.55, 1.0, 0.75)[phase]
    turn = (0.0, 0.12, -0.1)[phase]

    def fn(x, y):
        dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
        c, s = math.cos(turn), math.sin(turn)
        u, v = dx * c - dy * s, dx * s + dy * c
        cross = math.exp(-abs(v) / 0.035) * math.exp(-abs(u) / (0.42 * length)) + \
            math.exp(-abs(u) / 0.035) * math.exp(-abs(v) / (0.42 * length))
        d1, d2 = (u + v) / math.sqrt(2), (u - v) / math.sqrt(2)
        diag = (math.exp(-abs(d2) / 0.03) * math.exp(-abs(d1) / (0.13 * length)) +
                math.exp(-abs(d1) / 0.03) * math.exp(-abs(d2) / (0.13 * length))) * 0.6
        r = math.hypot(u, v)
        halo = math.exp(-(r / (0.22 * length)) ** 2) * 0.7
        alpha = clamp(cross + diag + halo) * (1 - smooth((r - 0.85) / 0.15))
        if alpha < 0.004:
            return None
        white = clamp(halo * 1.6)
        return (200 + 55 * white, 215 + 40 * white, 255, 255 * alpha)

    return fn


def wave_noise(u, v, phase, seed):
    """Cheap smooth turbulence: a few crossing waves moved by the frame's phase."""
    t = phase * math.tau
    n = math.sin(u * 23 + t * 1.7 + seed) * 0.5
    n += math.sin(u * 11 - v * 9 + t * 2.3 + seed * 2) * 0.35
    n += math.sin(u * 41 + v * 17 - t * 3.1 + seed * 3) * 0.2
    n += math.sin(v * 29 + u * 5 + t * 1.1) * 0.15
    return n


def flame(w, h, phase):
    """The flame breath: a cone of fire from the mouth (left) that widens and breaks up
    into tongues; hot yellow-white inside, orange and red at the edges. The frames
    move its turbulence, so played in turn it flickers."""

    def fn(x, y):
        u, v = x / w, (y - h / 2) / (h / 2)
        half = 0.18 + 0.82 * math.sqrt(u)
        n = wave_noise(u, v, phase, 0.7)
        density = 1 - abs(v) / half + 0.28 * n
        density *= smooth(u / 0.04) * (1 - smooth((u - 0.72 + 0.08 * n) / 0.28))
        if density <= 0:
            return None
        heat = clamp(density * (1.25 - 0.7 * u))
        alpha = smooth(density / 0.35) * 0.95
        if alpha < 0.004:
            return None
        r = 255
        g = 70 + 185 * smooth(heat / 0.85)
        b = 20 + 215 * smooth((heat - 0.55) / 0.45)
        return (r, g, b, 255 * alpha)

    return fn


def slash(w, h, phase):
    """The time-stop slash: a crescent of light swept along the band, a white edge over
    crimson, thickest in its middle, with speed streaks behind it."""
    sweep = (0.55, 1.0, 1.0)[phase]
    thick = (0.5, 1.0, 0.55)[phase]
    bright = (0.9, 1.0, 0.55)[phase]
    rng = random.Random(5)
    lines = [(rng.uniform(0.25, 0.75), rng.uniform(0.02, 0.45), rng.uniform(0.2, 0.5)) for _ in range(9)]

    def fn(x, y):
        u, v = x / w, y / h
        # The arc: an ellipse below the band whose upper rim crosses it.
        ex, ey = (u - 0.5) / 0.5, (v - 1.55) / 1.25
        r = math.hypot(ex, ey)
        ang = math.atan2(-ey, ex)  # 0 at the right end, pi at the left end
        along = clamp(1 - ang / math.pi)  # 0 left, 1 right (the sweep runs left to right)
        if along > sweep:
            cover = 0.0
        else:
            width = 0.34 * thick * math.sin(math.pi * clamp(along / max(sweep, 1e-3))) ** 0.8
            d = (1 - r) / max(width, 1e-3)  # 0 on the outer rim, 1 at the inner edge
            cover = 0.0 if d < -0.15 or d > 1 else (1 - smooth(-d / 0.15) if d < 0 else 1 - d ** 2)
            edge = math.exp(-(d / 0.3) ** 2) if d > -0.15 else 0
        streak = 0.0
        for ly, lx, length in lines:
            if abs(v - ly) < 0.012 and lx < u < lx + length * sweep:
                streak = max(streak, 0.45 * (1 - (u - lx) / (length * sweep)))
        alpha = clamp(cover * bright + streak * bright)
        alpha *= 1 - smooth((abs(u - 0.5) - 0.46) / 0.04)
        if alpha < 0.004:
            return None
        white = clamp(edge * 1.2) if cover > 0 else 0.3
        return (255, 60 + 195 * white, 90 + 165 * white, 255 * alpha)

    return fn


def golden(w, h, phase):
    """The golden wave: light rolling out from the fighter (left) in curved fronts over
    a glowing band; the fronts advance by frame."""

    def fn(x, y):
        u, v = x / w, (y - h / 2) / (h / 2)
        band = math.exp(-(v / 0.55) ** 2) * 0.45 * (1 - smooth((u - 0.6) / 0.4)) * smooth(u / 0.05)
        fronts = 0.0
        for k in range(3):
            at = ((k + phase / 3.0) / 3.0) * 0.95 + 0.08
            front = at - 0.12 * v * v
            fronts = max(fronts, math.exp(-((u - front) / 0.035) ** 2) * (1 - abs(v) ** 2) *
                         (1 - 0.5 * at))
        shimmer = 0.12 * (1 + wave_noise(u, v, phase, 2.1))
        alpha = clamp(band + fronts * 0.95 + shimmer * band) * (1 - smooth((abs(v) - 0.8) / 0.2))
        alpha *= 1 - smooth((u - 0.92) / 0.08)
        if alpha < 0.004:
            return None
        white = clamp(fronts * 1.3)
        return (255, 200 + 55 * white, 70 + 170 * white, 255 * alpha)

    return fn


def shock_ring(w, h, phase):
    """A shock wave: a bright ring that grows, thins and fades by frame."""
    radius = 0.45 + 0.22 * phase
    width = 0.2 - 0.06 * phase
    fade = 1 - 0.45 * phase

    def fn(x, y):
        dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
        r = math.hypot(dx, dy)
        d = (r - radius) / width
        ring = math.exp(-d * d * 2.5) if d > 0 else math.exp(-d * d * 0.6)
        inner = 0.18 * (1 - smooth(r / radius)) * (1 - phase)
        alpha = clamp(ring * fade + inner) * (1 - smooth((r - 0.9) / 0.1))
        if alpha < 0.004:
            return None
        white = clamp(math.exp(-d * d * 6))
        return (200 + 55 * white, 210 + 45 * white, 255, 255 * alpha)

    return fn


def power_circle(w, h, phase):
    """A power circle: two glowing rings with marks between them that turn by frame."""
    turn = phase * math.pi / 6

    def fn(x, y):
        dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
        r = math.hypot(dx, dy)
        ang = math.atan2(dy, dx) + turn
        outer = math.exp(-((r - 0.82) / 0.06) ** 2)
        inner = math.exp(-((r - 0.55) / 0.04) ** 2) * 0.8
        marks = 0.0
        if 0.6 < r < 0.78:
            marks = 0.7 * math.exp(-(((ang % (math.tau / 8)) - math.tau / 16) / 0.1) ** 2)
        core = math.exp(-(r / 0.35) ** 2) * 0.45
        alpha = clamp(outer + inner + marks + core) * (1 - smooth((r - 0.92) / 0.08))
        if alpha < 0.004:
            return None
        white = clamp(outer + core)
        return (180 + 75 * white, 220 + 35 * white, 255, 255 * alpha)

    return fn


def blade_streak(w, h):
    """The flash along a blade: a thin white line, tapered at both ends, in a glow."""

    def fn(x, y):
        u, v = x / w, (y - h / 2) / (h / 2)
        taper = math.sin(math.pi * clamp(u)) ** 0.6
        core = math.exp(-(v / (0.18 * taper + 0.02)) ** 2) * taper
        glow = math.exp(-(v / (0.7 * taper + 0.05)) ** 2) * 0.45 * taper
        alpha = clamp(core + glow)
        if alpha < 0.004:
            return None
        white = clamp(core * 1.3)
        return (190 + 65 * white, 230 + 25 * white, 255, 255 * alpha)

    return fn


def muzzle(w, h, phase):
    """The muzzle flash of a shot: a burst longer forwards (right) than up and down."""
    reach = (1.0, 0.7)[phase]

    def fn(x, y):
        dx, dy = (x - w * 0.3) / (w * 0.7), (y - h / 2) / (h / 2)
        if dx < -0.43:
            return None
        r = math.hypot(dx * (1.0 if dx > 0 else 2.3), dy)
        core = math.exp(-(r / (0.3 * reach)) ** 2)
        spike = math.exp(-abs(dy) / 0.08) * math.exp(-max(dx, 0) / (0.45 * reach)) * (dx > -0.1)
        side = sum(math.exp(-abs(dy - k * dx) / 0.06) * math.exp(-r / (0.25 * reach))
                   for k in (-0.8, 0.8)) * 0.6
        alpha = clamp(core + spike + side) * (1 - smooth((r - 0.85) / 0.15))
        if alpha < 0.004:
            return None
        white = clamp(core * 1.3)
        return (255, 200 + 55 * white, 120 + 135 * white, 255 * alpha)

    return fn


def soft_glow(w, h):
    """A glow on the floor: a flat ellipse, brightest on its rim."""

    def fn(x, y):
        dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
        r = math.hypot(dx, dy)
        if r >= 1:
            return None
        alpha = (0.35 * (1 - r) + 0.65 * math.exp(-((r - 0.78) / 0.12) ** 2)) * (1 - smooth((r - 0.9) / 0.1))
        return (200, 235, 255, 255 * clamp(alpha))

    return fn


def puff(w, h):
    circles = [(0.35, 0.55, 0.3), (0.55, 0.42, 0.34), (0.62, 0.65, 0.28), (0.45, 0.7, 0.25)]

    def colour(u, v):
        light = 1 - 0.35 * v
        return (180 * light + 30, 165 * light + 25, 140 * light + 20)

    return blobs(w, h, circles, colour, 1.1)


def crack(w, h):
    """A crack in the floor: a jagged dark line with a few short branches."""
    rng = random.Random(13)
    pts = [(0.0, 0.5)]
    for i in range(1, 12):
        pts.append((i / 11, 0.5 + rng.uniform(-0.3, 0.3)))
    branches = []
    for i in (2, 5, 8):
        x0, y0 = pts[i]
        branches.append(((x0, y0), (x0 + rng.uniform(0.04, 0.08), y0 + rng.choice((-0.45, 0.45)))))
    segments = list(zip(pts, pts[1:])) + branches

    def fn(x, y):
        best = float("inf")
        for (ax, ay), (bx, by) in segments:
            ax, ay, bx, by = ax * w, ay * h, bx * w, by * h
            vx, vy = bx - ax, by - ay
            t = clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy))
            best = min(best, math.hypot(x - ax - t * vx, y - ay - t * vy))
        u = x / w
        width = 1.6 * math.sin(math.pi * clamp(u)) ** 0.5 + 0.3
        alpha = clamp(width - best + 0.5)
        if alpha <= 0:
            return None
        return (40, 34, 30, 255 * alpha)

    return fn


def speed_lines(w, h):
    """The rush of speed: pale horizontal streaks, many at the top and bottom of the
    screen and none over its middle, where the fighters are."""
    rng = random.Random(21)
    lines = []
    for _ in range(70):
        v = rng.uniform(0, 1)
        if abs(v - 0.5) < 0.18:
            continue
        lines.append((v, rng.uniform(-0.2, 1.0), rng.uniform(0.15, 0.5), rng.uniform(0.4, 1.0)))

    def fn(x, y):
        u, v = x / w, y / h
        best = 0.0
        for lv, lu, length, strength in lines:
            if abs(v - lv) * h > 1.2 or not (lu < u < lu + length):
                continue
            along = (u - lu) / length
            best = max(best, strength * math.sin(math.pi * along) * (1 - abs(v - lv) * h / 1.2))
        wash = 0.06 * smooth((abs(v - 0.5) - 0.15) / 0.35)
        alpha = clamp(best + wash)
        if alpha < 0.004:
            return None
        return (235, 245, 255, 255 * alpha)

    return fn


def shade(w, h):
    """The darkening of the stage: a dim sheet, darker towards the screen's edges."""

    def fn(x, y):
        dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
        r = min(1.0, math.hypot(dx * 0.8, dy))
        return (8, 8, 22, 255 * (0.75 + 0.25 * smooth(r)))

    return fn


# Name, size in pixels, drawing. The sizes keep the aspect of the world sizes the
# renderers give (the fighter's "Xet" 2.4 x 3, dust 0.6 x 0.4, a stone 0.22 x 0.18,
# the effect templates' "size"); numbered frames are the steps of one animation.
FRAMES = [
    ("Sword", 44, 280, sword),
    ("Xet", 120, 150, flash),
    ("Dust", 48, 32, dust),
    ("Star", 32, 32, star),
    ("Shot", 51, 18, bolt),
    ("Rubble_0", 44, 36, lambda w, h: stone(w, h, 3)),
    ("Rubble_1", 44, 36, lambda w, h: stone(w, h, 11)),
    ("Rubble_2", 44, 36, lambda w, h: stone(w, h, 27)),
    ("Puff", 56, 56, puff),
    ("Crack", 80, 10, crack),
    ("Blade", 120, 14, blade_streak),
    ("Glow", 90, 20, soft_glow),
    ("SpeedLines", 192, 128, speed_lines),
    ("Shade", 64, 40, shade),
]
FRAMES += [("Spark_%d" % i, 64, 64, lambda w, h, i=i: spark(w, h, i / 3.0)) for i in range(4)]
FRAMES += [("Glint_%d" % i, 40, 40, lambda w, h, i=i: glint(w, h, i)) for i in range(3)]
FRAMES += [("Flame_%d" % i, 200, 56, lambda w, h, i=i: flame(w, h, i / 4.0)) for i in range(4)]
FRAMES += [("Slash_%d" % i, 360, 96, lambda w, h, i=i: slash(w, h, i)) for i in range(3)]
FRAMES += [("Wave_%d" % i, 176, 64, lambda w, h, i=i: golden(w, h, i)) for i in range(3)]
FRAMES += [("Ring_%d" % i, 72, 72, lambda w, h, i=i: shock_ring(w, h, i / 2.0)) for i in range(3)]
FRAMES += [("Circle_%d" % i, 48, 48, lambda w, h, i=i: power_circle(w, h, i)) for i in range(2)]
FRAMES += [("Muzzle_%d" % i, 44, 24, lambda w, h, i=i: muzzle(w, h, i)) for i in range(2)]
SHEET_W = 720


def pack(frames):
    """Shelves of frames left to right, a new shelf when a row is full; one pixel of
    clear space between frames so scaled copies never pick up a neighbour."""
    places, x, y, shelf = [], 0, 0, 0
    for name, w, h, draw in frames:
        if x + w > SHEET_W:
            x, y, shelf = 0, y + shelf + 1, 0
        places.append((name, x, y, w, h, draw))
        x += w + 1
        shelf = max(shelf, h)
    return places, y + shelf


def main():
    places, sheet_h = pack(FRAMES)
    px = [(0, 0, 0, 0)] * (SHEET_W * sheet_h)
    for _, ox, oy, w, h, draw in places:
        fn = draw(w, h)
        for y in range(h):
            for x in range(w):
                c = fn(x + 0.5, y + 0.5)
                if c:
                    px[(oy + y) * SHEET_W + ox + x] = tuple(int(clamp(v, 0, 255)) for v in c)
    save_png(os.path.join(HERE, "Effects.png"), SHEET_W, sheet_h, px)
    frames = {n: {"x": x, "y": y, "w": w, "h": h} for n, x, y, w, h, _ in places}
    with open(os.path.join(HERE, "Effects.json"), "w") as f:
        f.write('{\n  "image": "Effects.png",\n  "frames": {\n')
        f.write(",\n".join(f'    "{n}": {json.dumps(r)}' for n, r in frames.items()))
        f.write("\n  }\n}\n")


if __name__ == "__main__":
    main()
