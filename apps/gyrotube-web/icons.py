#!/usr/bin/env python3
"""The page's icons, drawn here: a ball rolling inside a ring of the tube on
the game's night blue, square and full bleed so that a launcher may cut any
shape out of the middle. Usage: icons.py FOLDER (writes icon-SIZE.png)."""
import math
import struct
import sys
import zlib

BACKGROUND = (0x0B, 0x10, 0x20)
TUBE_OUTER = (0x3A, 0x6F, 0xD8)
TUBE_INNER = (0x1B, 0x2B, 0x5A)
BALL = (0xFF, 0xD8, 0x4A)


def cover(distance, edge):
    """How much of a pixel a shape covers, from its signed distance (pixels)."""
    return max(0.0, min(1.0, 0.5 - distance / edge))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def draw(size):
    rows = []
    c = size / 2
    outer, inner = size * 0.40, size * 0.27  # the ring stays inside the maskable safe zone
    ball_r = size * 0.085
    ball = (c, c + (outer + inner) / 2)  # at the bottom of the tube, where gravity holds it
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            r = math.hypot(px - c, py - c)
            colour = BACKGROUND
            ring = cover(max(r - outer, inner - r), 1.0)
            if ring > 0:
                shade = mix(TUBE_INNER, TUBE_OUTER, (r - inner) / (outer - inner))
                colour = mix(colour, shade, ring)
            d = math.hypot(px - ball[0], py - ball[1]) - ball_r
            b = cover(d, 1.0)
            if b > 0:
                # Lit from the top left.
                lx, ly = (px - ball[0]) / ball_r, (py - ball[1]) / ball_r
                light = max(0.0, 1.0 - 0.35 * math.hypot(lx + 0.4, ly + 0.4))
                colour = mix(colour, mix((0x80, 0x60, 0x10), BALL, light), b)
            row += bytes(int(round(v)) for v in colour)
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(width, height, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: icons.py FOLDER")
    for size in (192, 512):
        with open(f"{sys.argv[1]}/icon-{size}.png", "wb") as f:
            f.write(draw(size))
