#!/usr/bin/env python3
"""Draws the fighters' sprite sheets (SwordMaster.png/.json, Shadow.png/.json).

Each fighter is a small 2D skeleton (hip, spine, head, two arms, two legs) posed
per frame by joint angles and drawn as outlined, cel-shaded capsules, facing
right (the game mirrors it with the x scale). The frame names come from the
character's animation file (assets/anim/Characters/<Name>.json), so a new clip
frame only needs a re-run: a name without its own pose borrows one from its
prefix (Attack*, Hit*, Walk*, ...).

A frame covers the character's "Sprites.size" (assets/Characters/<Name>.json),
centred on the fighter's root; the feet stand on the bottom of the body box
("Bottom"). Run from anywhere:

    python3 generate_fighter_sheets.py [--preview PATH] [--only PREFIX] [--jobs N]
    python3 generate_fighter_sheets.py --alternate-only

Every sheet also gets its alternate palette, <Name>Alt.png/.json with the same
frames, worn by the second fighter of a match between two of the same character;
the HUD portraits get theirs in HUDAlt.png/.json. --alternate-only rewrites just
those from the sheets already drawn.

Pure Python (zlib); it reuses the PNG writer of generate_sheets.py.
"""
import colorsys
import argparse
import json
import math
import os
import re
import sys
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.normpath(os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from generate_sheets import save_png  # noqa: E402

CHARACTERS = ["SwordMaster", "Shadow"]
FRAME_W = 128            # pixels across one frame; the height follows the sprite size
SS = 3                   # samples per pixel side (supersampling)
COLUMNS = 12             # frames per sheet row
OUTLINE = 1.3            # outline width around every part, pixels
# The lying body box (offset and height below the root) that a thrown fighter
# lands on; its bottom is the floor of the lying hit poses.
LYING_BOX = (-0.8440024, 0.5291737)
LIGHT = (0.36, -0.93)    # towards the light, y down

# ----------------------------------------------------------------------------
# Reading the game's files


def strip_comments(text):
    """Removes // comments outside strings (the game's JSON files allow them)."""
    out, i, in_str = [], 0, False
    while i < len(text):
        c = text[i]
        if in_str:
            out.append(c)
            if c == "\\":
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_str = False
        elif c == '"':
            in_str = True
            out.append(c)
        elif text.startswith("//", i):
            while i < len(text) and text[i] != "\n":
                i += 1
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.loads(strip_comments(f.read()))


def frame_names(character):
    """Every "Character/Frame" name the character's clips use, in clip order."""
    path = os.path.join(ASSETS, "anim", "Characters", character + ".json")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    names = []
    for m in re.finditer(r'"%s/([A-Za-z0-9_]+)"' % re.escape(character), text):
        if m.group(1) not in names:
            names.append(m.group(1))
    return names


class Layout:
    """Where the fighter stands in a frame, from the character's template."""

    def __init__(self, character):
        doc = read_json(os.path.join(ASSETS, "Characters", character + ".json"))
        sprites = doc.get("Sprites", {})
        size = sprites.get("size", [1.8, 2.6])
        offset = sprites.get("offset", [0, 0])
        bottom = doc.get("Bottom", [0, -1.2113618])[1]
        self.w = FRAME_W
        self.h = int(round(FRAME_W * size[1] / size[0]))
        self.ppu = self.h / size[1]
        top = offset[1] + size[1] / 2           # frame top above the root, units
        self.cx = (0.5 - offset[0] / size[0]) * self.w
        self.floor = (top - bottom) * self.ppu  # the standing feet line, pixels down
        lying_bottom = LYING_BOX[0] - LYING_BOX[1] / 2
        self.lying_floor = (top - lying_bottom) * self.ppu


# ----------------------------------------------------------------------------
# Small maths


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def dirv(deg):
    """Bone direction: 0 points down, 90 forward (+x), 180 up, -90 back."""
    r = math.radians(deg)
    return (math.sin(r), math.cos(r))


def angle_of(dx, dy):
    return math.degrees(math.atan2(dx, dy))


def along(p, deg, length):
    d = dirv(deg)
    return (p[0] + d[0] * length, p[1] + d[1] * length)


def offset(p, dx, dy):
    return (p[0] + dx, p[1] + dy)


def scale_colour(c, k):
    return tuple(clamp(v * k, 0, 255) for v in c)


class Mat:
    """A cel-shaded material: base, shadow and lit-rim tones."""

    def __init__(self, base, shade, light):
        self.base, self.shade, self.light = base, shade, light

    def darker(self, k):
        return Mat(scale_colour(self.base, k), scale_colour(self.shade, k),
                   scale_colour(self.light, k))

    def tone(self, lam, depth):
        """lam: normal towards the light (-1..1); depth: pixels inside the edge."""
        if lam < -0.32:
            c = self.shade
        elif lam < -0.18:
            c = mix(self.base, self.shade, (-0.18 - lam) / 0.14)
        else:
            c = self.base
        if lam > 0.5 and depth < 2.0:
            c = mix(c, self.light, clamp((lam - 0.5) * 4) * clamp(2.0 - depth))
        return c


# ----------------------------------------------------------------------------
# Shapes: each is (bbox, fn) where fn(x, y) gives (r, g, b, a) or None.


def outlined(colour, d, line, outline_colour):
    """Colour and alpha of a sample at signed distance d of a shape's fill."""
    if line > 0:
        cover = clamp(0.5 - (d - line) * SS)
        inner = clamp(0.5 - d * SS)
        c = mix(outline_colour, colour, inner) if inner < 1 else colour
    else:
        cover = clamp(0.5 - d * SS)
        c = colour
    return (c[0], c[1], c[2], cover)


class Capsule:
    """A capsule from a (radius ra) to b (radius rb), with its shading frame."""

    def __init__(self, a, b, ra, rb):
        self.ax, self.ay = a
        self.dx, self.dy = b[0] - a[0], b[1] - a[1]
        self.h = math.hypot(self.dx, self.dy)
        if self.h < 1e-4:
            self.dx, self.dy, self.h = 0.0, 1e-4, 1e-4
        self.ux, self.uy = self.dx / self.h, self.dy / self.h
        self.ra, self.rb = ra, rb
        k = (ra - rb) / self.h
        self.k = clamp(k, -0.999, 0.999)
        self.c = math.sqrt(1 - self.k * self.k)
        r = max(ra, rb) + OUTLINE + 1
        self.bbox = (min(a[0], b[0]) - r, min(a[1], b[1]) - r,
                     max(a[0], b[0]) + r, max(a[1], b[1]) + r)

    def at(self, x, y):
        """(distance, t along 0..1, across -1..1 signed, nx, ny)."""
        qx, qy = x - self.ax, y - self.ay
        al = qx * self.ux + qy * self.uy
        ac = qy * self.ux - qx * self.uy
        ax = abs(ac)
        k = -self.k * ax + self.c * al
        if k < 0:
            d = math.hypot(ax, al) - self.ra
        elif k > self.c * self.h:
            d = math.hypot(ax, al - self.h) - self.rb
        else:
            d = ax * self.c + al * self.k - self.ra
        t = clamp(al / self.h)
        nx, ny = qx - t * self.dx, qy - t * self.dy
        n = math.hypot(nx, ny) or 1.0
        r = self.ra + (self.rb - self.ra) * t
        return d, t, ac / max(r, 0.1), nx / n, ny / n


def capsule(a, b, ra, rb, mat, line=OUTLINE, ink=(20, 20, 30), detail=None):
    """A shaded capsule part. detail(t, across, colour) may recolour bands."""
    cap = Capsule(a, b, ra, rb)
    lx, ly = LIGHT

    def fn(x, y):
        d, t, ac, nx, ny = cap.at(x, y)
        if d > line + 1.0 / SS:
            return None
        c = mat.tone(nx * lx + ny * ly, -d)
        if detail:
            c = detail(t, ac, c)
        return outlined(c, d, line, ink)
    return cap.bbox, fn


def polygon_distance(x, y, pts):
    d = (x - pts[0][0]) ** 2 + (y - pts[0][1]) ** 2
    s = 1.0
    j = len(pts) - 1
    for i in range(len(pts)):
        ex, ey = pts[j][0] - pts[i][0], pts[j][1] - pts[i][1]
        wx, wy = x - pts[i][0], y - pts[i][1]
        t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey or 1e-9))
        bx, by = wx - ex * t, wy - ey * t
        d = min(d, bx * bx + by * by)
        c1 = y >= pts[i][1]
        c2 = y < pts[j][1]
        c3 = ex * wy > ey * wx
        if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
            s = -s
        j = i
    return s * math.sqrt(d)


def polygon(pts, colour_at, line=OUTLINE, ink=(20, 20, 30)):
    """colour_at(x, y, d) gives the fill colour."""
    m = line + 1
    bbox = (min(p[0] for p in pts) - m, min(p[1] for p in pts) - m,
            max(p[0] for p in pts) + m, max(p[1] for p in pts) + m)

    def fn(x, y):
        d = polygon_distance(x, y, pts)
        if d > line + 1.0 / SS:
            return None
        return outlined(colour_at(x, y, d), d, line, ink)
    return bbox, fn


def oriented(origin, deg, local):
    """Points given along a direction (u forward along deg, v to its left)."""
    ux, uy = dirv(deg)
    vx, vy = -uy, ux
    return [(origin[0] + u * ux + v * vx, origin[1] + u * uy + v * vy) for u, v in local]


def glow(centre, radius, colour, strength=0.8, core=0.0):
    """A soft round light: full inside core, fading out to radius."""
    cx, cy = centre
    bbox = (cx - radius, cy - radius, cx + radius, cy + radius)

    def fn(x, y):
        r = math.hypot(x - cx, y - cy)
        if r >= radius:
            return None
        if r <= core:
            a = strength
        else:
            a = strength * (1 - (r - core) / (radius - core)) ** 2
        return (colour[0], colour[1], colour[2], a)
    return bbox, fn


def ring(centre, radius, width, colour, alpha):
    cx, cy = centre
    m = radius + width
    bbox = (cx - m, cy - m, cx + m, cy + m)

    def fn(x, y):
        d = abs(math.hypot(x - cx, y - cy) - radius) - width / 2
        a = clamp(0.5 - d * SS) * alpha
        return (colour[0], colour[1], colour[2], a) if a > 0 else None
    return bbox, fn


