#!/usr/bin/env python3
"""Draws the stage backdrops' picture sheets from shapes and noise:

  StageCommon.png        plain pieces every stage tints: a white square, a vertical
                         fade, a soft glow, a star field
  StageDestroyedCity.png ruined buildings, rubble, a broken girder, cloud streaks
  StageStorehouse.png    corrugated wall, high window, crates, a rack, lamps, a truss
  StageCityOnFire.png    towers with lit windows, flames, smoke, a burnt-out car
  StageTrainingRoom.png  wall panels, the grid floor, light bars, a punching bag,
                         a target and the emblem

Each sheet is packed in rows; its JSON lists the frames. Where the pieces go is
data in assets/Stages/<Name>.json. Shapes are measured in design pixels and
drawn SCALE output pixels to the design pixel (FLOOR_SCALE for the floor strips),
about the size the fight camera shows them at 1280 x 720. Run from this folder
after changing a shape, optionally naming the sheets to draw; pure Python (it
reuses the PNG writer of generate_sheets.py), one process per sheet. The output
is the same on every run.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import generate_sheets  # noqa: E402
from generate_sheets import over, rounded_box, save_png  # noqa: E402

# Pieces are designed in "design pixels" (the numbers in the shapes below) and
# drawn this many output pixels per design pixel, near the size the fight camera
# shows them at 1280 x 720 and above; a frame may ask for its own scale.
SCALE = 3
# The scale of the frame being drawn: edges stay one output pixel soft.
_edge_scale = 1


def coverage(distance):
    return generate_sheets.coverage(distance * _edge_scale)

# --- noise and small helpers


# The grid floor's rows span this many one-unit cells, drawn this wide.
GRID_CELLS = 22
PIXELS_PER_CELL = 24


def hash01(ix, iy, seed):
    h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def value_noise(x, y, seed, period=None):
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def at(a, b):
        if period:
            a %= period
        return hash01(a, b, seed)

    top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx
    bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx
    return top + (bottom - top) * sy


def fbm(x, y, seed, octaves=3, period=None):
    total, amp, norm = 0.0, 1.0, 0.0
    for i in range(octaves):
        p = period * (2 ** i) if period else None
        total += value_noise(x, y, seed + i * 17, p) * amp
        norm += amp
        amp *= 0.5
        x, y = x * 2, y * 2
    return total / norm


def clamp(v, lo=0.0, hi=1.0):
    return max(lo, min(hi, v))


def smoothstep(a, b, v):
    t = clamp((v - a) / (b - a))
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def grey(v, a=255):
    return (v, v, v, a)


def box_distance(x, y, left, top, right, bottom):
    """Signed distance to an axis-aligned box (negative inside)."""
    qx = max(left - x, x - right)
    qy = max(top - y, y - bottom)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


# --- common pieces (white, so that a sprite's colour tints them)


def white(w, h):
    return lambda x, y: (255, 255, 255, 255)


def fade_up(w, h):
    """Opaque at the bottom, clear at the top: skies, haze and light pools."""
    return lambda x, y: (255, 255, 255, 255 * (y / h) ** 1.6)


def glow(w, h):
    def fn(x, y):
        r = math.hypot(x - w / 2, y - h / 2) / (w / 2)
        if r >= 1:
            return None
        return (255, 255, 255, 255 * (1 - r) ** 2)
    return fn


def stars(w, h):
    spots = []
    for i in range(24):
        spots.append((hash01(i, 1, 5) * w, hash01(i, 2, 5) * h, 0.5 + 1.1 * hash01(i, 3, 5) ** 3))

    def fn(x, y):
        a = 0.0
        for sx, sy, r in spots:
            d = math.hypot(x - sx, y - sy)
            if d < r + 1:
                a = max(a, coverage(d - r) * (0.4 + 0.6 * r / 1.6))
        return (255, 255, 255, 255 * a) if a > 0 else None
    return fn


# --- the ruined city at dusk


def ruin(seed):
    """A building with a broken top, a blast hole, eroded edges and empty windows
    (the sky shows through them). Light grey: the sprite's colour gives the hour."""
    def make(w, h):
        cols = 10
        base = 0.05 + 0.2 * hash01(seed, 0, 9)
        tops = [h * (base + 0.22 * hash01(c, seed, 3)) for c in range(cols + 1)]
        spacing_x = 11 + int(4 * hash01(seed, 5, 9))
        spacing_y = 15 + int(4 * hash01(seed, 6, 9))
        hole_x = w * (0.3 + 0.4 * hash01(seed, 7, 9))
        hole_y = h * (0.3 + 0.3 * hash01(seed, 8, 9))
        hole_r = w * (0.12 + 0.12 * hash01(seed, 10, 9))
        bite_left = hash01(seed, 4, 9) > 0.5

        def top_at(x):
            # Flat broken slabs, each falling off towards the next in a short slope.
            f = x / w * cols
            i = min(int(f), cols - 1)
            t = smoothstep(0.7, 1.0, f - i)
            jag = 2.5 * hash01(int(x / 2), seed, 12)
            return tops[i] + (tops[i + 1] - tops[i]) * t + jag

        def fn(x, y):
            edge = top_at(x)
            # The side that lost its corner is eaten away from the top down.
            side = x / w if bite_left else 1 - x / w
            erosion = (1 - y / h) * 0.5 + 0.25 * fbm(x / 6, y / 6, seed + 3)
            if y < edge or side < erosion - 0.35:
                for k in range(3):  # rebar sticking out of the broken concrete
                    rx = w * (0.2 + 0.3 * k) + 3 * hash01(k, seed, 8)
                    if abs(x - rx) < 0.8 and edge - 10 * hash01(k, seed, 6) < y < edge:
                        return grey(110)
                return None
            blast = math.hypot(x - hole_x, (y - hole_y) * 0.8) + 6 * fbm(x / 5, y / 5, seed + 11)
            if blast < hole_r:
                return None
            if blast < hole_r + 2.5:
                return grey(95)  # the scorched rim of the hole
            col, row = int((x - 4) // spacing_x), int((y - 6) // spacing_y)
            wx, wy = (x - 4) % spacing_x, (y - 6) % spacing_y
            window = 3 < wx < spacing_x - 3 and 4 < wy < spacing_y - 4 and 5 < x < w - 5 and y > edge + 6
            if window:
                state = hash01(col, row, seed + 40)
                if state > 0.45:
                    return None
                if state > 0.2:
                    return (70, 68, 76, 255)
            grime = fbm(x / 9, y / 9, seed, 3)
            shade = 150 + 60 * grime + 30 * (1 - y / h) - 25 * smoothstep(w * 0.75, w, x)
            if wy < 1.5 and y > edge + 4:
                shade -= 25  # the floor slabs
            if abs(value_noise(x / 5, y / 30, seed + 77) - 0.5) < 0.03:
                shade *= 0.6
            return grey(shade)
        return fn
    return make


def rubble(w, h):
    chunks = []
    for i in range(26):
        cx = w * (0.06 + 0.88 * hash01(i, 1, 21))
        peak = 1 - abs(cx / w - 0.5) * 1.7
        cy = h - h * (0.15 + 0.7 * hash01(i, 2, 21)) * peak
        r = 4 + 9 * hash01(i, 3, 21)
        chunks.append((cx, cy, r, hash01(i, 4, 21)))

    def fn(x, y):
        best = None
        for cx, cy, r, tone in chunks:
            d = rounded_box(x - cx + r, y - cy + r, 2 * r, 2 * r, r * 0.4)
            if d < 0.5 and (best is None or cy < best[0]):
                best = (cy, tone, d, y < cy - r * 0.4)
        if best is None:
            if y > h - 6:
                return grey(70 + 20 * fbm(x / 5, y / 5, 3))
            return None
        _, tone, d, lit = best
        v = 90 + 70 * tone + (35 if lit else 0)
        return grey(v, 255 * coverage(d))
    return fn


def girder(w, h):
    def fn(x, y):
        lean = y * 0.12
        cx = w / 2 + lean - h * 0.06
        flange = abs(x - cx) < w * 0.38 and (abs(x - cx) > w * 0.26 or True)
        if not flange:
            return None
        bend = y < h * 0.22 and x > cx + w * 0.1 * (1 - y / (h * 0.22))
        if bend:
            return None
        holes = (y % 14) < 5 and abs(x - cx) < w * 0.12
        if holes:
            return None
        rust = fbm(x / 4, y / 6, 31)
        return (120 + 50 * rust, 100 + 30 * rust, 95, 255)
    return fn


def cloud(w, h):
    def fn(x, y):
        n = fbm(x / 22, y / 8, 44, 4)
        band = 1 - abs(y / h - 0.55) * 2.2
        a = clamp((n - 0.45) * 3) * clamp(band * 2) * smoothstep(0, 18, x) * smoothstep(0, 18, w - x)
        return (255, 255, 255, 255 * a) if a > 0.01 else None
    return fn


def ground(seed, stones=True, cracks=0.35):
    """Tileable packed ground: grey noise with pebbles and cracks (tinted)."""
    def make(w, h):
        period = 16

        def fn(x, y):
            n = fbm(x / w * period, y / 10, seed, 4, period)
            v = 150 + 70 * n
            if stones:
                # A round pebble in some of the 2 x 2 cells.
                cx, cy = math.floor(x / 2), math.floor(y / 2)
                if hash01(cx, cy, seed + 5) > 0.95:
                    v += 30 * coverage(math.hypot(x - cx * 2 - 1, y - cy * 2 - 1) - 1.0)
            crack = abs(value_noise(x / w * 8, y / 9, seed + 9, 8) - 0.5)
            v -= 70 * cracks * clamp(1 - crack / 0.02)
            v *= 0.85 + 0.15 * (1 - y / h)
            return grey(v)
        return fn
    return make


# --- the burning city at night


def tower(seed):
    """A dark tower; some windows burn orange, some glow cold, most are dark."""
    def make(w, h):
        roof = h * (0.04 + 0.1 * hash01(seed, 1, 51))
        antenna = w * (0.3 + 0.4 * hash01(seed, 2, 51))
        setback = hash01(seed, 3, 51) > 0.5

        def fn(x, y):
            if y < roof:
                if abs(x - antenna) < 0.9 and y > roof - h * 0.06 - 2:
                    return (30, 24, 30, 255)
                return None
            if setback and y < roof + h * 0.18 and (x < w * 0.18 or x > w * 0.82):
                return None
            body = 26 + 14 * fbm(x / 10, y / 10, seed, 2)
            c = (body, body * 0.85, body * 1.05, 255)
            wx, wy = (x - 3) % 8, (y - roof - 5) % 11
            if 2 < wx < 6.5 and 3 < wy < 9 and 3 < x < w - 3 and y > roof + 4:
                cell = hash01(int((x - 3) // 8), int((y - roof - 5) // 11), seed + 60)
                low = y / h
                if cell > 0.9 - 0.32 * low:
                    f = hash01(int((x - 3) // 8), int((y - roof) // 11), seed + 61)
                    if f < 0.35:
                        return (150, 55, 22, 255)  # a room burning low
                    return (255, 110 + 100 * f, 30 + 50 * f, 255)
                if cell < 0.04:
                    return (110, 125, 160, 255)
                return (16, 14, 20, 255)
            # A warm rim where the fires below light the facade.
            lit = smoothstep(h * 0.55, h, y) * 0.6
            return mix(c, (170, 70, 30, 255), lit)
        return fn
    return make


def flame(w, h):
    def fn(x, y):
        u = (x - w / 2) / (w / 2)
        v = 1 - y / h  # 0 at the base, 1 at the tip
        sway = 0.18 * math.sin(v * 7 + 1.3) * v
        tongues = 0.25 * math.sin(u * 9 + 2) * v
        width = (1 - v) ** 0.7 * (0.95 + tongues)
        d = abs(u - sway) - width
        flick = fbm(x / 6, y / 7, 71, 3)
        a = clamp(-d * 4) * clamp((flick + 0.3 - v * 0.5) * 2.2)
        if a <= 0.02:
            return None
        heat = clamp(1 - abs(u - sway) / max(width, 0.05)) * (1 - v)
        c = mix((200, 40, 10, 255), (255, 150, 30, 255), clamp(heat * 2))
        c = mix(c, (255, 240, 170, 255), clamp(heat * 2 - 1))
        return (c[0], c[1], c[2], 255 * a)
    return fn


def smoke(w, h):
    def fn(x, y):
        v = 1 - y / h
        spread = 0.25 + 0.75 * v
        u = (x - w / 2 - math.sin(v * 4) * w * 0.12) / (w / 2 * spread)
        n = fbm(x / 12, y / 12 + v * 2, 83, 4)
        a = clamp(1 - abs(u)) * clamp((n - 0.2) * 2.6) * smoothstep(0, 0.15, v) * (1 - v * 0.6)
        return (255, 255, 255, 255 * a * 0.9) if a > 0.01 else None
    return fn


def wreck(w, h):
    def fn(x, y):
        body = box_distance(x, y, 2, h * 0.45, w - 2, h - 7)
        cabin = box_distance(x, y, w * 0.28, h * 0.12, w * 0.7, h * 0.5) - 2
        d = min(body, cabin)
        for cx in (w * 0.22, w * 0.78):
            d = min(d, math.hypot(x - cx, y - (h - 7)) - 6.5)
        a = coverage(d)
        if a <= 0:
            return None
        if box_distance(x, y, w * 0.32, h * 0.18, w * 0.66, h * 0.45) < 0:
            return (60, 28, 18, 255 * a)  # the glow inside the burnt cabin
        v = 24 + 18 * fbm(x / 5, y / 5, 91)
        return (v, v * 0.9, v * 0.9, 255 * a)
    return fn


def street(w, h):
    period = 16

    def fn(x, y):
        n = fbm(x / w * period, y / 10, 95, 4, period)
        v = 38 + 26 * n
        sheen = smoothstep(0.55, 0.9, value_noise(x / w * 6, y / 14, 97, 6)) * 0.7
        return mix((v, v * 0.95, v * 1.05, 255), (190, 90, 40, 255), sheen * 0.45)
    return fn


# --- the storehouse


def corrugated(w, h):
    def fn(x, y):
        rib = 0.5 + 0.5 * math.cos(x / w * 2 * math.pi * 16)
        rust = fbm(x / w * 8, y / 14, 111, 3, 8)
        streak = smoothstep(0.6, 0.85, value_noise(x / w * 16, y / 60, 113, 16)) * (y / h)
        v = 70 + 45 * rib + 20 * rust
        c = (v * 0.92, v, v * 0.98, 255)
        c = mix(c, (120, 70, 40, 255), streak * 0.6)
        if y % 64 < 2:
            c = mix(c, (30, 30, 30, 255), 0.6)  # panel seam
        return c
    return fn


def high_window(w, h):
    def fn(x, y):
        frame = box_distance(x, y, 0, 0, w, h)
        if frame > 0:
            return None
        inner = box_distance(x, y, 4, 4, w - 4, h - 4)
        if inner > 0:
            return (50, 52, 58, 255)
        if (x - 4) % ((w - 8) / 4) < 2 or abs(y - h / 2) < 1.2:
            return (45, 48, 55, 255)  # mullions
        t = y / h
        dirt = fbm(x / 6, y / 6, 121)
        c = mix((190, 215, 235, 255), (120, 150, 180, 255), t)
        if hash01(int((x - 4) / ((w - 8) / 4)), int(y > h / 2), 123) > 0.8:
            c = (40, 50, 60, 255)  # a broken pane
        return mix(c, (80, 85, 80, 255), dirt * 0.35)
    return fn


def crate(w, h):
    def fn(x, y):
        d = rounded_box(x, y, w, h, 3)
        a = coverage(d)
        if a <= 0:
            return None
        grain = fbm(x / 20, y / 3, 131, 2)
        plank = 140 + 40 * grain - 14 * ((y // (h / 4)) % 2)
        c = (plank, plank * 0.66, plank * 0.36, 255)
        brace = min(abs(x - y), abs(x + y - w)) < 3.5 and 6 < x < w - 6
        rim = d > -5
        if rim or brace:
            c = (plank * 0.72, plank * 0.46, plank * 0.24, 255)
        if rim and d > -1.5:
            c = (60, 36, 18, 255)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def rack(w, h):
    boxes = []
    for shelf in range(3):
        x = 10
        while x < w - 20:
            bw = 14 + int(16 * hash01(int(x), shelf, 141))
            bh = 10 + int(14 * hash01(int(x), shelf, 142))
            if hash01(int(x), shelf, 143) > 0.2:
                boxes.append((x, shelf, bw, bh, hash01(int(x), shelf, 144)))
            x += bw + 2

    def fn(x, y):
        post = x < 6 or x > w - 6
        shelf_y = [h * 0.36, h * 0.68, h - 4]
        beam = any(sy - 4 < y < sy for sy in shelf_y)
        if post:
            holes = (y % 8) < 2 and 2 < (x % (w - 6)) < 4
            return (70, 70, 75, 255) if holes else (210, 110, 30, 255)
        if beam:
            return (40, 80, 150, 255)
        for bx, shelf, bw, bh, tone in boxes:
            base = shelf_y[shelf] - 4
            if bx <= x < bx + bw and base - bh <= y < base:
                v = 120 + 60 * tone
                c = (v, v * 0.8, v * 0.55, 255)
                if abs(x - (bx + bw / 2)) < 1.5:
                    c = (v * 0.7, v * 0.55, v * 0.4, 255)  # tape
                return c
        if abs((x - 6) - (y % (h * 0.32)) * (w - 12) / (h * 0.32)) < 1.2:
            return (60, 60, 66, 255)  # cross brace at the back
        return None
    return fn


def lamp(w, h):
    def fn(x, y):
        if abs(x - w / 2) < 1 and y < h * 0.4:
            return (40, 40, 40, 255)  # the cord
        t = (y - h * 0.4) / (h * 0.6)
        if t < 0:
            return None
        half = w * (0.12 + 0.36 * t)
        d = abs(x - w / 2) - half
        a = coverage(d)
        if a <= 0:
            return None
        if t > 0.85:
            return (255, 230, 160, 255 * a)  # the bulb's rim
        return (60 + 30 * t, 64 + 30 * t, 58, 255 * a)
    return fn


def cone(w, h):
    def fn(x, y):
        t = y / h
        half = w * (0.08 + 0.42 * t)
        d = abs(x - w / 2) - half
        a = clamp(-d / (w * 0.18)) * (1 - t * 0.55) * 0.85
        return (255, 255, 255, 255 * a) if a > 0.01 else None
    return fn


def truss(w, h):
    def fn(x, y):
        chord = y < 3 or y > h - 3
        cell = w / 8
        u = x % cell
        diag = abs(u - (y / h) * cell) < 1.6 or abs(u - (1 - y / h) * cell) < 1.6
        if chord or diag or u < 1.5:
            return (48, 46, 44, 255)
        return None
    return fn


def barrel(w, h):
    def fn(x, y):
        d = rounded_box(x, y, w, h, 4)
        a = coverage(d)
        if a <= 0:
            return None
        curve = math.cos((x / w - 0.5) * math.pi)
        v = 0.45 + 0.55 * curve
        c = (40 + 60 * v, 70 + 70 * v, 110 + 90 * v, 255)
        if abs(y - h * 0.3) < 1.5 or abs(y - h * 0.7) < 1.5:
            c = mix(c, (20, 30, 40, 255), 0.6)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def hazard(w, h):
    def fn(x, y):
        band = ((x + y) // 8) % 2 == 0
        return (230, 185, 30, 255) if band else (35, 32, 30, 255)
    return fn


# --- the training room


def wall_panel(w, h):
    def fn(x, y):
        seam = x < 2 or y < 2
        if seam:
            return (175, 185, 200, 255)
        t = y / h
        v = 238 - 18 * t + 5 * fbm(x / 30, y / 30, 151, 2)
        c = (v - 4, v, v + 6, 255)
        if 10 < x < w - 10 and abs(y - h * 0.2) < 1:
            c = (200, 208, 220, 255)  # a shallow groove
        return c
    return fn


def grid_row(with_line):
    """One thin row of the grid floor, PIXELS_PER_CELL to a unit across; the
    rows that start a cell carry its front line."""
    def make(w, h):
        cell = PIXELS_PER_CELL

        def fn(x, y):
            u = x % cell
            if u < 2 or (with_line and y < 2.5):
                return (40, 170, 230, 255)
            near = clamp(1 - min(u, cell - u) / 5)
            v = 228 + 8 * fbm(x / 20, y / 6, 161, 2)
            return mix((v - 6, v, v + 4, 255), (150, 210, 240, 255), near * 0.35)
        return fn
    return make


def light_bar(w, h):
    def fn(x, y):
        d = rounded_box(x, y, w, h, h / 2)
        a = coverage(d)
        if a <= 0:
            return None
        core = clamp(-d / (h * 0.35))
        c = mix((205, 230, 250, 255), (255, 255, 255, 255), core)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def bag(w, h):
    def fn(x, y):
        if abs(x - w / 2) < 1.2 and y < h * 0.18:
            return (120, 120, 125, 255) if (y // 3) % 2 else (90, 90, 95, 255)
        d = rounded_box(x - w * 0.1, y - h * 0.18, w * 0.8, h * 0.82, w * 0.38)
        a = coverage(d)
        if a <= 0:
            return None
        curve = math.cos((x / w - 0.5) * math.pi)
        v = 0.45 + 0.55 * curve
        c = (120 + 110 * v, 25 + 30 * v, 30 + 25 * v, 255)
        for band in (0.32, 0.88):
            if abs(y - h * band) < 2:
                c = (40, 35, 40, 255)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def target(w, h):
    def fn(x, y):
        r = math.hypot(x - w / 2, y - h / 2) / (w / 2)
        a = coverage((r - 0.97) * w / 2)
        if a <= 0:
            return None
        ring = int(r * 5)
        c = (220, 50, 50, 255) if ring % 2 == 0 else (250, 250, 250, 255)
        return (c[0], c[1], c[2], 255 * a)
    return fn


def emblem(w, h):
    """Two crossed blades on a ring: the dojo's crest."""
    def fn(x, y):
        cx, cy = x - w / 2, y - h / 2
        r = math.hypot(cx, cy) / (w / 2)
        ring = abs(r - 0.86) < 0.07
        blade = 1e9
        for s in (1, -1):
            blade = min(blade, segment_distance(x, y, w * 0.22, h * (0.5 - 0.28 * s), w * 0.78, h * (0.5 + 0.28 * s)))
        inside = r < 0.76
        if ring:
            return (30, 120, 200, 255)
        if inside and blade < 3.2:
            return (245, 200, 60, 255)
        if inside:
            return (40, 150, 220, 255 * 0.25)
        return None
    return fn


# --- packing


def output_frames(frames):
    """(name, output w, output h, make, scale) for each (name, w, h, make[, scale])."""
    out = []
    for frame in frames:
        name, w, h, make = frame[:4]
        scale = frame[4] if len(frame) > 4 else SCALE
        out.append((name, w * scale, h * scale, make, scale, w, h))
    return out


def pack(frames, width):
    """Shelves of frames, tallest first; returns {name: (x, y, w, h)} and the height."""
    placed, x, y, row = {}, 0, 0, 0
    for name, w, h in sorted(((f[0], f[1], f[2]) for f in frames), key=lambda f: -f[2]):
        if x + w > width:
            x, y, row = 0, y + row, 0
        placed[name] = (x, y, w, h)
        x += w + 2  # a gap, so linear filtering never bleeds a neighbour in
        row = max(row, h + 2)
    return placed, y + row


def tightest(frames):
    """The sheet width (a multiple of 32) that needs the fewest pixels."""
    widest = max(f[1] for f in frames)
    best = None
    for width in range((widest + 2 + 31) // 32 * 32, 4097, 32):
        placed, height = pack(frames, width)
        if best is None or width * height < best[0] * best[2]:
            best = (width, placed, height)
    return best


def write_sheet(name, frames):
    global _edge_scale
    frames = output_frames(frames)
    width, placed, height = tightest(frames)
    pixels = [(0, 0, 0, 0)] * (width * height)
    for fname, w, h, make, scale, design_w, design_h in frames:
        ox, oy, _, _ = placed[fname]
        fn = make(design_w, design_h)
        _edge_scale = scale
        for y in range(h):
            for x in range(w):
                c = fn((x + 0.5) / scale, (y + 0.5) / scale)
                if c:
                    pixels[(oy + y) * width + ox + x] = tuple(int(clamp(v, 0, 255)) for v in c)
    save_png(os.path.join(HERE, name + ".png"), width, height, pixels)
    with open(os.path.join(HERE, name + ".json"), "w") as f:
        f.write("{\n  \"image\": \"%s.png\",\n  \"frames\": {\n" % name)
        rows = ['    "%s": {"x": %d, "y": %d, "w": %d, "h": %d}' % ((f[0],) + placed[f[0]])
                for f in frames]
        f.write(",\n".join(rows) + "\n  }\n}\n")
    print("%s: %dx%d, %d KB of pixels" % (name, width, height, width * height * 4 // 1024))


# The floor strips come nearest the camera (drawn up to about 1300 pixels wide).
FLOOR_SCALE = 4

SHEETS = {
    "StageCommon": [
        ("White", 8, 8, white, 1),
        ("FadeUp", 8, 128, fade_up, 2),
        ("Glow", 64, 64, glow, 4),
        ("Stars", 128, 64, stars),
    ],
    "StageDestroyedCity": [
        ("Ruin1", 80, 160, ruin(1)),
        ("Ruin2", 80, 160, ruin(2)),
        ("Ruin3", 80, 160, ruin(3)),
        ("Ruin4", 80, 160, ruin(4)),
        ("Girder", 24, 160, girder),
        ("Rubble", 160, 56, rubble),
        ("Cloud", 160, 40, cloud),
        ("Dirt", 256, 64, ground(7), FLOOR_SCALE),
    ],
    "StageStorehouse": [
        ("Wall", 256, 128, corrugated),
        ("Rack", 160, 128, rack),
        ("Window", 96, 48, high_window),
        ("Crate", 48, 48, crate),
        ("Barrel", 32, 48, barrel),
        ("Lamp", 32, 32, lamp),
        ("Cone", 64, 128, cone),
        ("Truss", 256, 24, truss),
        ("Floor", 256, 64, ground(13, stones=False, cracks=0.15), FLOOR_SCALE),
        ("Hazard", 128, 8, hazard),
    ],
    "StageCityOnFire": [
        ("Tower1", 64, 192, tower(1)),
        ("Tower2", 64, 192, tower(2)),
        ("Tower3", 64, 192, tower(3)),
        ("Flame", 48, 80, flame),
        ("Smoke", 96, 160, smoke),
        ("Wreck", 96, 40, wreck),
        ("Street", 256, 64, street, FLOOR_SCALE),
    ],
    "StageTrainingRoom": [
        ("Panel", 128, 128, wall_panel),
        ("GridLine", GRID_CELLS * PIXELS_PER_CELL, 12, grid_row(True)),
        ("GridRow", GRID_CELLS * PIXELS_PER_CELL, 12, grid_row(False)),
        ("Emblem", 128, 128, emblem),
        ("Target", 64, 64, target),
        ("Bag", 40, 112, bag),
        ("LightBar", 128, 16, light_bar),
    ],
}


def write_named(name):
    write_sheet(name, SHEETS[name])


def main():
    """All sheets, or those named on the command line; one process each."""
    import multiprocessing
    names = sys.argv[1:] or list(SHEETS)
    with multiprocessing.Pool(min(len(names), 4)) as pool:
        pool.map(write_named, names)


if __name__ == "__main__":
    main()
