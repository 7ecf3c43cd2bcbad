#!/usr/bin/env python3
"""Synthesises every sound of the game into this folder: the fight effects, the
spoken "Ready" / "Fight" / round calls, the menu click and one music track per
stage plus one for the menus.

Effects are mono 16-bit WAV at 22050 Hz. The music tracks are over 60 s each and
are rendered round a circle (whatever rings past the end is added to the start),
so a track loops without a click; they are encoded to Ogg Vorbis with oggenc when
it is installed, else written as WAV. The calls are spoken by espeak-ng when it is
installed, else synthesised as a formant buzz. Both tools come from
`scripts/deps.sh assets`. Every sound is normalised to a fixed peak below full
scale, so the mixer has room to add them up.

Run it from anywhere: python3 assets/audio/generate_sounds.py"""
import array
import math
import os
import random
import shutil
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050
EFFECT_PEAK = 0.70
CALL_PEAK = 0.75
MUSIC_PEAK = 0.55
TAU = 2 * math.pi


# --- output

def normalise(samples, peak):
    top = max((abs(s) for s in samples), default=0.0)
    if top == 0:
        return samples
    k = peak / top
    return [s * k for s in samples]


def pcm16(samples):
    data = array.array("h", (int(round(max(-1.0, min(1.0, s)) * 32767)) for s in samples))
    if data.itemsize != 2:
        raise RuntimeError("no 16-bit array type")
    return data.tobytes() if os.sys.byteorder == "little" else swap(data)


def swap(data):
    data.byteswap()
    return data.tobytes()


def write_wav(path, samples, rate=RATE):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(pcm16(samples))


def remove(path):
    if os.path.exists(path):
        os.remove(path)


def write_effect(name, samples, peak=EFFECT_PEAK):
    samples = fade_edges(normalise(samples, peak))
    write_wav(os.path.join(HERE, name + ".wav"), samples)
    remove(os.path.join(HERE, name + ".ogg"))


def write_music(name, samples):
    samples = normalise(samples, MUSIC_PEAK)
    wav = os.path.join(HERE, name + ".wav")
    ogg = os.path.join(HERE, name + ".ogg")
    if shutil.which("oggenc"):
        with tempfile.TemporaryDirectory() as tmp:
            raw = os.path.join(tmp, name + ".wav")
            write_wav(raw, samples)
            subprocess.run(["oggenc", "-Q", "-q", "2", "-o", ogg, raw], check=True)
        remove(wav)
    else:
        write_wav(wav, samples)
        remove(ogg)