def trail(centre, radius, width, a0, a1, colour, alpha=0.75, longest=150):
    """The crescent a swung blade or limb leaves, from angle a0 to a1 around
    centre (at most the last `longest` degrees): faint at its start, full at a1,
    brightest along its outer edge (the tip's path)."""
    cx, cy = centre
    sweep = a1 - a0
    sweep = (sweep + 180) % 360 - 180 if abs(sweep) > 360 else sweep
    span = min(abs(sweep), longest)
    sign = 1 if sweep > 0 else -1
    start = a1 - sign * span
    m = radius + 2
    bbox = (cx - m, cy - m, cx + m, cy + m)
    white = (255, 255, 255)

    def fn(x, y):
        vx, vy = x - cx, y - cy
        r = math.hypot(vx, vy)
        if r > radius + 1 or r < radius - width - 1:
            return None
        ang = angle_of(vx, vy)
        rel = ((ang - start) * sign) % 360
        if rel > span:
            return None
        s = rel / span
        w = width * (0.3 + 0.7 * s)
        inner = radius - w
        if r < inner - 0.5:
            return None
        edge = clamp(0.5 - (r - radius) * SS) * clamp((r - inner) * SS + 0.5)
        depth = clamp((r - inner) / w)
        a = edge * alpha * s ** 1.1 * depth ** 1.1
        if a <= 0.004:
            return None
        c = mix(colour, white, depth ** 3)
        return (c[0], c[1], c[2], a)
    return bbox, fn


def streak(a, b, width, colour, alpha=0.6):
    """A straight motion streak, faint at a and full at b."""
    cap = Capsule(a, b, width * 0.2, width)
    white = (255, 255, 255)

    def fn(x, y):
        d, t, ac, _, _ = cap.at(x, y)
        al = clamp(0.5 - d * SS) * alpha * t ** 1.5
        if al <= 0:
            return None
        c = mix(colour, white, clamp(1 - abs(ac)) ** 2)
        return (c[0], c[1], c[2], al)
    return cap.bbox, fn


# ----------------------------------------------------------------------------
# The skeleton


class Body:
    """Bone lengths and part radii of one character, pixels."""

    def __init__(self, **kw):
        self.__dict__.update(kw)


def two_bone(root, target, l1, l2, bend):
    """Angles (upper, lower) that put the end of two bones at target."""
    dx, dy = target[0] - root[0], target[1] - root[1]
    reach = math.hypot(dx, dy) or 1.0
    dist = clamp(reach, abs(l1 - l2) + 0.5, l1 + l2 - 0.05)
    base = angle_of(dx, dy)
    cos_a = clamp((l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist), -1, 1)
    upper = base + bend * math.degrees(math.acos(cos_a))
    elbow = along(root, upper, l1)
    end = (root[0] + dx * dist / reach, root[1] + dy * dist / reach)
    lower = angle_of(end[0] - elbow[0], end[1] - elbow[1])
    return upper, lower


class Rig:
    """Joint positions of one pose."""

    def __init__(self, pose, body, layout):
        self.pose, self.body = pose, body
        lean = pose.get("lean", 0)
        self.spine_deg = 180 - lean
        hip = (layout.cx + pose.get("hx", 0), 0.0)
        self.place(hip)
        # Settle the pose: feet on the floor, a lying body on its floor, or a
        # given hip height in the air.
        mode = pose.get("ground", "feet")
        floor = layout.lying_floor if pose.get("floor") == "lie" else layout.floor
        if mode == "air":
            dy = pose.get("hy", 112) - self.hip[1]
        elif mode == "all":
            dy = floor - self.lowest(all_parts=True)
        else:
            dy = floor - self.lowest(all_parts=False)
        self.place((hip[0], hip[1] + dy + pose.get("sink", 0)))

    def place(self, hip):
        b, p = self.body, self.pose
        self.hip = hip
        s = self.spine_deg
        self.waist = along(hip, s, b.spine * 0.3)
        self.chest = along(hip, s, b.spine * 0.74)
        self.shoulder = along(hip, s, b.spine * 0.86)
        self.neck = along(hip, s, b.spine)
        self.head_deg = 180 - p.get("head", p.get("lean", 0) * 0.35)
        self.head = along(self.neck, self.head_deg, b.neck + b.head_r)
        self.arms = {}
        for side in ("f", "b"):
            self.arms[side] = self.arm(side)
        self.legs = {}
        for side in ("f", "b"):
            self.legs[side] = self.leg(side)

    def arm(self, side):
        b, p = self.body, self.pose
        sh = self.shoulder
        pose_part = p.get(side + "a", (10, 30) if side == "f" else (-10, 20))
        if pose_part[0] == "to":
            target = offset(sh, pose_part[1], pose_part[2])
            bend = pose_part[3] if len(pose_part) > 3 else -1
            up, lo = two_bone(sh, target, b.upper, b.fore, bend)
        else:
            up, lo = pose_part
        elbow = along(sh, up, b.upper)
        wrist = along(elbow, lo, b.fore)
        return {"up": up, "lo": lo, "elbow": elbow, "hand": wrist}

    def leg(self, side):
        b, p = self.body, self.pose
        pose_part = p.get(side + "l", (15, -5) if side == "f" else (-15, -10))
        th, sh = pose_part
        knee = along(self.hip, th, b.thigh)
        ankle = along(knee, sh, b.shin)
        foot = p.get(side + "foot", clamp(sh + 90, 40, 100))
        toe = along(ankle, foot, b.foot)
        return {"th": th, "sh": sh, "knee": knee, "ankle": ankle, "toe": toe, "foot": foot}

    def lowest(self, all_parts):
        b = self.body
        ys = []
        for leg in self.legs.values():
            ys.append(leg["ankle"][1] + b.foot_r)
            ys.append(leg["toe"][1] + b.foot_r)
        if all_parts:
            for leg in self.legs.values():
                ys.append(leg["knee"][1] + b.knee_r)
            ys.append(self.hip[1] + b.hip_r)
            ys.append(self.chest[1] + b.chest_r)
            ys.append(self.head[1] + b.head_r)
            for arm in self.arms.values():
                ys.append(arm["elbow"][1] + b.elbow_r)
                ys.append(arm["hand"][1] + b.hand_r)
        return max(ys)

    def perp(self, p, dist):
        """A point dist pixels in front of p, across the spine."""
        return along(p, self.spine_deg - 90, dist)


# ----------------------------------------------------------------------------
# Shared drawing helpers


def fade_edges(shapes, w, h, margin=6.0):
    """Wraps light shapes (trails, glows) so that they fade before the frame edge."""
    out = []
    for bbox, fn in shapes:
        def faded(x, y, fn=fn):
            c = fn(x, y)
            if c is None:
                return None
            e = min(x, y, w - x, h - y)
            return (c[0], c[1], c[2], c[3] * clamp(e / margin))
        out.append((bbox, faded))
    return out


def limb(a, b, ra, rb, mat, ink, detail=None):
    """An outlined, shaded body part."""
    return capsule(a, b, ra, rb, mat, ink=ink, detail=detail)


def hand_shape(p, r, mat, ink, open_hand=False, deg=0):
    if open_hand:
        # A flat palm: a short wide capsule across the forearm's direction.
        a = along(p, deg, -1)
        b = along(p, deg, 4.5)
        return capsule(a, b, r * 0.95, r * 0.7, mat, ink=ink)
    return capsule(along(p, deg, -0.5), along(p, deg, 1.5), r, r * 0.95, mat, ink=ink)


def swing_trail(rig, pose, colour, ends):
    """The crescent of a swing that started at angle a0 (seen from the pivot) and
    now ends at the blade's tip, the front foot or the front fist."""
    pose_part = pose.get("trail")
    if not pose_part:
        return []
    a0 = pose_part[0]
    kind = pose_part[1] if len(pose_part) > 1 else "blade"
    alpha = pose_part[2] if len(pose_part) > 2 else 0.8
    pivot = rig.hip if kind == "foot" else rig.shoulder
    end = ends[kind]
    dx, dy = end[0] - pivot[0], end[1] - pivot[1]
    radius = math.hypot(dx, dy) + 2
    width = {"blade": BLADE * 0.95, "foot": 20, "fist": 16}[kind]
    return [trail(pivot, radius, width, a0, angle_of(dx, dy), colour, alpha)]


def streaks(pose, colour):
    return [streak(a, b, w, colour, al) for a, b, w, al in pose.get("streaks", [])]


def tails(root, deg, wave, lengths, r0, r1, mat, ink, phase=0.0):
    """A ribbon blowing back (a headband's end, a scarf): a chain of tapered
    capsules drawn as one shape, so no outline shows at the joints."""
    caps = []
    p = root
    n = len(lengths)
    for i, ln in enumerate(lengths):
        a = deg + wave * math.sin(phase + i * 1.3)
        q = along(p, a, ln)
        caps.append(Capsule(p, q, r0 + (r1 - r0) * i / n, r0 + (r1 - r0) * (i + 1) / n))
        p = q
    bbox = (min(c.bbox[0] for c in caps), min(c.bbox[1] for c in caps),
            max(c.bbox[2] for c in caps), max(c.bbox[3] for c in caps))
    lx, ly = LIGHT

    def fn(x, y):
        best = None
        for c in caps:
            hit = c.at(x, y)
            if best is None or hit[0] < best[0]:
                best = hit
        d, _, _, nx, ny = best
        if d > OUTLINE + 1.0 / SS:
            return None
        return outlined(mat.tone(nx * lx + ny * ly, -d), d, OUTLINE, ink)
    return [(bbox, fn)]


def speed_lines(rig, colour):
    shapes = []
    for i, (dy, ln) in enumerate([(-22, 30), (-6, 40), (10, 26), (24, 34)]):
        y = rig.hip[1] + dy
        x1 = rig.hip[0] - 24 - i * 3
        shapes.append(streak((x1 - ln, y), (x1, y), 1.3, colour, 0.45))
    return shapes


# ----------------------------------------------------------------------------
# The Sword Master


SM_INK = (24, 22, 38)
SM = {
    "gi": Mat((240, 242, 248), (168, 184, 216), (255, 255, 255)),
    "hakama": Mat((50, 84, 164), (32, 54, 116), (96, 134, 212)),
    "skin": Mat((244, 198, 160), (208, 150, 116), (255, 224, 196)),
    "hair": Mat((50, 38, 46), (30, 22, 28), (96, 80, 90)),
    "band": Mat((218, 40, 46), (150, 22, 32), (255, 110, 100)),
    "belt": Mat((30, 38, 72), (18, 22, 44), (70, 84, 130)),
    "tabi": Mat((232, 234, 240), (172, 180, 198), (255, 255, 255)),
    "sole": Mat((74, 56, 48), (50, 36, 30), (110, 90, 80)),
    "cuff": Mat((50, 84, 164), (32, 54, 116), (96, 134, 212)),
}
SM_BODY = Body(spine=42, neck=4, head_r=10.5, upper=22, fore=21, thigh=29, shin=28,
               foot=11, foot_r=3.6, knee_r=7, hip_r=12, chest_r=14, elbow_r=5,
               hand_r=4.3)
