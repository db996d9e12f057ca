#!/usr/bin/env python3
"""Draws the installable app's icons (a robot of blocks on the game's background) as PNG files."""
import struct
import sys
import zlib


def png(width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


# A 6 x 6 grid of blocks: core in the middle, body around it, jets below, a gun on top.
ROBOT = ["..GG..",
         ".BBBB.",
         "BBCCBB",
         "BBCCBB",
         ".BBBB.",
         ".J..J."]
COLOURS = {"B": (92, 140, 214), "C": (240, 196, 64), "G": (200, 72, 72), "J": (120, 220, 160)}
BACKGROUND = (27, 31, 39)


def icon(size):
    margin = size // 5
    cell = (size - 2 * margin) // 6
    def pixel(x, y):
        gx, gy = (x - margin) // cell, (y - margin) // cell
        if 0 <= gx < 6 and 0 <= gy < 6 and (x - margin) % cell not in (0, cell - 1) and (y - margin) % cell not in (0, cell - 1):
            return COLOURS.get(ROBOT[gy][gx], BACKGROUND)
        return BACKGROUND
    return png(size, size, pixel)


if __name__ == "__main__":
    out = sys.argv[1]
    for size in (192, 512):
        with open(f"{out}/icon-{size}.png", "wb") as f:
            f.write(icon(size))
