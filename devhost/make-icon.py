#!/usr/bin/env python3
"""Draws the reference host's notification-area icon, a small calendar page in the default skin's
colours, as an .ico file with 16, 24, 32 and 48 pixel images: make-icon.py OUT.ico
The build runs it; standard library only."""
import math
import struct
import sys

SIZES = (16, 24, 32, 48)
BORDER = (92, 74, 58)      # as the skin's frame
PAPER = (250, 246, 238)
BAND = (176, 52, 40)       # the page's top band
INK = (128, 0, 0)          # the skin's day numbers
TODAY = (214, 120, 40)     # today's ring


def box(u, v, left, top, right, bottom, radius, pixel):
    """Coverage (0 … 1) of a pixel of width `pixel` at (u, v) by a rounded box, all in units of the
    icon's side."""
    cx = min(max(u, left + radius), right - radius)
    cy = min(max(v, top + radius), bottom - radius)
    inside = radius - math.hypot(u - cx, v - cy)
    return min(max(inside / pixel + 0.5, 0.0), 1.0)


def over(under, colour, alpha):
    """colour with coverage alpha composited on under (r, g, b, a), straight alpha 0 … 1."""
    a = alpha + under[3] * (1 - alpha)
    if a == 0:
        return (0, 0, 0, 0.0)
    return tuple((colour[i] * alpha + under[i] * under[3] * (1 - alpha)) / a for i in range(3)) + (a,)


def pixel_at(x, y, size):
    p = 1 / size  # one pixel in units of the side
    u, v = (x + 0.5) * p, (y + 0.5) * p
    out = (0, 0, 0, 0.0)
    out = over(out, BORDER, box(u, v, 0.06, 0.1, 0.94, 0.96, 0.12, p))
    out = over(out, PAPER, box(u, v, 0.06 + p, 0.1 + p, 0.94 - p, 0.96 - p, 0.1, p))
    # The top band, inside the frame, and two rings that hold the page.
    out = over(out, BAND, box(u, v, 0.06 + p, 0.1 + p, 0.94 - p, 0.34, 0.1, p))
    for ring in (0.32, 0.68):
        out = over(out, BORDER, box(u, v, ring - 0.045, 0.02, ring + 0.045, 0.2, 0.045, p))
    # Three rows of three days, the middle one today.
    for row in range(3):
        for column in range(3):
            left, top = 0.2 + column * 0.22, 0.43 + row * 0.17
            colour = TODAY if (row, column) == (1, 1) else INK
            out = over(out, colour, box(u, v, left, top, left + 0.14, top + 0.1, 0.02, p))
    return tuple(round(c) for c in out[:3]) + (round(out[3] * 255),)


def icon_image(size):
    """One image of the .ico: a 32-bit bitmap, bottom row first, then an all-zero mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = pixel_at(x, y, size)
            colour += bytes((b, g, r, a))
    mask_row = (size + 31) // 32 * 4
    return header + bytes(colour) + bytes(mask_row * size)


def main(path):
    images = [icon_image(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