BLADE = 39
GRIP = 10


def sm_sleeve(t, ac, c):
    return SM["cuff"].base if t > 0.8 else c


def grip_wrap(t, ac, c):
    """The grip's diamond wrapping: light bands across the dark cord."""
    return (150, 150, 200) if int(t * 6) % 2 and abs(ac) < 0.6 else c


def sword_shapes(hand, deg, ink, glow_on=False, two_hands=False):
    """The Sword Master's sword: grip centred in the hand, guard, blade along deg."""
    shapes = []
    grip_back = along(hand, deg, -GRIP * 0.55)
    grip_front = along(hand, deg, GRIP * 0.45)
    if two_hands:
        grip_back = along(hand, deg, -GRIP * 0.85)
    shapes.append(capsule(grip_back, grip_front, 2.1, 2.1,
                          Mat((44, 46, 86), (28, 28, 56), (110, 110, 170)), ink=ink,
                          detail=grip_wrap))
    base = along(hand, deg, GRIP * 0.45 + 1.0)
    ux, uy = dirv(deg)

    def blade_colour(x, y, d):
        # Across the blade: a dark spine side, a bright edge side and a ridge.
        vx, vy = x - base[0], y - base[1]
        across = -vx * uy + vy * ux
        if across > 0.35:
            c = (176, 190, 214)
        elif across > -0.35:
            c = (236, 242, 252)
        else:
            c = (212, 224, 240)
        if d > -0.9:
            c = mix(c, (255, 255, 255), 0.5)
        return c
    tip = BLADE
    blade = oriented(base, deg, [(0, -1.9), (tip - 6, -1.9), (tip, 0.9), (tip - 4, 2.1), (0, 2.1)])
    if glow_on:
        mid = along(base, deg, tip * 0.55)
        shapes.append(glow(mid, 26, (150, 210, 255), 0.45, 4))
    shapes.append(polygon(blade, blade_colour, line=1.1, ink=ink))
    guard = oriented(base, deg, [(-1.6, -4.6), (1.4, -4.6), (1.4, 4.6), (-1.6, 4.6)])
    shapes.append(polygon(guard, lambda x, y, d: (230, 184, 70) if d < -0.8 else (255, 226, 140),
                          line=1.0, ink=ink))
    return shapes


def shuriken_shapes(p, ink, spin=0):
    pts = []
    for i in range(8):
        r = 6.5 if i % 2 == 0 else 2.2
        a = spin + i * 45
        pts.append(along(p, a, r))
    return [polygon(pts, lambda x, y, d: (200, 210, 226) if d < -1 else (250, 252, 255),
                    line=1.0, ink=ink),
            glow(p, 1.4, (40, 44, 60), 1.0, 1.3)]


def sm_head(rig, pose, mats):
    ink = SM_INK
    b = rig.body
    hc = rig.head
    hdeg = rig.head_deg          # direction from neck to head (up-ish)
    fwd = hdeg - 90              # the face's direction
    r = b.head_r
    skin, hair, band = mats["skin"], mats["hair"], mats["band"]
    ux, uy = dirv(fwd)           # forward in head space
    vx, vy = dirv(hdeg)          # up in head space
    lx, ly = LIGHT
    shout = pose.get("shout", False)
    eyes = pose.get("eyes", "open")

    def local(x, y):
        dx, dy = x - hc[0], y - hc[1]
        return dx * ux + dy * uy, dx * vx + dy * vy   # (forward, up)

    def dist(x, y):
        f, u = local(x, y)
        d = math.hypot(f, u) - r
        d = min(d, math.hypot(f - 3.5, u + 4.5) - r * 0.72)   # jaw
        d = min(d, math.hypot(f - r + 0.5, u + 0.5) - 2.2)    # nose
        return d, f, u

    def fn(x, y):
        d, f, u = dist(x, y)
        if d > OUTLINE + 1.0 / SS:
            return None
        nx, ny = (x - hc[0]) / r, (y - hc[1]) / r
        lam = clamp(nx * lx + ny * ly, -1, 1)
        c = skin.tone(lam, -d)
        if u > 3.2 - 0.12 * f or (f < -2.5 and u > -5.0 + 0.5 * (f + 2.5)):
            c = hair.tone(lam, -d)
        if 2.0 - 0.1 * f < u < 5.2 - 0.1 * f and f > -r - 2:
            c = band.tone(lam, -d)
        return outlined(c, d, OUTLINE, ink)

    bbox = (hc[0] - r - 6, hc[1] - r - 6, hc[0] + r + 6, hc[1] + r + 8)
    shapes = []
    # Spiky hair behind the crown.
    for ang, ln in ((35, 9), (70, 10), (105, 8)):
        root = along(hc, hdeg + ang * 0.9, r * 0.5)
        tipp = along(root, hdeg + ang + 20, ln + r * 0.5)
        side = along(root, hdeg + ang - 60, 5)
        shapes.append(polygon([root, tipp, side],
                              lambda x, y, d: hair.base if d < -1 else hair.light, ink=ink))
    shapes.append((bbox, fn))

    def head_point(f, u):
        return (hc[0] + ux * f + vx * u, hc[1] + uy * f + vy * u)
    if eyes == "closed":
        shapes.append(capsule(head_point(4.5, 0.2), head_point(7.8, -0.4), 0.75, 0.75,
                              Mat(ink, ink, ink), line=0))
    else:
        shapes.append(capsule(head_point(5.6, 0.2), head_point(7.6, 0.1), 1.15, 1.15,
                              Mat(ink, ink, ink), line=0))
    shapes.append(capsule(head_point(4.2, 1.9), head_point(8.2, 1.3), 0.7, 0.6,
                          Mat(ink, ink, ink), line=0))
    if shout:
        shapes.append(capsule(head_point(7.2, -4.6), head_point(8.6, -4.8), 1.3, 1.0,
                              Mat((90, 30, 40), (90, 30, 40), (90, 30, 40)), line=0.8, ink=ink))
    return shapes


def sm_tails(rig, pose):
    wind = pose.get("wind", -95)
    wave = pose.get("wave", 10)
    knot = along(rig.head, rig.head_deg + 95, rig.body.head_r * 0.95)
    knot = along(knot, rig.head_deg, 3.5)
    shapes = tails(knot, wind - 14, wave, [6, 7, 7, 6], 1.9, 1.0, SM["band"].darker(0.82),
                   SM_INK, pose.get("phase", 0) + 1.7)
    shapes += tails(knot, wind + 8, wave, [7, 8, 7, 6], 2.1, 1.1, SM["band"], SM_INK,
                    pose.get("phase", 0))
    return shapes


def sm_leg(rig, side, mats, dark):
    b = rig.body
    leg = rig.legs[side]
    ink = SM_INK
    hak = mats["hakama"].darker(dark)
    shapes = []
    shapes.append(limb(rig.hip, leg["knee"], 8.2, 6.8, hak, ink))
    shapes.append(limb(leg["knee"], along(leg["ankle"], leg["sh"], -3), 6.6, 8.2, hak, ink))
    shapes.append(limb(leg["ankle"], leg["toe"], b.foot_r, b.foot_r * 0.85,
                       mats["tabi"].darker(dark), ink))
    return shapes


def sm_arm(rig, side, mats, dark, open_hand=False):
    b = rig.body
    arm = rig.arms[side]
    ink = SM_INK
    gi = mats["gi"].darker(dark)
    skin = mats["skin"].darker(dark)
    sh, el, hd = rig.shoulder, arm["elbow"], arm["hand"]
    shapes = [limb(sh, el, 6.0, 5.4, gi, ink)]
    sleeve_end = along(el, arm["lo"], b.fore * 0.55)
    shapes.append(limb(el, hd, 3.8, 3.6, skin, ink))
    shapes.append(limb(el, sleeve_end, 5.4, 6.4, gi, ink, detail=sm_sleeve))
    shapes.append(hand_shape(hd, b.hand_r, skin, ink, open_hand, arm["lo"]))
    return shapes


def sm_torso(rig, mats):
    ink = SM_INK
    b = rig.body
    gi, hak, belt = mats["gi"], mats["hakama"], mats["belt"]
    shapes = []
    # Neck first, then the gi's chest, the collar line, the hakama's top and the belt.
    shapes.append(limb(rig.neck, along(rig.neck, rig.head_deg, 6), 4.2, 4.0, mats["skin"], ink))
    shapes.append(limb(rig.waist, rig.chest, 12, b.chest_r, gi, ink))
    collar_a = along(rig.neck, rig.spine_deg + 90, 3.5)
    collar_b = rig.perp(along(rig.hip, rig.spine_deg, b.spine * 0.5), 8.5)
    shapes.append(capsule(collar_a, collar_b, 1.9, 1.6, mats["cuff"], line=0.9, ink=ink))
    shapes.append(limb(rig.hip, along(rig.hip, rig.spine_deg, 5), b.hip_r, 11, hak, ink))
    belt_c = along(rig.hip, rig.spine_deg, b.spine * 0.24)
    shapes.append(capsule(rig.perp(belt_c, -10.5), rig.perp(belt_c, 10.8), 3.0, 3.0, belt,
                          line=1.0, ink=ink))
    knot = rig.perp(belt_c, 9)
    shapes.append(capsule(knot, along(knot, 20, 9), 2.0, 1.6, belt, line=1.0, ink=ink))
    return shapes


