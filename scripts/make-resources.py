#!/usr/bin/env python3
"""Draws the small pictures and sounds shipped in resources/program/ (and the
desktop icon). Python standard library only; JPEG files are encoded with
gst-launch-1.0. The generated files are committed; run this again only to
change them."""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PROGRAM = os.path.join(ROOT, "resources", "program")


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)"""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def jpeg(path, width, height, pixel):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.png")
        png(src, width, height, pixel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + src, "!", "pngdec", "!", "videoconvert",
                        "!", "jpegenc", "quality=85", "!", "filesink", "location=" + path], check=True)


def lens(size, ring=(40, 44, 52), glass=(36, 108, 180), background=None):
    c = (size - 1) / 2.0

    def pixel(x, y):
        d = math.hypot(x - c, y - c) / (size / 2.0)
        if d > 0.96:
            return background or (0, 0, 0, 0)
        if d > 0.70:
            return ring + (255,)
        hl = max(0.0, 1.0 - math.hypot(x - c * 0.75, y - c * 0.75) / (size * 0.18))
        shade = 1.0 - 0.5 * d
        r, g, b = (int(min(255, v * shade + 200 * hl)) for v in glass)
        return (r, g, b, 255)

    return pixel


def video_placeholder(x, y):
    # A film frame with sprocket holes and a play triangle.
    w, h = 160, 120
    if y < 14 or y >= h - 14:
        if (x % 16) in range(5, 11) and (y % 120) in list(range(4, 10)) + list(range(h - 10, h - 4)):
            return (230, 230, 230, 255)
        return (30, 30, 34, 255)
    cx, cy = w / 2, h / 2
    if x >= cx - 14 and abs(y - cy) <= (x - (cx - 14)) * 0.6 and x <= cx + 16:
        return (240, 240, 240, 255)
    return (70, 80, 96, 255)


def button(color, shape):
    size = 48

    def pixel(x, y):
        c = size / 2 - 0.5
        if shape == "circle" and math.hypot(x - c, y - c) < 16:
            return color + (255,)
        if shape == "square" and abs(x - c) < 13 and abs(y - c) < 13:
            return color + (255,)
        if shape == "camera" and abs(x - c) < 18 and 14 < y < 38:
            if math.hypot(x - c, y - 26) < 7:
                return (20, 20, 20, 255)
            return color + (255,)
        return (0, 0, 0, 0)

    return pixel


def gradient(top, bottom, width, height):
    def pixel(x, y):
        t = y / (height - 1)
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)

    return pixel


def bmp(path, width, height, pixel):
    """32-bit BMP with an alpha channel (BITMAPV4HEADER, bottom-up rows)."""
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            rows.extend((b, g, r, a))
    header = struct.pack("<IiiHHIIiiII", 108, width, height, 1, 32, 3, len(rows), 2835, 2835, 0, 0)
    header += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header += b"BGRs" + bytes(36) + struct.pack("<III", 0, 0, 0)
    data = b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + rows
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def smooth(inside, colour, size, samples=4):
    """Pixels of a shape given by inside(x, y) in 0..size coordinates, edges
    softened by supersampling. colour(x, y) -> (r, g, b)."""
    def pixel(x, y):
        hits = 0
        for i in range(samples):
            for j in range(samples):
                if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                    hits += 1
        if not hits:
            return (0, 0, 0, 0)
        return colour(x, y) + (int(255 * hits / (samples * samples)),)
    return pixel


def layered(*layers):
    """Paints the later layers over the earlier ones."""
    def pixel(x, y):
        r, g, b, a = 0, 0, 0, 0
        for layer in layers:
            lr, lg, lb, la = layer(x, y)
            if la == 0:
                continue
            t = la / 255.0
            out = t + a / 255.0 * (1 - t)
            if out <= 0:
                continue
            r = int((lr * t + r * (a / 255.0) * (1 - t)) / out)
            g = int((lg * t + g * (a / 255.0) * (1 - t)) / out)
            b = int((lb * t + b * (a / 255.0) * (1 - t)) / out)
            a = int(out * 255)
        return (r, g, b, a)
    return pixel


def shade(base, size, light=1.25, dark=0.8):
    def colour(x, y):
        t = y / float(size)
        f = light + (dark - light) * t
        return tuple(max(0, min(255, int(v * f))) for v in base)
    return colour


def white(x, y):
    return (250, 250, 250)


def in_polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def rounded_box(x0, y0, x1, y1, radius):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
    return inside


def any_of(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def button_pictures(folder):
    """The pictures the default button definitions name: the subject bar's
    glyphs and the camera arrows (shape buttons, with "_up", "_down" and
    "_hot" variants)."""
    s = 40
    c = s / 2.0
    bmp(os.path.join(folder, "record.bmp"), s, s, smooth(disc(c, c, 15), shade((200, 30, 30), s), s))
    bmp(os.path.join(folder, "stop.bmp"), s, s, smooth(rounded_box(7, 7, 33, 33, 4), shade((70, 70, 78), s), s))
    bmp(os.path.join(folder, "play.bmp"), s, s,
        smooth(in_polygon([(10, 6), (34, 20), (10, 34)]), shade((30, 150, 60), s), s))
    body = rounded_box(3, 11, 37, 33, 4)
    bump = rounded_box(13, 6, 27, 14, 2)
    lens_hole = disc(20, 22, 7)
    bmp(os.path.join(folder, "camera.bmp"), s, s, layered(
        smooth(minus(any_of(body, bump), lens_hole), shade((60, 80, 110), s), s),
        smooth(disc(20, 22, 5), lambda x, y: (40, 110, 190), s)))
    paper = rounded_box(11, 3, 29, 16, 1)
    printer = rounded_box(3, 14, 37, 30, 3)
    sheet = rounded_box(11, 24, 29, 37, 1)
    bmp(os.path.join(folder, "print.bmp"), s, s, layered(
        smooth(paper, lambda x, y: (245, 245, 245), s),
        smooth(printer, shade((90, 96, 110), s), s),
        smooth(sheet, lambda x, y: (250, 250, 250), s),
        smooth(rounded_box(14, 28, 26, 29.5, 0.5), lambda x, y: (120, 120, 120), s),
        smooth(disc(32, 19, 1.6), lambda x, y: (80, 220, 80), s)))
    e = 16
    bmp(os.path.join(folder, "exit16.bmp"), e, e, layered(
        smooth(rounded_box(2, 1, 10, 15, 1), shade((120, 90, 60), e), e),
        smooth(in_polygon([(7, 5), (15, 8), (7, 11)]), lambda x, y: (200, 40, 40), e)))

    a = 64
    m = a / 2.0
    arrows = {
        "up": [(m, 12), (52, 38), (40, 38), (40, 52), (24, 52), (24, 38), (12, 38)],
    }
    arrows["down"] = [(x, a - y) for x, y in arrows["up"]]
    arrows["left"] = [(y, x) for x, y in arrows["up"]]
    arrows["right"] = [(a - y, x) for x, y in arrows["up"]]
    looks = {"": (40, 100, 170), "_up": (40, 100, 170), "_hot": (70, 140, 220), "_down": (20, 60, 120)}
    for name, points in arrows.items():
        for suffix, base in looks.items():
            png(os.path.join(folder, "arrow_%s%s.png" % (name, suffix)), a, a, layered(
                smooth(disc(m, m, 30), shade(base, a), a),
                smooth(in_polygon(points), white, a)))
    b = 96
    for suffix, base in looks.items():
        png(os.path.join(folder, "bigtestbutton%s.png" % suffix), b, b, layered(
            smooth(disc(b / 2.0, b / 2.0, 44), shade(base, b), b),
            smooth(disc(b / 2.0, b / 2.0 + 4, 22), shade((240, 240, 240), b, 1.0, 0.85), b),
            smooth(rounded_box(30, 22, 66, 36, 4), shade((240, 240, 240), b, 1.0, 0.85), b),
            smooth(disc(b / 2.0, b / 2.0 + 4, 13), lambda x, y: (30, 40, 60), b)))


def sound(path, seconds, sample):
    rate = 22050
    frames = bytearray()
    for i in range(int(rate * seconds)):
        v = max(-1.0, min(1.0, sample(i / rate)))
        frames.extend(struct.pack("<h", int(v * 28000)))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def applecity(path, width=1024, height=576):
    """The subject window's default background: a city skyline at dusk."""
    rng = random.Random(15)
    ground = int(height * 0.86)
    # Buildings as (left, right, top, window colour) from back to front.
    layers = []
    for depth, (shade, low, high) in enumerate(((62, 0.46, 0.68), (38, 0.30, 0.52), (16, 0.16, 0.36))):
        x = -rng.randint(0, 40)
        while x < width:
            w = rng.randint(36, 96)
            top = int(height * (1 - rng.uniform(low, high)))
            layers.append((depth, x, x + w, top, shade))
            x += w + rng.randint(0, 14 + 30 * depth)
    lit = {}

    def window_lit(key):
        if key not in lit:
            lit[key] = rng.random() < 0.35
        return lit[key]

    sun_x, sun_y, sun_r = width * 0.74, height * 0.26, height * 0.08

    def pixel(x, y):
        if y >= ground:
            t = (y - ground) / max(1, height - ground)
            v = int(22 - 12 * t)
            return (v, v + 2, v + 8, 255)
        colour = None
        for depth, left, right, top, shade in layers:
            if left <= x < right and y >= top:
                colour = (shade, shade + 2, shade + 10, 255)
                wx, wy = (x - left) % 12, (y - top) % 16
                if 4 <= wx < 9 and 5 <= wy < 12 and x - left > 4 and right - x > 4 and depth > 0:
                    if window_lit((left, (x - left) // 12, (y - top) // 16)):
                        colour = (250, 214, 120, 255) if depth == 2 else (200, 170, 100, 255)
        if colour:
            return colour
        d = math.hypot(x - sun_x, y - sun_y)
        if d < sun_r:
            return (255, 196, 120, 255)
        t = y / ground
        r = int(24 + 210 * t ** 2)
        g = int(30 + 90 * t ** 2)
        b = int(80 + 40 * (1 - t))
        glow = max(0.0, 1 - d / (sun_r * 4)) * 60
        return (min(255, int(r + glow)), min(255, int(g + glow * 0.6)), b, 255)

    jpeg(path, width, height, pixel)


def main():
    random.seed(7)
    etc = os.path.join(PROGRAM, "Etc")
    png(os.path.join(etc, "orvanta.png"), 64, 64, lens(64))
    png(os.path.join(ROOT, "resources", "desktop", "org.orvanta.Orvanta.png"), 128, 128, lens(128))
    jpeg(os.path.join(etc, "videothumbnail.jpg"), 160, 120, video_placeholder)
    png(os.path.join(etc, "buttons", "record.png"), 48, 48, button((210, 40, 40), "circle"))
    png(os.path.join(etc, "buttons", "stop.png"), 48, 48, button((60, 60, 60), "square"))
    png(os.path.join(etc, "buttons", "snapshot.png"), 48, 48, button((90, 110, 140), "camera"))
    button_pictures(os.path.join(etc, "buttons"))
    jpeg(os.path.join(etc, "backgrounds", "dark-blue.jpg"), 320, 180, gradient((10, 20, 50), (40, 70, 120), 320, 180))
    jpeg(os.path.join(etc, "backgrounds", "grey.jpg"), 320, 180, gradient((90, 90, 90), (30, 30, 30), 320, 180))
    applecity(os.path.join(etc, "backgrounds", "applecity.jpg"))
    noise = [random.uniform(-1, 1) for _ in range(22050)]
    sound(os.path.join(etc, "ButtonClick.wav"), 0.03,
          lambda t: math.sin(2 * math.pi * 2200 * t) * math.exp(-t * 220))
    sound(os.path.join(etc, "Camera.wav"), 0.25,
          lambda t: noise[int(t * 22050)] * (math.exp(-t * 60) + 0.6 * math.exp(-abs(t - 0.12) * 90)))
    sound(os.path.join(etc, "VidCap.wav"), 0.35,
          lambda t: 0.6 * math.sin(2 * math.pi * (660 if t < 0.15 else 990) * t) * (1 if t % 0.175 < 0.15 else 0))


if __name__ == "__main__":
    sys.exit(main())
