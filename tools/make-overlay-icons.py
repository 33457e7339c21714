#!/usr/bin/env python3
"""Draws overlayext's three badges and writes them as .ico files.

Each badge is a white-rimmed coloured disc in the lower-left corner of an
otherwise transparent square, with a white glyph: a check mark (done), two
opposed arrows (read-write) and a padlock (read-only). Shapes are signed
distance functions, so every size is drawn, not scaled; edge pixels are
supersampled for anti-aliasing. 32-bit BGRA with alpha; 256 px as PNG.

Usage: make-overlay-icons.py OUTPUT_DIR
"""
import math
import os
import sys

from icofile import bmp_entry, png_entry, write_ico

SIZES = (16, 24, 32, 48, 256)
RADIUS = 0.29
RIM = 0.045


def seg(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def box(px, py, cx, cy, hw, hh, r):
    qx, qy = abs(px - cx) - hw + r, abs(py - cy) - hh + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def tri(px, py, a, b, c):
    # Inside when on the same side of all three edges; distance to the edges.
    def side(p, q):
        return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0])
    d = min(seg(px, py, *a, *b), seg(px, py, *b, *c), seg(px, py, *c, *a))
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    inside = (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return -d if inside else d


# Glyphs in badge units: (0, 0) is the disc's centre, 1 its radius.
def glyph_done(x, y, bold):
    w = 0.16 * bold
    return min(seg(x, y, -0.48, 0.02, -0.14, 0.36), seg(x, y, -0.14, 0.36, 0.50, -0.32)) - w


def glyph_rw(x, y, bold):
    w = 0.085 * bold
    top = min(seg(x, y, -0.46, -0.22, 0.22, -0.22) - w,
              tri(x, y, (0.52, -0.22), (0.18, -0.48), (0.18, 0.04)))
    bottom = min(seg(x, y, 0.46, 0.22, -0.22, 0.22) - w,
                 tri(x, y, (-0.52, 0.22), (-0.18, 0.48), (-0.18, -0.04)))
    return min(top, bottom)


def glyph_ro(x, y, bold):
    body = box(x, y, 0.0, 0.17, 0.40, 0.29, 0.07)
    # Shackle: the upper half of a ring, with straight legs down into the body.
    r, w, cy = 0.24, 0.085 * bold, -0.18
    if y <= cy:
        ring = abs(math.hypot(x, y - cy) - r) - w
    else:
        ring = min(abs(x - r), abs(x + r)) - w if y < 0.0 else 1.0
    if bold > 1.0:
        return min(body, ring)  # a keyhole is lost at small sizes
    hole = box(x, y, 0.0, 0.14, 0.07, 0.10, 0.05)
    return min(max(body, -hole), ring)


BADGES = {
    "badge_done": ((0x2E, 0x9E, 0x44), glyph_done),
    "badge_rw": ((0x2B, 0x6F, 0xD6), glyph_rw),
    "badge_ro": ((0xC8, 0x73, 0x1E), glyph_ro),
}


def shade(u, v, colour, glyph, bold, rim, radius):
    """Colour of the point (u, v) of the unit square, None outside the badge."""
    cx, cy = radius + 0.02, 1.0 - radius - 0.02
    d = math.hypot(u - cx, v - cy)
    if d > radius:
        return None
    if d > radius - rim:
        return (255, 255, 255)
    gx, gy = (u - cx) / (radius - rim), (v - cy) / (radius - rim)
    return (255, 255, 255) if glyph(gx, gy, bold) <= 0 else colour


def render(size, colour, glyph, samples=4):
    # Small sizes get bolder strokes and a rim of about one pixel, so that
    # the glyph stays legible instead of blurring into the disc.
    bold = 1.5 if size <= 16 else 1.25 if size <= 24 else 1.0
    rim = max(RIM, 0.9 / size) if size > 16 else 0.8 / size
    radius = 0.35 if size <= 24 else RADIUS
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            n = samples * samples
            for sy in range(samples):
                for sx in range(samples):
                    u = (px + (sx + 0.5) / samples) / size
                    v = (py + (sy + 0.5) / samples) / size
                    c = shade(u, v, colour, glyph, bold, rim, radius)
                    if c:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            a = acc[3] / n
            if acc[3]:
                rgb = [int(round(acc[i] / acc[3])) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row.append((rgb[0], rgb[1], rgb[2], int(round(a * 255))))
        rows.append(row)
    return rows


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (colour, glyph) in BADGES.items():
        images = []
        for size in SIZES:
            rows = render(size, colour, glyph, samples=4 if size < 256 else 2)
            images.append((size, png_entry(rows) if size >= 256 else bmp_entry(rows, transparency_mask=False)))
        write_ico(os.path.join(out, name + ".ico"), images)


if __name__ == "__main__":
    main()