def build_sword_master(pose, layout):
    """The Sword Master's parts, far side first."""
    rig = Rig(pose, SM_BODY, layout)
    mats = SM
    ink = SM_INK
    sword = pose.get("sword", 150)        # the blade's angle, or None when not held
    holder = pose.get("sword_hand", "f")  # "f", "b" or "both"
    fx = pose.get("fx", ())
    behind, shapes, lights = [], [], []
    if "aura" in fx:
        behind.append(glow(rig.chest, 60, (140, 200, 255), 0.35, 20))
    if "speed" in fx:
        behind += speed_lines(rig, (190, 220, 255))
    shapes += fade_edges(behind, layout.w, layout.h)
    shapes += fade_edges(sm_tails(rig, pose), layout.w, layout.h, 4)
    # Far side: the back arm (on the grip too when both hands hold the sword), the back leg.
    if holder == "both" and sword is not None:
        grip = along(rig.arms["f"]["hand"], sword, -GRIP * 0.6)
        rig.pose = dict(pose, ba=("to", grip[0] - rig.shoulder[0], grip[1] - rig.shoulder[1], -1))
        rig.arms["b"] = rig.arm("b")
    shapes += sm_arm(rig, "b", mats, 0.8, open_hand=pose.get("bhand") == "open")
    if sword is not None and holder == "b":
        shapes += sword_shapes(rig.arms["b"]["hand"], sword, ink)
    shapes += sm_leg(rig, "b", mats, 0.8)
    shapes += sm_torso(rig, mats)
    shapes += sm_head(rig, pose, mats)
    shapes += sm_leg(rig, "f", mats, 1.0)
    # Near side: the swing's trail, the sword, the front arm over its grip, a star.
    front_hand = rig.arms["f"]["hand"]
    ends = {"foot": rig.legs["f"]["toe"], "fist": front_hand,
            "blade": along(front_hand, sword or 0, GRIP * 0.45 + 1 + BLADE)}
    shapes += fade_edges(swing_trail(rig, pose, (150, 200, 255), ends) +
                         streaks(pose, (160, 210, 255)), layout.w, layout.h)
    if sword is not None and holder in ("f", "both"):
        shapes += sword_shapes(front_hand, sword, ink, glow_on="blade_glow" in fx,
                               two_hands=holder == "both")
    shapes += sm_arm(rig, "f", mats, 1.0, open_hand=pose.get("fhand") == "open")
    if "star_f" in fx:
        shapes += shuriken_shapes(along(front_hand, rig.arms["f"]["lo"], 4), ink, 20)
    if "lying_sword" in fx:
        x, ang = pose.get("lying_sword")
        floor = layout.lying_floor if pose.get("floor") == "lie" else layout.floor
        shapes += sword_shapes((x, floor - 2.6), ang, ink)
    if "cast_b" in fx:
        hand = rig.arms["b"]["hand"]
        lights.append(glow(hand, 16, (120, 190, 255), 0.6, 3))
        lights.append(ring(hand, 9, 1.4, (210, 240, 255), 0.8))
    if "flame" in fx:
        mouth = along(rig.head, rig.head_deg - 90, rig.body.head_r + 3)
        mouth = along(mouth, rig.head_deg, -4)
        lights.append(glow(mouth, 15, (255, 150, 40), 0.85, 3))
        lights.append(glow(mouth, 7, (255, 240, 160), 0.9, 2))
    shapes += fade_edges(lights, layout.w, layout.h)
    return rig, shapes


# ----------------------------------------------------------------------------
# The Shadow


SH_INK = (12, 8, 22)
SH = {
    "suit": Mat((46, 40, 64), (28, 24, 42), (92, 82, 130)),
    "armor": Mat((84, 54, 150), (56, 34, 104), (150, 112, 232)),
    "hood": Mat((64, 52, 96), (38, 30, 62), (116, 100, 166)),
    "boot": Mat((30, 28, 40), (18, 16, 26), (78, 74, 100)),
    "glove": Mat((36, 32, 50), (22, 20, 32), (86, 80, 112)),
    "scarf": Mat((128, 54, 196), (86, 32, 146), (186, 122, 248)),
    "gun": Mat((96, 102, 120), (56, 60, 76), (176, 184, 206)),
    "face": (10, 8, 18),
}
VISOR = (120, 248, 255)
CYAN = (70, 220, 255)
GOLD = (255, 206, 70)
SH_BODY = Body(spine=41, neck=4, head_r=10.6, upper=22, fore=21, thigh=30, shin=29,
               foot=11, foot_r=3.8, knee_r=6, hip_r=10, chest_r=12.5, elbow_r=4.6,
               hand_r=3.8)


def sh_cyan_line(t, ac, c):
    return mix(c, CYAN, 0.85) if 0.35 < t < 0.8 and -0.15 < ac < 0.25 else c


def pistol_shapes(hand, deg, ink, flash=False):
    """The Shadow's pistol: grip in the hand, the slide on top, the barrel along deg."""
    m = SH["gun"]
    slide = oriented(hand, deg, [(-4.5, -2.4), (15.5, -2.4), (15.5, -7.6), (-5, -7.6)])
    grip = oriented(hand, deg, [(-3.8, -2.6), (1.8, -2.6), (0.6, 5.2), (-4.8, 4.6)])

    def metal(x, y, d):
        return m.light if d > -1.1 else m.base
    shapes = [polygon(grip, lambda x, y, d: m.shade, ink=ink),
              polygon(slide, metal, ink=ink)]
    a = oriented(hand, deg, [(-1, -5.0), (12, -5.0)])
    shapes.append(capsule(a[0], a[1], 0.75, 0.75, Mat(CYAN, CYAN, VISOR), line=0))
    muzzle = oriented(hand, deg, [(17.5, -5.0)])[0]
    if flash:
        shapes.append(glow(muzzle, 13, (255, 230, 140), 0.95, 3))
        shapes.append(glow(muzzle, 5, (255, 255, 230), 1.0, 3))
    return shapes


def sh_head(rig, pose):
    ink = SH_INK
    b = rig.body
    hc = rig.head
    hdeg = rig.head_deg
    fwd = hdeg - 90
    r = b.head_r
    hood = SH["hood"]
    ux, uy = dirv(fwd)
    vx, vy = dirv(hdeg)
    lx, ly = LIGHT
    visor_on = pose.get("visor", 1.0)

    def head_point(f, u):
        return (hc[0] + ux * f + vx * u, hc[1] + uy * f + vy * u)
    # The hood: the head, a drape down the back of the neck and a point behind.
    drape = Capsule(head_point(-1, -1), head_point(-8.5, -11), r * 0.95, 6.5)
    peak = Capsule(head_point(-4, 5), head_point(-13, 6.5), 5.5, 1.6)

    def fn(x, y):
        dx, dy = x - hc[0], y - hc[1]
        f, u = dx * ux + dy * uy, dx * vx + dy * vy
        d = math.hypot(f, u) - r
        d = min(d, drape.at(x, y)[0], peak.at(x, y)[0])
        if d > OUTLINE + 1.0 / SS:
            return None
        nx, ny = dx / r, dy / r
        n = math.hypot(nx, ny) or 1.0
        c = hood.tone(clamp((nx * lx + ny * ly) / max(n, 1.0), -1, 1), -d)
        # The face opening, rimmed by the hood: black, with a mask below the visor.
        opening = math.hypot(f - 5.5, (u + 0.5) * 0.8) - 7.2
        if opening < 0 and d < -1.2:
            c = SH["face"] if u > -2.5 else (34, 28, 50)
        elif opening < 1.2 and d < -1.2:
            c = hood.light
        return outlined(c, d, OUTLINE, ink)
    m = r + 14
    bbox = (hc[0] - m, hc[1] - m, hc[0] + m, hc[1] + m)
    shapes = [(bbox, fn)]
    # The visor: a glowing band with its halo.
    va, vb = head_point(3.2, 1.0), head_point(r + 0.3, 1.4)
    shapes.append(glow(mix(va, vb, 0.6), 12, CYAN, 0.5 * visor_on, 1))
    shapes.append(capsule(va, vb, 1.8, 1.5, Mat(VISOR, mix(VISOR, CYAN, 0.6), (255, 255, 255)),
                          line=0.6, ink=(20, 60, 80)))
    return shapes


def sh_scarf(rig, pose):
    """Two scarf ends blowing back from the neck: a long wide one, a short narrow one."""
    wind = pose.get("wind", -100)
    wave = pose.get("wave", 12)
    root = along(rig.neck, rig.spine_deg + 90, 4)
    scarf = SH["scarf"].darker(0.82)
    phase = pose.get("phase", 0)
    shapes = tails(root, wind + 22, wave, [8, 8, 7], 3.2, 1.2, scarf.darker(0.78), SH_INK,
                   phase + 1.1)
    shapes += tails(root, wind - 6, wave * 1.3, [10, 10, 9, 8], 5.0, 1.6, scarf, SH_INK, phase)
    shapes.append(capsule(along(rig.neck, rig.spine_deg + 90, 5), rig.perp(rig.neck, 5), 5.4, 5.2,
                          scarf, ink=SH_INK))
    return shapes


def sh_leg(rig, side, dark):
    b = rig.body
    leg = rig.legs[side]
    ink = SH_INK
    suit = SH["suit"].darker(dark)
    boot = SH["boot"].darker(dark)
    shapes = [limb(rig.hip, leg["knee"], 7.8, 5.6, suit, ink)]
    cuff = along(leg["knee"], leg["sh"], b.shin * 0.42)
    shapes.append(limb(leg["knee"], cuff, 5.4, 5.6, suit, ink))
    # Boots up to mid-shin with a violet cuff, a knee guard over the joint.
    shapes.append(limb(cuff, leg["ankle"], 5.6, 4.4, boot, ink,
                       detail=lambda t, ac, c: SH["armor"].darker(dark).base if t < 0.16 else c))
    shapes.append(limb(along(leg["knee"], leg["sh"], -1.5), along(leg["knee"], leg["sh"], 4.5),
                       5.0, 4.2, SH["armor"].darker(dark * 0.85), ink))
    shapes.append(limb(leg["ankle"], leg["toe"], b.foot_r, b.foot_r * 0.8, boot, ink))
    return shapes


def sh_arm(rig, side, dark, open_hand=False, glow_colour=None):
    b = rig.body
    arm = rig.arms[side]
    ink = SH_INK
    suit = SH["suit"].darker(dark)
    glove = SH["glove"].darker(dark)
    gauntlet = SH["armor"].darker(dark * 0.78)
    sh, el, hd = rig.shoulder, arm["elbow"], arm["hand"]
    shapes = [limb(sh, el, 5.2, 4.4, suit, ink)]
    shapes.append(limb(el, hd, 4.3, 4.9, gauntlet, ink,
                       detail=sh_cyan_line if dark > 0.9 else None))
    shapes.append(hand_shape(hd, b.hand_r, glove, ink, open_hand, arm["lo"]))
    if side == "f":
        shapes.append(capsule(along(sh, arm["up"], -1.5), along(sh, arm["up"], 4.5), 7.0, 5.8,
                              SH["armor"].darker(0.85), ink=ink))
    if glow_colour:
        shapes.append(glow(hd, 14, glow_colour, 0.7, 3))
    return shapes


