#!/usr/bin/env python3
"""Draws the default skin: main.png (the calendar's background for cells of 23 pixels), curdate.png
(today's cell) and event.png (the marker of a day with a reminder). Standard library only; run it
again after changing a colour or a size here."""
import math
import os
import struct
import zlib

CELL = 23
# Seven cells and a small margin wide; eight cells high (month band, six weeks, reminder band) and a
# little more, so that a reminder wrapped onto a second line still fits in the reminder band.
WIDTH, HEIGHT = 7 * CELL + 7, 8 * CELL + 14


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), straight alpha."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
                chunk(b"IEND", b""))


def rounded_coverage(x, y, w, h, radius):
    """How much of pixel (x, y) lies inside a rounded rectangle (0 … 1), for soft edges."""
    cx = min(max(x + 0.5, radius), w - radius)
    cy = min(max(y + 0.5, radius), h - radius)
    distance = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return min(max(radius - distance + 0.5, 0.0), 1.0)


def blend(under, over):
    """over composited on under, both (r, g, b, a) with straight alpha in 0 … 255."""
    oa, ua = over[3] / 255, under[3] / 255
    a = oa + ua * (1 - oa)
    if a == 0:
        return (0, 0, 0, 0)
    rgb = [round((over[i] * oa + under[i] * ua * (1 - oa)) / a) for i in range(3)]
    return (*rgb, round(a * 255))


def main_pixel(x, y):
    # A warm, mostly opaque card: readable on dark and on light wallpapers alike.
    inside = rounded_coverage(x, y, WIDTH, HEIGHT, 9)
    inner = rounded_coverage(x - 1, y - 1, WIDTH - 2, HEIGHT - 2, 8)
    border = (92, 74, 58, 235)
    paper = (250, 246, 238, 225)
    if CELL <= y < 7 * CELL and (y - CELL) // CELL % 2 == 1:
        paper = (243, 237, 226, 225)  # every other week a shade darker, to guide the eye
    if y < CELL:
        paper = (236, 224, 204, 235)  # the month band
    if y >= 7 * CELL:
        paper = (240, 232, 218, 230)  # the reminder band
    pixel = blend((*border[:3], round(border[3] * inside)), (*paper[:3], round(paper[3] * inner)))
    return pixel


# The reminder marker: a dot in the cell's bottom-right corner. Day numbers (11 points, bold, centred
# in a 23-pixel cell) reach from row 6 to row 15 and from column 3 to column 18, so a dot below row 16
# never touches a digit, whether the number has one digit or two.
MARK_X, MARK_Y, MARK_R = 19.0, 19.0, 2.6
# Today's picture lies above the markers; it leaves this much room around the dot, so that a
# reminder on today's cell shows as clearly as on any other.
MARK_ROOM = MARK_R + 2.0


def disc_coverage(x, y, cx, cy, radius):
    """How much of pixel (x, y) lies inside a circle (0 … 1), for soft edges."""
    return min(max(radius - math.hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0), 1.0)


def today_pixel(x, y):
    ring = rounded_coverage(x, y, CELL, CELL, 6)
    fill = rounded_coverage(x - 2, y - 2, CELL - 4, CELL - 4, 4)
    pixel = blend((214, 120, 40, round(220 * ring)), (255, 214, 150, round(150 * fill)))
    clear = disc_coverage(x, y, MARK_X, MARK_Y, MARK_ROOM)
    return (*pixel[:3], round(pixel[3] * (1 - clear)))


def event_pixel(x, y):
    dot = disc_coverage(x, y, MARK_X, MARK_Y, MARK_R)
    return (200, 40, 40, round(240 * dot))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write_png(os.path.join(here, "main.png"), WIDTH, HEIGHT, main_pixel)
    write_png(os.path.join(here, "curdate.png"), CELL, CELL, today_pixel)
    write_png(os.path.join(here, "event.png"), CELL, CELL, event_pixel)
