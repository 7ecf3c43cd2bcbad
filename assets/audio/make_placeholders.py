#!/usr/bin/env python3
"""Synthesises the placeholder sounds in this folder: a hit, a whoosh, a menu
click and a two-second music loop. Run it from anywhere; it rewrites the .wav files beside
it. Mono 16-bit PCM keeps each file a few tens of kilobytes."""
import math
import os
import random
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, rate, samples):
    with wave.open(os.path.join(HERE, name), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        clipped = (max(-1.0, min(1.0, s)) for s in samples)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32000)) for s in clipped))


def hit(rate=22050, length=0.18):
    noise = random.Random(7)
    out, phase = [], 0.0
    for i in range(int(rate * length)):
        t = i / rate
        phase += 2 * math.pi * (60 + 140 * math.exp(-t * 40)) / rate
        thump = math.sin(phase) * math.exp(-t * 18)
        crack = noise.uniform(-1, 1) * math.exp(-t * 60)
        out.append(0.7 * thump + 0.5 * crack)
    return out


def whoosh(rate=22050, length=0.4):
    noise = random.Random(11)
    out, low = [], 0.0
    n = int(rate * length)
    for i in range(n):
        x = i / n
        cutoff = 0.02 + 0.25 * math.sin(math.pi * x)  # the filter opens and closes
        low += cutoff * (noise.uniform(-1, 1) - low)
        out.append(1.6 * low * math.sin(math.pi * x) ** 2)
    return out


def click(rate=22050, length=0.05):
    out = []
    for i in range(int(rate * length)):
        t = i / rate
        out.append(0.6 * math.sin(2 * math.pi * 1800 * t) * math.exp(-t * 120))
    return out


def music_loop(rate=11025, bpm=120, beats=4):
    beat = 60 / bpm
    bass = [110.0, 110.0, 146.83, 130.81]  # A2 A2 D3 C3
    lead = [440.0, 523.25, 659.25, 587.33, 523.25, 440.0, 392.0, 440.0]
    n = int(rate * beat * beats)
    out = []
    for i in range(n):
        t = i / rate
        b = int(t / beat) % beats
        tb = t - b * beat
        # Every note fades to silence before the next, so the loop joins without a click.
        env_b = math.sin(math.pi * tb / beat) ** 2
        bass_wave = math.sin(2 * math.pi * bass[b] * t)
        half = beat / 2
        k = int(t / half) % len(lead)
        th = t - int(t / half) * half
        env_l = math.sin(math.pi * th / half) ** 2
        lead_wave = 1.0 if math.sin(2 * math.pi * lead[k] * t) >= 0 else -1.0
        out.append(0.45 * env_b * bass_wave + 0.15 * env_l * lead_wave)
    return out


if __name__ == "__main__":
    write("hit.wav", 22050, hit())
    write("whoosh.wav", 22050, whoosh())
    write("click.wav", 22050, click())
    write("music_loop.wav", 11025, music_loop())