def sh_torso(rig, pose):
    ink = SH_INK
    b = rig.body
    shapes = []
    shapes.append(limb(rig.neck, along(rig.neck, rig.head_deg, 6), 4.6, 4.2, SH["suit"], ink))
    shapes.append(limb(rig.waist, rig.chest, 10, b.chest_r, SH["suit"], ink))
    # A chest plate over the front of the ribs with a glowing seam.
    plate_a = rig.perp(along(rig.hip, rig.spine_deg, b.spine * 0.5), 3)
    plate_b = rig.perp(along(rig.hip, rig.spine_deg, b.spine * 0.8), 2)
    shapes.append(limb(plate_a, plate_b, 7.5, 9.5, SH["armor"].darker(0.8), ink))
    seam_a = rig.perp(along(rig.hip, rig.spine_deg, b.spine * 0.52), 8.5)
    seam_b = rig.perp(along(rig.hip, rig.spine_deg, b.spine * 0.8), 9.5)
    shapes.append(capsule(seam_a, seam_b, 0.9, 0.9, Mat(CYAN, CYAN, VISOR), line=0))
    shapes.append(limb(rig.hip, along(rig.hip, rig.spine_deg, 6), b.hip_r, 9, SH["suit"], ink))
    belt_c = along(rig.hip, rig.spine_deg, b.spine * 0.2)
    shapes.append(capsule(rig.perp(belt_c, -9), rig.perp(belt_c, 9.5), 2.4, 2.4, SH["boot"],
                          line=1.0, ink=ink))
    shapes.append(glow(rig.perp(belt_c, 8.5), 2.0, VISOR, 1.0, 1.6))
    return shapes


def holster_shapes(rig, ink):
    top = rig.perp(along(rig.hip, rig.spine_deg, 2), -2)
    bottom = along(top, rig.legs["f"]["th"] - 10, 12)
    m = SH["gun"]
    return [capsule(top, bottom, 3.6, 3.0, SH["boot"], ink=ink),
            capsule(along(top, rig.spine_deg, 3.5), top, 2.2, 2.2, m, ink=ink)]


def build_shadow(pose, layout):
    """The Shadow's parts, far side first."""
    rig = Rig(pose, SH_BODY, layout)
    ink = SH_INK
    fx = pose.get("fx", ())
    gun = pose.get("gun", "hold")          # an aim angle, "hold" (along the forearm) or None
    hand_glow = {}
    for side in ("f", "b"):
        if "gold_" + side in fx:
            hand_glow[side] = GOLD
        if "violet_" + side in fx:
            hand_glow[side] = (190, 120, 255)
    behind, shapes, lights = [], [], []
    if "gold" in fx:
        behind.append(glow(rig.chest, 58, GOLD, 0.35, 16))
    if "speed" in fx:
        behind += speed_lines(rig, (190, 150, 255))
    if "clock" in fx:
        hand = rig.arms["f"]["hand"]
        lights.append(ring(hand, 12, 1.6, CYAN, 0.9))
        lights.append(ring(hand, 7, 1.0, VISOR, 0.7))
        lights.append(glow(hand, 20, CYAN, 0.4, 4))
    shapes += fade_edges(behind, layout.w, layout.h)
    shapes += fade_edges(sh_scarf(rig, pose), layout.w, layout.h, 4)
    shapes += sh_arm(rig, "b", 0.72, pose.get("bhand") == "open", hand_glow.get("b"))
    shapes += sh_leg(rig, "b", 0.75)
    shapes += sh_torso(rig, pose)
    if gun is None:
        shapes += holster_shapes(rig, ink)
    shapes += sh_head(rig, pose)
    shapes += sh_leg(rig, "f", 1.0)
    ends = {"foot": rig.legs["f"]["toe"], "fist": rig.arms["f"]["hand"]}
    shapes += fade_edges(swing_trail(rig, pose, (170, 110, 255), ends) +
                         streaks(pose, (150, 120, 255)), layout.w, layout.h)
    if gun is not None:
        arm = rig.arms["f"]
        aim = arm["lo"] if gun == "hold" else gun
        shapes += pistol_shapes(arm["hand"], aim, ink, flash="muzzle" in fx)
    shapes += sh_arm(rig, "f", 1.0, pose.get("fhand") == "open", hand_glow.get("f"))
    shapes += fade_edges(lights, layout.w, layout.h)
    return rig, shapes


# ----------------------------------------------------------------------------
# Poses. Angles are bone directions (0 down, 90 forward, 180 up, -90 back);
# "lean" tilts the spine forward, "head" the head; fa/ba are the front (near)
# and back arms as (upper, fore) or ("to", dx, dy[, bend]) from the shoulder;
# fl/bl are the legs as (thigh, shin).


def pose(base, **kw):
    p = dict(base)
    p.update(kw)
    return p


def walk_cycle(base, forward, stride=1.0):
    """Four contact/passing leg pairs; backwards walking plays them reversed."""
    s = stride
    front = (30 * s, 12 * s)
    back = (-28 * s, -36 * s)
    support = (2, -2)
    swing = (22 * s, -34)
    legs = [(front, back), (support, swing), (back, front), (swing, support)]
    if not forward:
        legs = [(back, front), (support, (6, -36)), (front, back), ((6, -36), support)]
    return [pose(base, fl=f, bl=b, wave=8, phase=i * 1.6) for i, (f, b) in enumerate(legs)]


