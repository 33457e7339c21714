#!/usr/bin/env python3
"""Draws menuext's four context-menu glyphs and writes them as .ico files.

Each glyph has a dark outline around a lighter fill, so that it reads on
light and dark menus alike: a blue arrow down into a grey tray (sync, bring
to this device), a monitor with an orange minus badge (remove from this
device), a red trash can (remove from all devices) and a white square on a
slate disc (stop). Shapes are signed distance functions laid out on a
16-unit grid whose edges are snapped to whole pixels at every size, so every
size is drawn, not scaled; edge pixels are supersampled for anti-aliasing.
32-bit BGRA with alpha; 256 px as PNG.

Sizes: menu_sync 16, 20, 24, 32, 40, 48, 64 and 256 px; the others 16, 20,
24 and 32 px.

Usage: make-menu-icons.py OUTPUT_DIR
"""
import math
import os
import sys

from icofile import bmp_entry, check_ico, png_entry, write_ico

SMALL_SIZES = (16, 20, 24, 32)
SYNC_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)

WHITE = (255, 255, 255)


def seg(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def rect(px, py, x0, y0, x1, y1, r=0.0):
    cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
    qx, qy = abs(px - cx) - hw + r, abs(py - cy) - hh + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def poly(px, py, pts):
    # Even-odd inside test; distance to the nearest edge.
    d, inside = float("inf"), False
    for i, (ax, ay) in enumerate(pts):
        bx, by = pts[i - 1]
        d = min(d, seg(px, py, ax, ay, bx, by))
        if (ay > py) != (by > py) and px < ax + (bx - ax) * (py - ay) / (by - ay):
            inside = not inside
    return -d if inside else d


class Grid:
    """Maps the 16-unit design grid to pixels of one size.

    Edges are rounded to whole pixels, mirrored about the centre so that
    symmetric shapes stay symmetric at 20 and 24 px too.
    """

    def __init__(self, size):
        self.size = size
        self.k = size / 16.0

    def __call__(self, v):
        if v <= 8:
            return math.floor(v * self.k + 0.5)
        return self.size - math.floor((16 - v) * self.k + 0.5)

    def free(self, v):
        # For diagonals and radii, which gain nothing from rounding.
        return v * self.k


def outline_width(size):
    # One pixel up to 24 px, where anything wider eats the fill; at large
    # sizes a bit thinner than proportional, which looks less heavy.
    if size < 32:
        return 1.0
    return float(round(size / 16)) if size <= 64 else float(round(size / 24))


# Each glyph returns its layers for one size, bottom first: (sdf, fill,
# outline). The outline lies inside the shape's edge; None means none.
def glyph_sync(size):
    g, f = Grid(size), Grid(size).free
    blue, blue_dark = (0x3D, 0x8B, 0xEB), (0x0E, 0x3C, 0x82)
    grey, grey_dark = (0x8E, 0x99, 0xA6), (0x2A, 0x31, 0x3A)
    # The tray: a U whose floor the arrow's tip points into.
    ox0, ox1, oy0, oy1 = g(1), g(15), g(8), g(15)
    ix0, ix1, iy1 = g(4), g(12), g(12)
    def tray(x, y):
        return max(rect(x, y, ox0, oy0, ox1, oy1, f(0.5)), -rect(x, y, ix0, -1, ix1, iy1))
    # Head edges at 45 degrees. Below 32 px they are stepped a pixel a row,
    # as smooth ones blur the tip into the tray there.
    sx0, sx1, sy0, sy1 = g(6), g(10), g(0), g(6)
    hy, hx0, hx1 = g(5), g(2), g(14)
    c, half = size / 2.0, (hx1 - hx0) / 2.0
    tip = (c, hy + half)
    def head(x, y):
        if size >= 32:
            return poly(x, y, [(hx0, hy), (hx1, hy), tip])
        return max(hy - y, abs(x - c) - (half - (math.floor(y) - hy)), y - tip[1])
    def arrow(x, y):
        return min(rect(x, y, sx0, sy0, sx1, sy1), head(x, y))
    return [(tray, grey, grey_dark), (arrow, blue, blue_dark)]


def glyph_remove(size):
    g, f = Grid(size), Grid(size).free
    frame = (0x2A, 0x31, 0x3A)
    screen = (0xC4, 0xDC, 0xF5)
    orange, orange_dark = (0xF3, 0x8B, 0x1C), (0x7A, 0x3A, 0x00)
    mx0, mx1, my0, my1 = g(0), g(14), g(1), g(11)
    def monitor(x, y):
        return rect(x, y, mx0, my0, mx1, my1, f(0.5))
    nx0, nx1, ny1 = g(5), g(9), g(14)
    bx0, bx1, by0 = g(2), g(12), g(13)
    def stand(x, y):
        return min(rect(x, y, nx0, my1 - 1, nx1, ny1), rect(x, y, bx0, by0, bx1, ny1, f(0.3)))
    # The badge's centre is a pixel corner, so that a bar two pixels high
    # sits exactly in its middle.
    c, r = g(12), f(4.0)
    def badge(x, y):
        return math.hypot(x - c, y - c) - r
    bar_h = max(2, 2 * round(f(1.0)))
    bar_w = 2 * round(f(2.5) - 0.25)
    def minus(x, y):
        return rect(x, y, c - bar_w / 2, c - bar_h / 2, c + bar_w / 2, c + bar_h / 2)
    return [(stand, frame, None), (monitor, screen, frame),
            (badge, orange, orange_dark), (minus, WHITE, None)]


def glyph_destroy(size):
    g, f = Grid(size), Grid(size).free
    red, red_dark = (0xE5, 0x48, 0x3C), (0x6E, 0x14, 0x10)
    # Lid with a handle, and a body with two slots.
    hx0, hx1, hy0 = g(5), g(11), g(0)
    lx0, lx1, ly0, ly1 = g(1), g(15), g(2), g(5)
    # The handle's hole is cut one outline width in, so it stays open.
    ow = outline_width(size)
    def lid(x, y):
        handle = max(rect(x, y, hx0, hy0, hx1, ly0 + 1, f(0.6)),
                     -rect(x, y, hx0 + ow, hy0 + ow, hx1 - ow, ly0 + 2))
        return min(rect(x, y, lx0, ly0, lx1, ly1, f(0.4)), handle)
    bx0, bx1, by0, by1 = g(3), g(13), g(5), g(16)
    # Straight sides: a taper blurs them at menu sizes.
    def body(x, y):
        return rect(x, y, bx0, by0 - 1, bx1, by1, f(1.0))
    # Two slots that split the inside into three equal staves.
    in0, in1 = bx0 + ow, bx1 - ow
    stave = round((in1 - in0 - 2 * ow) / 3)
    s1, s2 = in0 + stave, in1 - stave - ow
    sy0, sy1 = by0 + g(2) - g(0), by1 - (g(3) - g(0))
    def slots(x, y):
        return min(rect(x, y, s1, sy0, s1 + ow, sy1), rect(x, y, s2, sy0, s2 + ow, sy1))
    return [(body, red, red_dark), (slots, red_dark, None), (lid, red, red_dark)]


def glyph_stop(size):
    g, f = Grid(size), Grid(size).free
    slate, slate_dark = (0x5F, 0x6B, 0x7A), (0x1E, 0x24, 0x2B)
    # A stop button: a white square on a disc. A square alone reads as a
    # blank at 16 px.
    c = size / 2.0
    r = c - g(1)
    def disc(x, y):
        return math.hypot(x - c, y - c) - r
    q0, q1 = g(5), g(11)
    def square(x, y):
        return rect(x, y, q0, q0, q1, q1, f(0.6))
    return [(disc, slate, slate_dark), (square, WHITE, None)]


ICONS = {
    "menu_sync": (glyph_sync, SYNC_SIZES),
    "menu_remove": (glyph_remove, SMALL_SIZES),
    "menu_destroy": (glyph_destroy, SMALL_SIZES),
    "menu_stop": (glyph_stop, SMALL_SIZES),
}


def shade(x, y, layers, ow):
    """Colour of the point (x, y) in pixels, None where transparent."""
    for sdf, fill, outline in reversed(layers):
        d = sdf(x, y)
        if d <= 0:
            return outline if outline and d > -ow else fill
    return None


def render(size, glyph, samples=4):
    layers = glyph(size)
    ow = outline_width(size)
    n = samples * samples
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = shade(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples, layers, ow)
                    if c:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            if acc[3]:
                rgb = [int(round(acc[i] / acc[3])) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row.append((rgb[0], rgb[1], rgb[2], int(round(acc[3] / n * 255))))
        rows.append(row)
    return rows


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (glyph, sizes) in ICONS.items():
        images = []
        for size in sizes:
            rows = render(size, glyph, samples=4 if size >= 256 else 8)
            images.append((size, png_entry(rows) if size >= 256 else bmp_entry(rows)))
        path = os.path.join(out, name + ".ico")
        write_ico(path, images)
        check_ico(path, sizes)


if __name__ == "__main__":
    main()