def fade_edges(samples, ms=3):
    # A few milliseconds of fade at both ends: no sound starts or stops on a step.
    n = min(len(samples) // 2, int(RATE * ms / 1000))
    for i in range(n):
        g = i / n
        samples[i] *= g
        samples[-1 - i] *= g
    return samples


# --- building blocks

def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix(*parts):
    out = [0.0] * max(len(p) for p in parts)
    for part in parts:
        for i, s in enumerate(part):
            out[i] += s
    return out


def delayed(samples, seconds):
    return [0.0] * int(RATE * seconds) + samples


def scaled(samples, k):
    return [s * k for s in samples]


def noise(seconds, seed):
    rnd = random.Random(seed)
    return [rnd.uniform(-1, 1) for _ in range(int(RATE * seconds))]


def lowpass(samples, start, end=None):
    """One-pole low-pass whose cutoff (0..1 of the rate) slides from start to end."""
    end = start if end is None else end
    out, y, n = [], 0.0, max(1, len(samples))
    for i, x in enumerate(samples):
        c = start + (end - start) * i / n
        y += c * (x - y)
        out.append(y)
    return out


def highpass(samples, cutoff):
    low = lowpass(samples, cutoff)
    return [x - l for x, l in zip(samples, low)]


def envelope(samples, attack, decay_rate):
    out = []
    a = max(1, int(RATE * attack))
    for i, s in enumerate(samples):
        t = i / RATE
        g = i / a if i < a else math.exp(-(t - attack) * decay_rate)
        out.append(s * g)
    return out


def swell(samples):
    n = len(samples)
    return [s * math.sin(math.pi * i / n) ** 2 for i, s in enumerate(samples)]


def tone(seconds, f0, f1=None, shape="sine", decay=0.0, phase=0.0):
    f1 = f0 if f1 is None else f1
    out, n = [], int(RATE * seconds)
    for i in range(n):
        f = f0 * (f1 / f0) ** (i / max(1, n))
        phase += TAU * f / RATE
        if shape == "sine":
            v = math.sin(phase)
        elif shape == "square":
            v = 1.0 if math.sin(phase) >= 0 else -1.0
        elif shape == "saw":
            v = (phase / math.pi) % 2 - 1
        else:  # triangle
            v = 2 * abs((phase / math.pi) % 2 - 1) - 1
        out.append(v * (math.exp(-i / RATE * decay) if decay else 1))
    return out


def drive(samples, amount):
    return [math.tanh(s * amount) for s in samples]


def echo(samples, delay, feedback, taps=4):
    out = list(samples) + [0.0] * int(RATE * delay * taps)
    d = int(RATE * delay)
    for k in range(1, taps + 1):
        g = feedback ** k
        for i, s in enumerate(samples):
            out[i + d * k] += s * g
    return out


# --- fight effects

def whoosh(seconds, seed, low, high, bright=1.0):
    body = noise(seconds, seed)
    n = len(body)
    out, y1, y2 = [], 0.0, 0.0
    for i, x in enumerate(body):
        p = i / n
        c = low + (high - low) * math.sin(math.pi * p)
        y1 += c * (x - y1)
        y2 += c * (y1 - y2)
        out.append((y2 + 0.3 * bright * (y1 - y2)) * math.sin(math.pi * p) ** 1.5)
    return out


def thump(seconds, f0, f1, decay):
    return tone(seconds, f0, f1, decay=decay)


def crack(seconds, seed, decay, cutoff=0.6):
    return envelope(lowpass(noise(seconds, seed), cutoff), 0.001, decay)


def swing_light():
    return whoosh(0.22, 1, 0.03, 0.35)


def swing_heavy():
    return mix(whoosh(0.42, 2, 0.015, 0.22), scaled(tone(0.42, 140, 60, decay=6), 0.25))


def swing_high():
    return whoosh(0.16, 32, 0.1, 0.6, bright=2)


def hit_snap():
    return mix(scaled(crack(0.07, 33, 90, 0.95), 1.0), scaled(tone(0.06, 1200, 700, decay=60), 0.3))


def hit_light():
    return mix(scaled(thump(0.16, 220, 90, 30), 0.8), scaled(crack(0.12, 3, 55), 0.7))


def hit_heavy():
    body = mix(scaled(thump(0.45, 120, 40, 9), 1.0), scaled(crack(0.3, 4, 20, 0.35), 0.8),
               scaled(delayed(crack(0.2, 5, 35, 0.8), 0.01), 0.4))
    return drive(body, 1.8)


def guard_block():
    partials = [(620, 1.0), (1470, 0.6), (2330, 0.4), (3110, 0.25)]
    ring = mix(*[scaled(tone(0.35, f, f * 0.98, decay=14 + 4 * k), a)
                 for k, (f, a) in enumerate(partials)])
    return mix(ring, scaled(crack(0.05, 6, 80, 0.9), 0.8), scaled(thump(0.1, 180, 120, 40), 0.5))


def dash():
    return mix(whoosh(0.3, 7, 0.05, 0.5, bright=2), scaled(tone(0.3, 300, 900, decay=8), 0.12))


def jump():
    return mix(whoosh(0.2, 8, 0.04, 0.3), scaled(tone(0.18, 180, 420, decay=14), 0.35))


def land():
    return mix(scaled(thump(0.2, 90, 45, 22), 1.0), scaled(crack(0.08, 9, 60, 0.15), 0.6))


def ground_impact():
    return mix(scaled(thump(0.5, 70, 30, 8), 1.0), scaled(crack(0.4, 10, 12, 0.12), 0.9))


def wall_impact():
    return drive(mix(scaled(thump(0.4, 95, 40, 10), 1.0), scaled(crack(0.35, 11, 14, 0.3), 0.9)), 1.5)


def explosion(seconds=1.1, seed=12):
    rumble = envelope(lowpass(noise(seconds, seed), 0.08, 0.01), 0.005, 4)
    burst = crack(0.4, seed + 1, 10, 0.5)
    return drive(mix(scaled(rumble, 2.5), burst, scaled(thump(seconds, 60, 25, 4), 0.8)), 1.4)


def crackle(seconds, seed, density):
    # Fire: a bed of rushing noise with little pops.
    rnd = random.Random(seed)
    bed = lowpass(noise(seconds, seed), 0.12)
    out = [s * 0.6 for s in bed]
    for _ in range(int(seconds * density)):
        at = rnd.randrange(len(out))
        pop = crack(0.02, rnd.randrange(1 << 20), 200, 0.9)
        for i, s in enumerate(pop):
            if at + i < len(out):
                out[at + i] += s * rnd.uniform(0.3, 0.8)
    return out


def flame_charge():
    return swell(mix(crackle(0.6, 13, 30), scaled(tone(0.6, 80, 160, "saw"), 0.15)))


def flame_release():
    roar = envelope(mix(crackle(1.2, 14, 80), scaled(whoosh(1.2, 15, 0.02, 0.25), 1.5)), 0.05, 2)
    return drive(roar, 1.3)


def rising_charge(seconds, f0, f1, seed):
    sweep = mix(scaled(tone(seconds, f0, f1, "saw"), 0.3), scaled(tone(seconds, f0 * 1.5, f1 * 1.5), 0.3),
                scaled(whoosh(seconds, seed, 0.01, 0.2), 0.5))
    n = len(sweep)
    return [s * (i / n) ** 1.5 for i, s in enumerate(lowpass(sweep, 0.05, 0.6))]


def circle_release():
    return mix(scaled(tone(0.5, 900, 120, "saw", decay=6), 0.4), explosion(0.8, 16))


def sword_release():
    clang = mix(*[scaled(tone(0.8, f, f, decay=5), a) for f, a in ((330, 1), (495, 0.6), (880, 0.4))])
    return mix(clang, explosion(0.9, 17))


def golden_charge():
    chord = [523.25, 659.25, 783.99, 1046.5]
    shimmer = mix(*[scaled(tone(0.7, f, f * 1.01), 0.25) for f in chord])
    return [s * (i / len(shimmer)) for i, s in enumerate(shimmer)]


def golden_release():
    chord = [261.63, 392.0, 523.25, 659.25, 783.99]
    body = mix(*[scaled(tone(1.0, f, f, "triangle", decay=2.5), 0.3) for f in chord])
    return mix(body, scaled(whoosh(1.0, 18, 0.02, 0.3), 0.8))


def time_stop_charge():
    # The clock winds down: a falling tone and ticks that slow.
    fall = scaled(tone(0.9, 880, 110, "triangle", decay=1.5), 0.5)
    ticks, at, gap = [0.0] * len(fall), 0.0, 0.06
    while at < 0.85:
        i = int(at * RATE)
        for k, s in enumerate(crack(0.015, int(at * 1000), 300, 0.9)):
            if i + k < len(ticks):
                ticks[i + k] += s
        at += gap
        gap *= 1.35
    return mix(fall, ticks)


def time_stop_release():
    slash = whoosh(0.35, 19, 0.1, 0.7, bright=3)
    ring = scaled(tone(0.6, 1500, 1400, decay=8), 0.4)
    return mix(slash, ring, scaled(delayed(hit_heavy(), 0.12), 0.6))


def star_throw():
    spin = [s * (0.6 + 0.4 * math.sin(TAU * 18 * i / RATE)) for i, s in enumerate(whoosh(0.35, 20, 0.08, 0.5, 2))]
    return spin


def star_hit():
    return mix(scaled(tone(0.2, 2400, 2000, decay=25), 0.5), hit_light())


def star_ground():
    return mix(scaled(tone(0.25, 1800, 1700, decay=20), 0.6), scaled(crack(0.08, 21, 70, 0.3), 0.7))


def shot():
    return drive(mix(crack(0.25, 22, 25, 0.9), scaled(thump(0.2, 160, 50, 20), 1.0)), 2.0)


def shot_echo():
    return scaled(echo(lowpass(crack(0.1, 23, 40, 0.5), 0.2), 0.11, 0.5), 0.6)


def shot_hit():
    return mix(hit_light(), scaled(tone(0.15, 900, 300, "square", decay=30), 0.15))


def grab():
    return mix(scaled(thump(0.25, 150, 80, 16), 0.9), scaled(crack(0.2, 24, 25, 0.2), 0.8))


def shout():
    # A short grunt: a buzzing voice through two vowel-like bands.
    buzz = tone(0.3, 170, 140, "saw")
    band = mix(lowpass(highpass(buzz, 0.02), 0.1), scaled(lowpass(highpass(buzz, 0.06), 0.2), 0.5))
    return envelope(band, 0.02, 8)


def knock_out():
    boom = explosion(1.3, 25)
    bell = mix(*[scaled(tone(1.6, f, f, decay=2.2), a) for f, a in ((196, 1), (293.7, 0.6), (392, 0.4))])
    return mix(boom, scaled(delayed(bell, 0.05), 0.7))


def win():
    notes = [(523.25, 0.0), (659.25, 0.12), (783.99, 0.24), (1046.5, 0.36)]
    parts = [delayed(scaled(tone(0.6, f, f, "triangle", decay=5), 0.5), at) for f, at in notes]
    return mix(*parts)


def click():
    return mix(scaled(tone(0.05, 1800, 1500, decay=120), 0.8), scaled(crack(0.01, 26, 400, 0.9), 0.3))


EFFECTS = {
    "swing_light": swing_light, "swing_heavy": swing_heavy, "swing_high": swing_high,
    "hit_light": hit_light, "hit_snap": hit_snap, "hit_heavy": hit_heavy, "guard_block": guard_block,
    "dash": dash, "jump": jump, "land": land,
    "ground_impact": ground_impact, "wall_impact": wall_impact, "explosion": explosion,
    "flame_charge": flame_charge, "flame_release": flame_release,
    "circle_charge": lambda: rising_charge(0.7, 110, 440, 27), "circle_release": circle_release,
    "sword_charge": lambda: rising_charge(1.0, 70, 560, 28), "sword_release": sword_release,
    "golden_charge": golden_charge, "golden_release": golden_release,
    "time_stop_charge": time_stop_charge, "time_stop_release": time_stop_release,
    "star_throw": star_throw, "star_hit": star_hit, "star_ground": star_ground,
    "shot": shot, "shot_echo": shot_echo, "shot_hit": shot_hit,
    "grab": grab, "shout": shout, "knock_out": knock_out, "win": win, "click": click,
}


# --- spoken calls

# The ready banner names the round ("ROUND1"), so its call does too.
CALLS = {"call_round_1": "Round one. Ready?", "call_round_2": "Round two. Ready?",
         "call_round_3": "Final round. Ready?", "call_fight": "Fight!"}


def spoken(text):
    if not shutil.which("espeak-ng"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "call.wav")
        subprocess.run(["espeak-ng", "-v", "en-us+m3", "-s", "120", "-p", "30", "-a", "180",
                        "-w", path, text], check=True)
        with wave.open(path, "rb") as src:
            rate, width = src.getframerate(), src.getsampwidth()
            frames = src.readframes(src.getnframes())
    data = array.array("h")
    data.frombytes(frames if width == 2 else b"")
    if os.sys.byteorder != "little":
        data.byteswap()
    samples = [s / 32768 for s in data]
    return resample(samples, rate, RATE)


def resample(samples, rate, target):
    if rate == target or not samples:
        return samples
    step, out, pos = rate / target, [], 0.0
    while pos < len(samples) - 1:
        i = int(pos)
        f = pos - i
        out.append(samples[i] * (1 - f) + samples[i + 1] * f)
        pos += step
    return out


def announcer(voice):
    # A big arena voice: a little drive, a low body doubled under it, and a hall echo.
    body = drive(scaled(voice, 1.6), 1.5)
    low = lowpass(body, 0.15)
    return echo(mix(body, scaled(low, 0.6)), 0.09, 0.35, taps=5)


def synthesised_call(text):
    # Without a speech engine: one buzzing vowel per syllable, rising to the last.
    syllables = max(1, sum(1 for w in text.split() for _ in range(max(1, len(w) // 4))))
    out = []
    for k in range(syllables):
        f = 140 + 25 * k
        buzz = tone(0.22, f, f * 0.9, "saw")
        vowel = mix(lowpass(highpass(buzz, 0.03), 0.12), scaled(lowpass(highpass(buzz, 0.08), 0.25), 0.4))
        out += envelope(vowel, 0.02, 6) + silence(0.05)
    return out


# --- music

NOTE = {n: i for i, n in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"])}


def freq(name, octave):
    return 440.0 * 2 ** ((NOTE[name] - 9) / 12 + (octave - 4))


def chord_freqs(root, minor, octave):
    base = NOTE[root]
    steps = [0, 3 if minor else 4, 7]
    return [440.0 * 2 ** ((base + s - 9) / 12 + (octave - 4)) for s in steps]


class Track:
    """A buffer of `seconds` that notes are added into round a circle."""

    def __init__(self, seconds):
        self.n = int(RATE * seconds)
        self.buf = array.array("d", bytes(8 * self.n))

    def add(self, at, samples, gain):
        i = int(at * RATE)
        n, buf = self.n, self.buf
        for k, s in enumerate(samples):
            buf[(i + k) % n] += s * gain


def voice(kind, f, seconds):
    n = int(RATE * seconds)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        phase += TAU * f / RATE
        if kind == "bass":
            v = math.sin(phase) + 0.35 * math.sin(2 * phase) + 0.15 * ((phase / math.pi) % 2 - 1)
            g = min(1, t / 0.005) * math.exp(-t * 3)
        elif kind == "pad":
            v = math.sin(phase) + 0.3 * math.sin(phase * 1.003 + 1) + 0.2 * math.sin(2.001 * phase)
            g = min(1, t / 0.25) * min(1, (seconds - t) / 0.3)
        elif kind == "pluck":
            v = (phase / math.pi) % 2 - 1
            g = min(1, t / 0.003) * math.exp(-t * 9)
        elif kind == "bell":
            v = math.sin(phase) + 0.4 * math.sin(3.01 * phase) * math.exp(-t * 6)
            g = min(1, t / 0.002) * math.exp(-t * 3.5)
        else:  # lead
            v = 1.0 if math.sin(phase) >= 0 else -1.0
            v = 0.6 * v + 0.4 * math.sin(phase)
            g = min(1, t / 0.01) * min(1, (seconds - t) / 0.05) * (0.8 + 0.2 * math.sin(TAU * 5 * t))
        out.append(v * max(0.0, g))
    if kind in ("pluck", "lead"):
        out = lowpass(out, 0.25 if kind == "pluck" else 0.35)
    return out


def kick():
    return mix(tone(0.3, 130, 42, decay=12), scaled(crack(0.02, 31, 150, 0.5), 0.5))


def snare(seed):
    return mix(scaled(envelope(highpass(noise(0.22, seed), 0.1), 0.001, 22), 0.8),
               scaled(tone(0.12, 210, 180, decay=30), 0.5))


def hat(seed, open_=False):
    return envelope(highpass(noise(0.15 if open_ else 0.05, seed), 0.5), 0.001, 18 if open_ else 90)


STYLES = {
    # name: bpm, bars (each over 60 s), chords (one per bar, repeating), lead scale,
    # instruments and drum pattern density.
    "music_menu": dict(bpm=96, bars=26, chords=[("A", True), ("F", False), ("C", False), ("G", False)],
                       scale=("A", [0, 3, 5, 7, 10]), lead="bell", drums="soft", seed=41),
    "music_destroyed_city": dict(bpm=132, bars=34, chords=[("D", True), ("D", True), ("A#", False), ("C", False)],
                                 scale=("D", [0, 3, 5, 7, 10]), lead="lead", drums="rock", seed=42),
    "music_storehouse": dict(bpm=118, bars=30, chords=[("E", True), ("C", False), ("D", False), ("B", True)],
                             scale=("E", [0, 2, 3, 7, 10]), lead="pluck", drums="funk", seed=43),
    "music_city_on_fire": dict(bpm=148, bars=38, chords=[("C", True), ("G#", False), ("A#", False), ("G", False)],
                               scale=("C", [0, 3, 5, 6, 7, 10]), lead="lead", drums="rock", seed=44),
    "music_training_room": dict(bpm=108, bars=28, chords=[("G", False), ("E", True), ("C", False), ("D", False)],
                                scale=("G", [0, 2, 4, 7, 9]), lead="pluck", drums="soft", seed=45),
}


def compose(style):
    beat = 60.0 / style["bpm"]
    bar = 4 * beat
    track = Track(style["bars"] * bar)
    rnd = random.Random(style["seed"])
    drums = style["drums"]
    kick_s, snare_s = kick(), snare(style["seed"])
    hats = [hat(style["seed"] + k) for k in range(4)]
    root, degrees = style["scale"]
    motif = [rnd.choice(degrees) for _ in range(8)]
    for b in range(style["bars"]):
        t0 = b * bar
        root_name, minor = style["chords"][b % len(style["chords"])]
        section = (b // 8) % 4  # quiet, full, full with lead variation, breakdown
        for f in chord_freqs(root_name, minor, 3):
            track.add(t0, voice("pad", f, bar), 0.09)
        bass_f = chord_freqs(root_name, minor, 2)[0]
        pattern = [0, 1.5, 2, 3] if drums != "soft" else [0, 2]
        for at in pattern:
            track.add(t0 + at * beat, voice("bass", bass_f, beat * 0.9), 0.28)
        if section != 0 or drums != "soft":
            for q in range(4):
                if drums == "rock" or q % 2 == 0:
                    track.add(t0 + q * beat, kick_s, 0.5)
                if q % 2 == 1:
                    track.add(t0 + q * beat, snare_s, 0.32)
        if drums != "soft" or section in (1, 2):
            for e in range(8):
                track.add(t0 + e * beat / 2, hats[e % 4], 0.12 if e % 2 else 0.07)
        if section in (1, 2):
            if section == 2 and b % 2 == 1:
                motif[rnd.randrange(len(motif))] = rnd.choice(degrees)
            for e, deg in enumerate(motif):
                if (e + b) % 3 == 2:
                    continue
                f = freq(root, 5) * 2 ** (deg / 12)
                track.add(t0 + e * beat / 2, voice(style["lead"], f, beat * 0.45), 0.13)
        if section == 3:
            for e in range(4):
                f = chord_freqs(root_name, minor, 5)[e % 3]
                track.add(t0 + e * beat, voice("bell", f, beat * 1.5), 0.08)
    return list(track.buf)


def main():
    for name, make in EFFECTS.items():
        write_effect(name, make())
    for name, text in CALLS.items():
        voice_ = spoken(text)
        write_effect(name, announcer(voice_ if voice_ else synthesised_call(text)), CALL_PEAK)
    for name, style in STYLES.items():
        write_music(name, compose(style))


if __name__ == "__main__":
    main()