def sword_master_poses():
    stance = dict(lean=9, head=0, fl=(40, -12), bl=(-30, -26),
                  fa=("to", 18, 14), sword=140, sword_hand="both", wind=-100, wave=9)
    P = {}
    P["Idle_0"] = stance
    P["Idle_1"] = pose(stance, lean=9, fl=(41, -14), bl=(-28, -26), fa=("to", 16, 13), sword=149,
                       phase=1.5)
    for i, p in enumerate(walk_cycle(pose(stance, lean=9), True)):
        P["Walk_%d" % i] = p
    for i, p in enumerate(walk_cycle(pose(stance, lean=1, wind=-80), False, 0.8)):
        P["Back_%d" % i] = p
    P["Jump_0"] = pose(stance, ground="air", hy=104, lean=4, fl=(75, -5), bl=(25, -60),
                       fa=("to", 10, -18), sword=165, ba=(-60, 10), wind=-20, wave=14)
    fly = dict(ground="air", hy=112, lean=42, head=55, fl=(40, -55), bl=(-28, -88),
               fa=("to", -2, 14), sword=-108, ba=(-70, -40), wind=-92, wave=4, fx=("speed",))
    P["Fly_0"] = fly
    P["Fly_1"] = pose(fly, fl=(46, -50), bl=(-24, -84), phase=2.0, hy=113)
    P["Defense_0"] = pose(stance, lean=-4, head=-2, fl=(42, -10), bl=(-30, -28),
                          fa=("to", 14, 4), sword=176, ba=("to", 18, -12, -1), bhand="open")
    # Branch A: a high slash, a rising slash, an overhead cleave.
    P["Attack1_0"] = pose(stance, lean=-6, fl=(34, 0), bl=(-24, -16), fa=("to", -4, -22),
                          sword=-128, shout=False)
    P["Attack1_1"] = pose(stance, lean=20, fl=(44, 4), bl=(-36, -30), fa=("to", 10, 20),
                          sword=40, trail=(230, "blade"), shout=True)
    P["Attack2_0"] = pose(stance, lean=18, fl=(46, -6), bl=(-30, -30), fa=("to", -8, 24),
                          sword=-55)
    P["Attack2_1"] = pose(stance, lean=-2, fl=(30, 0), bl=(-28, -26), fa=("to", 12, -24),
                          sword=168, trail=(-40, "blade"), shout=True)
    P["Attack3_0"] = pose(stance, lean=-10, head=-6, fl=(26, 0), bl=(-20, -12),
                          fa=("to", -3, -28), sword=-150, sword_hand="both", wind=-70)
    P["Attack3_1"] = pose(stance, lean=28, head=18, hx=-8, fl=(62, -2), bl=(-50, -60),
                          fa=("to", 10, 24), sword=40, sword_hand="both",
                          trail=(210, "blade", 0.9), shout=True)
    # The throwing star: two ground throws and two air throws.
    P["Attack4_0"] = pose(stance, lean=-6, fa=("to", -12, -16), fx=("star_f",), sword=30,
                          sword_hand="b", ba=(-20, 40))
    P["Attack4_1"] = pose(stance, lean=16, fl=(40, 0), bl=(-34, -30), fa=(80, 92),
                          fhand="open", sword=30, sword_hand="b", ba=(-30, 20),
                          streaks=[((70, 74), (104, 84), 3, 0.5)])
    P["Attack4_2"] = pose(stance, lean=10, fl=(48, -8), bl=(-34, -36), fa=("to", -16, 10),
                          fx=("star_f",), sword=30, sword_hand="b", ba=(10, 60))
    P["Attack4_3"] = pose(stance, lean=22, fl=(50, -4), bl=(-40, -40), fa=(60, 80),
                          fhand="open", sword=30, sword_hand="b", ba=(-40, 10),
                          streaks=[((62, 104), (100, 104), 3, 0.5)])
    air = dict(stance, ground="air", hy=108, fl=(60, 0), bl=(10, -50), wind=-40, wave=14)
    P["Attack4Air_0"] = pose(air, lean=-8, fa=("to", -10, -18), fx=("star_f",), sword=20,
                             sword_hand="b", ba=(-30, 30))
    P["Attack4Air_1"] = pose(air, lean=14, fa=(58, 52), fhand="open", sword=20, sword_hand="b",
                             ba=(-40, 10), streaks=[((70, 78), (96, 110), 3, 0.5)])
    P["Attack4Air_2"] = pose(air, lean=-4, fl=(70, 10), bl=(20, -40), fa=("to", 4, -20),
                             fx=("star_f",), sword=20, sword_hand="b", ba=(-20, 40))
    P["Attack4Air_3"] = pose(air, lean=24, fl=(70, 10), bl=(20, -40), fa=(40, 32),
                             fhand="open", sword=20, sword_hand="b", ba=(-50, 0),
                             streaks=[((72, 84), (88, 120), 3, 0.5)])
    # The dash strike and branch C: a thrust, a kick, the grab combo.
    P["Attack5_0"] = pose(stance, lean=34, head=30, fl=(56, -14), bl=(-40, -56),
                          fa=("to", -12, 14), sword=-110, ba=(-50, -10), fx=("speed",))
    P["Attack5_1"] = pose(stance, lean=14, fl=(52, 0), bl=(-40, -44), fa=("to", 18, -14),
                          sword=138, trail=(-110, "blade"), shout=True)
    P["Attack6_0"] = pose(stance, lean=2, fl=(36, -6), bl=(-28, -22), fa=("to", -12, 6),
                          sword=100, ba=(40, 110), bhand="open")
    P["Attack6_1"] = pose(stance, lean=24, hx=-10, fl=(56, 2), bl=(-44, -52),
                          fa=("to", 8, 4), sword=98, ba=(-60, -30),
                          streaks=[((40, 88), (124, 86), 4, 0.45)], shout=True)
    P["Attack7_0"] = pose(stance, lean=-4, fl=(100, 10), bl=(-6, -10), fa=("to", -8, 10),
                          sword=-120, ba=(30, 80))
    P["Attack7_1"] = pose(stance, lean=-22, head=-8, hx=-8, fl=(118, 122), ffoot=150,
                          bl=(-4, -10), fa=("to", -6, 12), sword=-170, ba=(40, 100),
                          trail=(20, "foot"), shout=True)
    P["Attack8_0"] = pose(stance, lean=16, fl=(48, 0), bl=(-36, -36), fa=(78, 92),
                          fhand="open", sword=40, sword_hand="b", ba=(-20, 30))
    P["Attack8_1"] = pose(stance, lean=0, fa=("to", 12, -26), sword=172,
                          trail=(30, "blade"), ba=(-20, 40))
    P["Attack8_2"] = pose(stance, lean=22, fl=(46, 0), bl=(-36, -36), fa=("to", 10, 20),
                          sword=35, trail=(-178, "blade"), ba=(-30, 20))
    P["Attack8_3"] = pose(stance, lean=10, fl=(44, -4), bl=(-34, -34), fa=("to", -16, 6),
                          sword=-96, trail=(110, "blade"), ba=(40, 100), shout=True)
    # Branch B: slashes that raise power circles, then call them down.
    P["Attack9_0"] = pose(stance, lean=22, fl=(50, -10), bl=(-34, -40), fa=("to", 12, 22),
                          sword=30, ba=(20, 10), bhand="open", fx=("cast_b",))
    P["Attack9_1"] = pose(stance, lean=-4, fl=(30, 0), bl=(-26, -20), fa=("to", 6, -28),
                          sword=178, trail=(30, "blade"), ba=(60, 150), bhand="open",
                          fx=("cast_b",))
    P["Attack10_0"] = pose(stance, lean=-6, fa=("to", -6, 2), sword=-84, ba=(70, 88),
                           bhand="open", fx=("cast_b",))
    P["Attack10_1"] = pose(stance, lean=14, fl=(44, 0), bl=(-34, -34), fa=("to", 6, -4),
                           sword=118, trail=(276, "blade"), ba=(-30, 20))
    P["Attack11_0"] = pose(stance, lean=-8, head=-14, fa=("to", 2, -30), sword=180,
                           ba=(150, 170), bhand="open", fx=("blade_glow", "cast_b"), wind=-60)
    P["Attack11_1"] = pose(stance, lean=18, fl=(46, 0), bl=(-36, -36), fa=("to", 12, 14), sword=40,
                           trail=(180, "blade"), ba=(-40, 0), fx=("blade_glow",), shout=True)
    P["Attack12_0"] = pose(air, lean=20, fl=(70, 0), bl=(0, -70), fa=("to", -6, -20),
                           sword=-150, ba=(-40, 20))
    P["Attack12_1"] = pose(air, lean=30, fl=(40, -30), bl=(-20, -80), fa=("to", 6, 20),
                           sword=30, trail=(210, "blade"), ba=(-60, -20), shout=True)
    # The flame breath and the giant sword.
    P["Attack13_0"] = pose(stance, lean=-12, head=-18, fl=(30, 0), bl=(-26, -20),
                           fa=("to", -8, 14), sword=-40, ba=("to", 12, -6, -1), bhand="open")
    P["Attack13_1"] = pose(stance, lean=20, head=12, fl=(46, 0), bl=(-36, -40),
                           fa=("to", -10, 12), sword=-50, ba=(40, 110), bhand="open",
                           shout=True, fx=("flame",))
    P["Attack14_0"] = pose(stance, lean=-6, head=-16, fl=(24, 0), bl=(-20, -12),
                           fa=("to", 0, -30), sword=180, ba=(-30, 40), wind=-40, wave=16,
                           fx=("blade_glow", "aura"))
    P["Attack14_1"] = pose(stance, lean=14, head=6, fl=(84, 2), bl=(-4, -92), bfoot=-80,
                           fa=("to", 14, 24), sword=2, ba=(-40, 30), fx=("blade_glow", "aura"))
    P["Attack14_2"] = pose(stance, lean=4, fl=(40, 0), bl=(-34, -30), fa=("to", 12, -16),
                           sword=140, ba=(60, 100), bhand="open", fx=("blade_glow", "cast_b"),
                           shout=True)
    P.update(hurt_poses(stance, "sword"))
    # Winning and the round's intro.
    P["Win_0"] = pose(stance, lean=-2, head=-8, fl=(18, 0), bl=(-16, -6), fa=("to", 6, -30),
                      sword=172, ba=(-30, 40), wind=-70, wave=12, fx=("blade_glow",))
    P["Win_1"] = pose(P["Win_0"], sword=168, fa=("to", 7, -29), phase=2.4)
    intro = dict(stance, lean=0, head=-2, fl=(16, 0), bl=(-18, -8), fa=("to", 8, 2),
                 sword=-128, ba=(60, 100), wind=-85, wave=12)
    P["Intro_0"] = intro
    P["Intro_1"] = pose(intro, phase=2.1, sword=-126)
    P["Intro_2"] = pose(intro, phase=4.2, sword=-130)
    return P


def hurt_poses(stance, weapon):
    """Hit reactions, falls and getting up, shared by both fighters' rigs."""
    sword = weapon == "sword"

    def held(angle):
        return {"sword": angle} if sword else {"gun": "hold"}
    P = {}
    P["Hit1_0"] = pose(stance, lean=-20, head=-26, fl=(30, 10), bl=(-14, -8), fa=(36, 70),
                       ba=(50, 90), eyes="closed", shout=True, wind=-60, **held(24))
    P["Hit2_0"] = pose(stance, lean=38, head=50, hx=-6, fl=(16, -22), bl=(-10, -30), fa=(-10, 20),
                       ba=(0, 30), eyes="closed", shout=True, **held(-20))
    P["Hit3_0"] = pose(stance, ground="air", hy=112, hx=4, lean=-36, head=-44, fl=(56, 40),
                       bl=(30, 10), fa=(-140, -150), ba=(-120, -100), eyes="closed",
                       shout=True, wind=20, **held(20))
    P["Hit4_0"] = pose(stance, ground="air", hy=134, hx=10, lean=-62, head=-70,
                       fl=(170, 30), bl=(150, 40), fa=(178, 160), ba=(-170, -150),
                       eyes="closed", shout=True, wind=-10, **held(170))
    lying = dict(stance, ground="all", hx=13, lean=-86, head=-90, fl=(160, 10), bl=(150, 20),
                 fa=(-178, -130), ba=(-160, -110), eyes="closed", wind=-175, wave=4)
    lying = pose(lying, **held(-110))
    dropped = {"sword": None, "fx": ("lying_sword",), "lying_sword": (58, 100)} if sword else {}
    P["Hit5_0"] = pose(lying, floor="lie", **dropped)
    P["Hit6_0"] = pose(stance, lean=-10, head=20, fl=(36, 10), bl=(-18, -16), fa=(110, 160),
                       ba=(120, 170), eyes="closed", **held(-20))
    P["Death_0"] = pose(stance, lean=-28, head=-32, fl=(40, 14), bl=(-12, 2), fa=(50, 60),
                        ba=(30, 50), eyes="closed", shout=True, wind=-50, **held(20))
    P["Death_1"] = pose(stance, ground="all", hx=12, lean=-60, head=-64, fl=(70, 10),
                        bl=(60, 0), fa=(-40, 0), ba=(-30, 10), eyes="closed", wind=-150,
                        **held(-10))
    death = pose(lying, **dropped)
    P["Death_2"] = death
    P["Wakeup_0"] = pose(death, fl=(168, 6), bl=(160, 12), fa=(-150, -40), ba=(-140, -30))
    P["Wakeup_1"] = pose(stance, lean=34, head=20, hx=-4, fl=(76, -6), bl=(-4, -92), bfoot=-60,
                         fa=(40, 10), ba=(20, 0), **held(20))
    P["Walkup3_0"] = pose(stance, ground="all", hx=2, lean=-24, head=-6, fl=(96, 20),
                          bl=(86, 0), fa=(-30, -10), ba=(-20, 0), eyes="closed", **held(30))
    P["Walkup3_1"] = pose(stance, lean=28, head=14, hx=-4, fl=(80, -4), bl=(-2, -90),
                          bfoot=-60, fa=(46, 10), ba=(20, 30), **held(20))
    return P


def shadow_poses():
    stance = dict(lean=16, head=4, fl=(42, -12), bl=(-32, -26), fa=(20, 60), gun="hold",
                  ba=(40, 156), wind=-105, wave=8)
    P = {}
    P["Idle_0"] = stance
    P["Idle_1"] = pose(stance, lean=15, fl=(36, -9), bl=(-30, -21), fa=(18, 58), ba=(36, 156),
                       phase=1.6)
    for i, p in enumerate(walk_cycle(pose(stance, lean=16), True)):
        P["Walk_%d" % i] = p
    for i, p in enumerate(walk_cycle(pose(stance, lean=6, wind=-85), False, 0.8)):
        P["Back_%d" % i] = p
    P["Jump_0"] = pose(stance, ground="air", hy=104, lean=10, fl=(80, -10), bl=(40, -60),
                       fa=(60, 90), ba=(-40, 30), wind=-30, wave=16)
    fly = dict(ground="air", hy=112, lean=44, head=58, fl=(38, -52), bl=(-26, -86),
               fa=(-110, -100), ba=(-100, -94), gun="hold", wind=-92, wave=5, fx=("speed",))
    P["Fly_0"] = fly
    P["Fly_1"] = pose(fly, fl=(44, -46), bl=(-22, -82), phase=2.0, hy=113)
    P["Defense_0"] = pose(stance, lean=4, head=10, fl=(44, -14), bl=(-32, -30), fa=(70, 205),
                          ba=(60, 170), gun=None)
    # Branch A: a jab, a cross, the launch uppercut.
    P["Attack1_0"] = pose(stance, lean=8, ba=(20, 150), fa=(-20, 30))
    P["Attack1_1"] = pose(stance, lean=18, fl=(42, 0), bl=(-34, -30), ba=(86, 90),
                          fa=(-30, 20), streaks=[((66, 84), (112, 84), 3.5, 0.55)])
    P["Attack2_0"] = pose(stance, lean=4, fa=(-40, 40), gun=None, ba=(40, 150))
    P["Attack2_1"] = pose(stance, lean=20, fl=(44, 0), bl=(-36, -34), fa=(90, 96), gun=None,
                          ba=(-20, 60), streaks=[((64, 86), (114, 86), 4, 0.55)])
    P["Attack3_0"] = pose(stance, lean=32, head=24, fl=(58, -20), bl=(-30, -48), fa=(-30, 10),
                          gun=None, ba=(40, 150))
    P["Attack3_1"] = pose(stance, lean=-6, head=-10, fl=(72, 10), bl=(-14, -12),
                          fa=(160, 176), gun=None, ba=(-40, 20),
                          trail=(40, "fist"), fx=("violet_f",), wind=-40, wave=16)
    # The shot, on the ground and in the air.
    P["Attack4_0"] = pose(stance, lean=4, head=0, fl=(36, 0), bl=(-30, -24), fa=(90, 90),
                          ba=("to", 36, 4, -1), bhand="open")
    P["Attack4_1"] = pose(P["Attack4_0"], fa=(100, 112), lean=0, fx=("muzzle",))
    air = dict(stance, ground="air", hy=108, fl=(62, 0), bl=(16, -50), wind=-40, wave=14)
    P["Attack4Air_0"] = pose(air, lean=10, fa=(50, 46), ba=(-30, 40))
    P["Attack4Air_1"] = pose(air, lean=12, fa=(48, 44), ba=(-40, 30), fx=("muzzle",))
    P["Attack4Air_2"] = pose(air, lean=16, fa=(36, 40), ba=(-30, 40), fl=(70, 10))
    P["Attack4Air_3"] = pose(air, lean=18, fa=(34, 38), ba=(-40, 30), fl=(70, 10), fx=("muzzle",))
    # The dash strike and branch C: a flying knee, two kicks, the slam.
    P["Attack5_0"] = pose(stance, lean=36, head=34, fl=(56, -14), bl=(-40, -56), fa=(-100, -90),
                          ba=(-90, -80), fx=("speed",))
    P["Attack5_1"] = pose(stance, lean=6, fl=(100, -20), bl=(-20, -14), fa=(-60, -30),
                          ba=(60, 150), streaks=[((50, 120), (100, 116), 4, 0.5)])
    P["Attack6_0"] = pose(stance, lean=-2, fl=(104, 10), bl=(-6, -8), fa=(20, 70), ba=(40, 150))
    P["Attack6_1"] = pose(stance, lean=-24, head=-6, hx=-8, fl=(100, 98), ffoot=160,
                          bl=(-4, -8), fa=(20, 80), ba=(40, 150), wind=-150,
                          trail=(20, "foot"))
    P["Attack7_0"] = pose(stance, lean=-6, fl=(120, 30), bl=(-4, -6), fa=(30, 80), ba=(40, 150))
    P["Attack7_1"] = pose(stance, lean=-30, head=-12, hx=-10, fl=(146, 150), ffoot=200,
                          bl=(-2, -6), fa=(-20, 30), ba=(30, 130), wind=-160,
                          trail=(40, "foot"))
    P["Attack8_0"] = pose(stance, lean=-8, head=-10, fl=(60, -10), bl=(-8, -4), fa=("to", 4, -30),
                          ba=("to", 6, -30), gun=None, wind=-50, wave=14)
    P["Attack8_1"] = pose(stance, lean=44, head=40, fl=(62, -30), bl=(-34, -70),
                          fa=("to", 22, 34), ba=("to", 24, 34), gun=None,
                          trail=(178, "fist"), fx=("violet_f",))
    # Branch B: a low sweep, an axe kick, the double palm.
    P["Attack9_0"] = pose(stance, lean=24, fl=(60, -30), bl=(-30, -60), fa=(30, 60), ba=(30, 120))
    P["Attack9_1"] = pose(stance, ground="all", lean=18, head=10, hx=-8, fl=(80, 84), ffoot=150,
                          bl=(-10, -110), bfoot=-60, fa=(-20, 10), ba=(10, 20),
                          trail=(40, "foot"))
    P["Attack10_0"] = pose(stance, lean=-22, head=-4, hx=-4, fl=(172, 176), ffoot=250,
                           bl=(-4, -6), fa=(40, 90), ba=(20, 120))
    P["Attack10_1"] = pose(stance, lean=20, fl=(64, 24), bl=(-16, -24), fa=(-20, 30),
                           ba=(30, 130), trail=(176, "foot"))
    P["Attack11_0"] = pose(stance, lean=-6, fl=(32, 0), bl=(-30, -26), fa=(-40, 40),
                           ba=(-50, 30), gun=None, fhand="open", bhand="open",
                           fx=("violet_f", "violet_b"))
    P["Attack11_1"] = pose(stance, lean=20, hx=-4, fl=(52, 0), bl=(-40, -48), fa=(80, 84),
                           ba=(76, 80), gun=None, fhand="open", bhand="open",
                           fx=("violet_f", "violet_b"), streaks=[((56, 90), (112, 90), 5, 0.5)])
    P["Attack12_0"] = pose(air, lean=-10, fl=(110, 20), bl=(20, -70), fa=(40, 120), ba=(-40, 40))
    P["Attack12_1"] = pose(air, lean=-24, hx=-4, fl=(56, 50), ffoot=90, bl=(10, -90),
                           fa=(40, 120), ba=(-60, 20), trail=(110, "foot"))
    # The golden skill and the time stop.
    P["Attack13_0"] = pose(stance, lean=12, head=16, fl=(40, -12), bl=(-30, -30), fa=(40, 156),
                           ba=(50, 146), gun=None, fx=("gold", "gold_f", "gold_b"))
    P["Attack13_1"] = pose(stance, lean=-14, head=-18, fl=(30, 0), bl=(-30, -16),
                           fa=(140, 130), ba=(-140, -130), gun=None, fhand="open",
                           bhand="open", fx=("gold", "gold_f", "gold_b"), wind=-60, wave=18)
    P["Attack14_0"] = pose(stance, lean=-4, head=-12, fl=(24, 0), bl=(-22, -12),
                           fa=(172, 178), gun=None, fhand="open", ba=(-30, 40),
                           fx=("clock",), wind=-50, wave=16)
    P["Attack14_1"] = pose(stance, lean=8, fl=(36, 0), bl=(-30, -24), fa=(92, 92), gun=None,
                           fhand="open", ba=(-30, 30), fx=("clock",), visor=1.6)
    P.update(hurt_poses(stance, "gun"))
    P["Win_0"] = pose(stance, lean=-2, head=-6, fl=(18, 0), bl=(-18, -6), fa=(150, 176),
                      ba=(-30, 50), wind=-70, wave=14)
    P["Win_1"] = pose(P["Win_0"], fa=(152, 178), phase=2.4)
    intro = dict(stance, lean=2, head=2, fl=(14, 0), bl=(-18, -8), fa=(60, 170), ba=(70, 162),
                 gun="hold", wind=-95, wave=14)
    P["Intro_0"] = intro
    P["Intro_1"] = pose(intro, phase=2.1)
    P["Intro_2"] = pose(intro, phase=4.2, visor=1.4)
    return P


POSES = {"SwordMaster": sword_master_poses, "Shadow": shadow_poses}
BUILDERS = {"SwordMaster": build_sword_master, "Shadow": build_shadow}

# Where an unknown frame borrows its pose: the first table key that starts with
# one of these, by the name's prefix.
FALLBACKS = [
    ("Attack4Air", ["Attack4Air_", "Attack4_"]),
    ("Attack", ["Attack1_"]),
    ("Hit", ["Hit1_"]),
    ("Walkup", ["Walkup3_", "Wakeup_"]),
    ("Wakeup", ["Wakeup_"]),
    ("Walk", ["Walk_"]),
    ("Run", ["Walk_"]),
    ("Back", ["Back_"]),
    ("Dash", ["Fly_"]),
    ("Fly", ["Fly_"]),
    ("Jump", ["Jump_"]),
    ("Fall", ["Jump_"]),
    ("Defense", ["Defense_"]),
    ("Guard", ["Defense_"]),
    ("Death", ["Death_"]),
    ("Die", ["Death_"]),
    ("Win", ["Win_"]),
    ("Intro", ["Intro_"]),
    ("", ["Idle_"]),
]


def resolve_pose(table, name):
    """The pose of a frame name: its own, or one borrowed by prefix and index."""
    if name in table:
        return table[name], None
    base, _, index = name.rpartition("_")
    index = int(index) if index.isdigit() else 0
    if not base:
        base = name
    same = sorted(k for k in table if k.rpartition("_")[0] == base)
    if same:
        return table[same[index % len(same)]], same[index % len(same)]
    for prefix, targets in FALLBACKS:
        if base.startswith(prefix):
            for target in targets:
                keys = sorted(k for k in table if k.startswith(target))
                if keys:
                    key = keys[index % len(keys)]
                    return table[key], key
    return table["Idle_0"], "Idle_0"


# ----------------------------------------------------------------------------
# Rendering


def render_frame(job):
    character, name = job
    layout = Layout(character)
    table = POSES[character]()
    p, _ = resolve_pose(table, name)
    rig, shapes = BUILDERS[character](p, layout)
    W, H = layout.w * SS, layout.h * SS
    # Nothing of a fighter standing or lying shows below its floor (a planted
    # sword goes into the ground).
    if p.get("ground", "feet") != "air":
        floor = layout.lying_floor if p.get("floor") == "lie" else layout.floor
        H = min(H, int(math.ceil((floor + OUTLINE) * SS)))
    n = W * layout.h * SS
    R = [0.0] * n
    G = [0.0] * n
    B = [0.0] * n
    A = [0.0] * n
    inv = 1.0 / SS
    for bbox, fn in shapes:
        x0 = int(math.floor(bbox[0] * SS))
        y0 = int(math.floor(bbox[1] * SS))
        x1 = int(math.ceil(bbox[2] * SS))
        y1 = int(math.ceil(bbox[3] * SS))
        x0, y0, x1, y1 = max(0, x0), max(0, y0), min(W, x1), min(H, y1)
        for sy in range(y0, y1):
            py = (sy + 0.5) * inv
            row = sy * W
            for sx in range(x0, x1):
                c = fn((sx + 0.5) * inv, py)
                if c is None:
                    continue
                a = c[3]
                if a <= 0:
                    continue
                i = row + sx
                k = 1 - a
                R[i] = c[0] * a + R[i] * k
                G[i] = c[1] * a + G[i] * k
                B[i] = c[2] * a + B[i] * k
                A[i] = a + A[i] * k
    # Average the samples (colours are premultiplied) down to pixels.
    out = []
    area = SS * SS
    for y in range(layout.h):
        for x in range(layout.w):
            r = g = b = a = 0.0
            for sy in range(y * SS, y * SS + SS):
                i = sy * W + x * SS
                for j in range(i, i + SS):
                    r += R[j]
                    g += G[j]
                    b += B[j]
                    a += A[j]
            a /= area
            if a <= 0.002:
                out.append((0, 0, 0, 0))
            else:
                s = 1.0 / (a * area)
                out.append((int(clamp(r * s, 0, 255) + 0.5), int(clamp(g * s, 0, 255) + 0.5),
                            int(clamp(b * s, 0, 255) + 0.5), int(a * 255 + 0.5)))
    # A solid pixel on the frame's border means a part is cut off.
    w, h = layout.w, layout.h
    edges = {"top": [out[x] for x in range(w)],
             "bottom": [out[(h - 1) * w + x] for x in range(w)],
             "back": [out[y * w] for y in range(h)],
             "front": [out[y * w + w - 1] for y in range(h)]}
    clipped = [k for k, row in edges.items() if any(c[3] > 80 for c in row)]
    return name, out, clipped


def write_sheet(character, names, frames, layout):
    cols = min(COLUMNS, len(names))
    rows = (len(names) + cols - 1) // cols
    w, h = cols * layout.w, rows * layout.h
    pixels = [(0, 0, 0, 0)] * (w * h)
    entries = {}
    for k, name in enumerate(names):
        ox, oy = (k % cols) * layout.w, (k // cols) * layout.h
        src = frames[name]
        for y in range(layout.h):
            base = (oy + y) * w + ox
            pixels[base:base + layout.w] = src[y * layout.w:(y + 1) * layout.w]
        entries[name] = {"x": ox, "y": oy, "w": layout.w, "h": layout.h}
    save_png(os.path.join(HERE, character + ".png"), w, h, pixels)
    with open(os.path.join(HERE, character + ".json"), "w", encoding="utf-8") as f:
        f.write('{\n  "image": "%s.png",\n  "frames": {\n' % character)
        lines = ['    "%s": %s' % (n, json.dumps(entries[n])) for n in names]
        f.write(",\n".join(lines))
        f.write("\n  }\n}\n")
    return w, h


# ----------------------------------------------------------------------------
# The alternate palettes

# Per character: (hue from, hue to, hue shift), degrees. Only these hues move, so
# skin, the white cloth, the steel and the outlines stay as they are; the colours
# that mark the character (the Shadow's violet and its cyan lights, the Sword
# Master's blue cloth and red band) change to ones that cannot be mistaken.
ALTERNATE_HUES = {
    "SwordMaster": [(185, 265, -85), (330, 375, -135)],
    "Shadow": [(235, 325, 75), (160, 205, -150)],
}
# The HUD portraits of the characters (frames of HUD.json), recoloured alike.
PORTRAITS = {"SwordMaster": "Avatar_SwordMaster", "Shadow": "Avatar_Shadow"}


def alternate_colour(character, c):
    r, g, b, a = c
    if a == 0:
        return c
    h, s, v = colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)
    if s < 0.12:
        return c
    deg = h * 360
    for lo, hi, shift in ALTERNATE_HUES[character]:
        for d in (deg, deg + 360):
            if lo <= d < hi:
                r2, g2, b2 = colorsys.hsv_to_rgb(((d + shift) % 360) / 360.0, s, v)
                return (int(r2 * 255 + 0.5), int(g2 * 255 + 0.5), int(b2 * 255 + 0.5), a)
    return c


def read_png(path):
    """The pixels of an 8-bit RGBA PNG as the writer here saves them (filter 0 rows)."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    w, h, depth, kind = struct.unpack(">IIBB", data[16:26])
    if depth != 8 or kind != 6:
        sys.exit("%s: not an 8-bit RGBA picture" % path)
    i, idat = 8, b""
    while i < len(data):
        length = struct.unpack(">I", data[i:i + 4])[0]
        if data[i + 4:i + 8] == b"IDAT":
            idat += data[i + 8:i + 8 + length]
        i += 12 + length
    raw = zlib.decompress(idat)
    stride = w * 4 + 1
    px = []
    for y in range(h):
        if raw[y * stride] != 0:
            sys.exit("%s: row %d is filtered; rewrite it with the sheet scripts" % (path, y))
        row = raw[y * stride + 1:(y + 1) * stride]
        px.extend(tuple(row[x * 4:x * 4 + 4]) for x in range(w))
    return w, h, px


def write_alternate_sheet(character):
    """<Name>Alt.png/.json: the character's sheet in its alternate palette."""
    w, h, px = read_png(os.path.join(HERE, character + ".png"))
    cache = {}
    out = []
    for c in px:
        if c not in cache:
            cache[c] = alternate_colour(character, c)
        out.append(cache[c])
    save_png(os.path.join(HERE, character + "Alt.png"), w, h, out)
    with open(os.path.join(HERE, character + ".json"), encoding="utf-8") as f:
        doc = f.read()
    doc = doc.replace('"image": "%s.png"' % character, '"image": "%sAlt.png"' % character, 1)
    with open(os.path.join(HERE, character + "Alt.json"), "w", encoding="utf-8") as f:
        f.write(doc)


def write_alternate_portraits():
    """HUDAlt.png/.json: each character's HUD portrait in its alternate palette."""
    w, h, px = read_png(os.path.join(HERE, "HUD.png"))
    frames = read_json(os.path.join(HERE, "HUD.json"))["frames"]
    places = []
    x = 0
    for character, frame in PORTRAITS.items():
        r = frames[frame]
        places.append((character, frame, r, x))
        x += r["w"] + 1
    sheet_w, sheet_h = x - 1, max(r["h"] for _, _, r, _ in places)
    out = [(0, 0, 0, 0)] * (sheet_w * sheet_h)
    entries = {}
    for character, frame, r, ox in places:
        for y in range(r["h"]):
            for dx in range(r["w"]):
                c = px[(r["y"] + y) * w + r["x"] + dx]
                out[y * sheet_w + ox + dx] = alternate_colour(character, c)
        entries[frame] = {"x": ox, "y": 0, "w": r["w"], "h": r["h"]}
    save_png(os.path.join(HERE, "HUDAlt.png"), sheet_w, sheet_h, out)
    with open(os.path.join(HERE, "HUDAlt.json"), "w", encoding="utf-8") as f:
        f.write('{\n  "image": "HUDAlt.png",\n  "frames": {\n')
        f.write(",\n".join('    "%s": %s' % (n, json.dumps(e)) for n, e in entries.items()))
        f.write("\n  }\n}\n")


def write_preview(path, character_frames, zoom=1):
    """Every frame on a grey card with the floor lines, for a look."""
    layouts = {c: Layout(c) for c in character_frames}
    cols = min(COLUMNS, max(len(f) for f in character_frames.values()))
    lw, lh = FRAME_W, max(layouts[c].h for c in layouts)
    blocks = []
    for c, frames in character_frames.items():
        names = list(frames)
        rows = (len(names) + cols - 1) // cols
        blocks.append((c, names, rows))
    total_rows = sum(r for _, _, r in blocks)
    w, h = cols * lw, total_rows * lh
    px = [(96, 100, 112, 255)] * (w * h)
    row0 = 0
    for c, names, rows in blocks:
        lay = layouts[c]
        for k, name in enumerate(names):
            ox, oy = (k % cols) * lw, (row0 + k // cols) * lh
            src = character_frames[c][name]
            for y in range(lay.h):
                for x in range(lay.w):
                    bg = (110, 116, 130) if (x // 8 + y // 8) % 2 else (100, 106, 120)
                    if abs(y - lay.floor) < 0.5:
                        bg = (60, 200, 90)
                    if abs(y - lay.lying_floor) < 0.5 and x % 4 < 2:
                        bg = (200, 200, 60)
                    if x == 0 or y == 0:
                        bg = (40, 40, 50)
                    s = src[y * lay.w + x]
                    a = s[3] / 255.0
                    px[(oy + y) * w + ox + x] = (int(s[0] * a + bg[0] * (1 - a)),
                                                 int(s[1] * a + bg[1] * (1 - a)),
                                                 int(s[2] * a + bg[2] * (1 - a)), 255)
        row0 += rows
    if zoom > 1:
        big = []
        for y in range(h * zoom):
            row = px[(y // zoom) * w:(y // zoom + 1) * w]
            for c in row:
                big.extend([c] * zoom)
        px, w, h = big, w * zoom, h * zoom
    save_png(path, w, h, px)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", help="also write every frame on one card, for a look")
    parser.add_argument("--only", help="draw only the frames matching this pattern (no sheets)")
    parser.add_argument("--character", choices=CHARACTERS, action="append")
    parser.add_argument("--zoom", type=int, default=1, help="preview magnification")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--alternate-only", action="store_true",
                        help="only rewrite the alternate palettes from the sheets drawn")
    args = parser.parse_args()
    characters = args.character or CHARACTERS
    if args.alternate_only:
        for character in characters:
            write_alternate_sheet(character)
        write_alternate_portraits()
        return
    results = {}
    with Pool(max(1, args.jobs)) as pool:
        for character in characters:
            names = frame_names(character)
            if not names:
                sys.exit("no %s/ frame names in the animation file" % character)
            table = POSES[character]()
            for name in names:
                _, borrowed = resolve_pose(table, name)
                if borrowed:
                    print("%s/%s: no own pose, drawn as %s" % (character, name, borrowed))
            todo = [n for n in names if not args.only or re.match(args.only, n)]
            frames = {}
            for name, pixels, clipped in pool.map(render_frame, [(character, n) for n in todo]):
                frames[name] = pixels
                if clipped:
                    print("%s/%s: cut off at the %s edge" % (character, name, ", ".join(clipped)))
            results[character] = frames
            if not args.only:
                w, h = write_sheet(character, names, frames, Layout(character))
                write_alternate_sheet(character)
                print("%s: %d frames, sheet %d x %d" % (character, len(names), w, h))
    if not args.only:
        write_alternate_portraits()
    if args.preview:
        write_preview(args.preview, results, args.zoom)


if __name__ == "__main__":
    main()
