#!/usr/bin/env python3
"""Draws the default skin for cells of every size the calendar uses: main.png (the background),
curdate.png (today's cell) and event.png (the marker of a day with a reminder). Standard library
only.

Without arguments it writes the set for cells of 23 pixels beside itself: the pictures that are
checked in, which lie beside the plug-in and which the picture test and the README's pictures are
drawn with. Run it again after changing a colour or a measure here.

With --out DIR it writes that set into DIR, and with --cells also the set for every other cell size
from SMALLEST to LARGEST into DIR/cells/<size>/: the build does this, so the sets always come from
this script and never need to be kept by hand. --check writes nothing and fails when the
checked-in pictures are not what this script draws (a native test runs it).
"""
import argparse
import math
import os
import struct
import zlib

# The size the skin was designed at; every other size is this design scaled.
DESIGN = 23
# Cell sizes with a set of their own: the plug-in keeps the default skin's cells within these. The
# settings offer 14 … 48 and the cells grow with the screen's resolution; 96 is 48 at 200 %.
SMALLEST, LARGEST = 14, 96


def round_half_up(value):
    return int(math.floor(value + 0.5))


class Design:
    """The skin's measures for cells of `cell` pixels, all the design at 23 scaled."""

    def __init__(self, cell):
        k = cell / DESIGN
        self.cell = cell
        # Seven cells and a small margin wide; eight cells high (month band, six weeks, reminder
        # band) and a little more below the reminder band.
        self.width = 7 * cell + round_half_up(7 * k)
        self.height = 8 * cell + round_half_up(14 * k)
        self.corner = 9 * k  # the card's outer corner radius
        self.border = max(1, round_half_up(k))
        # The reminder marker: a dot in the cell's bottom-right corner. Day numbers (11 points, bold,
        # centred in a 23-pixel cell) reach from row 6 to row 15 and from column 3 to column 18, so a
        # dot below row 16 never touches a digit, whether the number has one digit or two.
        self.mark_x = self.mark_y = 19 * k
        self.mark_r = 2.6 * k
        # Today's picture lies above the markers; it leaves this much room around the dot, so that
        # a reminder on today's cell shows as clearly as on any other.
        self.mark_room = self.mark_r + 2 * k
        # The arrows to the months before and after, at the two ends of the month band, where a
        # click goes a month back or on: a chevron each, its tip towards the band's end.
        self.arrow_x = (0.5 * cell + 2 * k, self.width - 0.5 * cell - 2 * k)
        self.arrow_y = cell / 2
        self.arrow_reach = 2.8 * k  # from the tip to the arms' ends, across
        self.arrow_half = 4.2 * k  # from the tip to each arm's end, along
        self.arrow_stroke = 1.6 * k
        self.ring = 6 * k  # today's ring: corner radius; its fill is inset and rounded less
        self.fill_inset = 2 * k
        self.fill_corner = 4 * k


def png(width, height, rows):
    """The PNG file of rows: one bytes object of width RGBA pixels (straight alpha) per row, top
    first."""
    raw = b"".join(b"\0" + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def draw(width, height, pixel, spans):
    """The picture's rows. Only the columns that spans(y) lists as (start, end) ranges vary along a
    row; every other pixel of the row equals the one in the middle of the widest gap between them,
    which is computed once. Large cells cost little this way."""
    rows = []
    for y in range(height):
        marks = sorted((max(0, int(a)), min(width, int(math.ceil(b)))) for a, b in spans(y))
        row = [None] * width
        for start, end in marks:
            for x in range(start, end):
                row[x] = bytes(pixel(x, y))
        free = [x for x in range(width) if row[x] is None]
        if free:
            same = bytes(pixel(free[len(free) // 2], y))
            for x in free:
                row[x] = same
        rows.append(b"".join(row))
    return rows


def rounded_coverage(x, y, w, h, radius):
    """How much of pixel (x, y) lies inside a rounded rectangle (0 … 1), for soft edges."""
    cx = min(max(x + 0.5, radius), w - radius)
    cy = min(max(y + 0.5, radius), h - radius)
    distance = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return min(max(radius - distance + 0.5, 0.0), 1.0)


def disc_coverage(x, y, cx, cy, radius):
    """How much of pixel (x, y) lies inside a circle (0 … 1), for soft edges."""
    return min(max(radius - math.hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0), 1.0)


def segment_coverage(x, y, a, b, width):
    """How much of pixel (x, y) lies on the stroke of `width` from point a to point b."""
    px, py = x + 0.5, y + 0.5
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy)))
    distance = math.hypot(px - a[0] - t * dx, py - a[1] - t * dy)
    return min(max(width / 2 - distance + 0.5, 0.0), 1.0)


def arrow_coverage(x, y, d, side):
    """How much of pixel (x, y) lies on the chevron at the band's end `side` (0 left, 1 right)."""
    tip_x = d.arrow_x[side] + (-1 if side == 0 else 1) * d.arrow_reach / 2
    arms_x = d.arrow_x[side] - (-1 if side == 0 else 1) * d.arrow_reach / 2
    tip = (tip_x, d.arrow_y)
    return max(segment_coverage(x, y, tip, (arms_x, d.arrow_y - d.arrow_half), d.arrow_stroke),
               segment_coverage(x, y, tip, (arms_x, d.arrow_y + d.arrow_half), d.arrow_stroke))


def blend(under, over):
    """over composited on under, both (r, g, b, a) with straight alpha in 0 … 255."""
    oa, ua = over[3] / 255, under[3] / 255
    a = oa + ua * (1 - oa)
    if a == 0:
        return (0, 0, 0, 0)
    rgb = [round((over[i] * oa + under[i] * ua * (1 - oa)) / a) for i in range(3)]
    return (*rgb, round(a * 255))


def main_rows(d):
    """A warm, mostly opaque card: readable on dark and on light wallpapers alike."""
    cell, w, h, b = d.cell, d.width, d.height, d.border

    def pixel(x, y):
        inside = rounded_coverage(x, y, w, h, d.corner)
        inner = rounded_coverage(x - b, y - b, w - 2 * b, h - 2 * b, d.corner - b)
        border = (92, 74, 58, 235)
        paper = (250, 246, 238, 225)
        if cell <= y < 7 * cell and (y - cell) // cell % 2 == 1:
            paper = (243, 237, 226, 225)  # every other week a shade darker, to guide the eye
        if y < cell:
            paper = (236, 224, 204, 235)  # the month band
        if y >= 7 * cell:
            paper = (240, 232, 218, 230)  # the reminder band
        colour = blend((*border[:3], round(border[3] * inside)), (*paper[:3], round(paper[3] * inner)))
        if y < cell:
            arrow = max(arrow_coverage(x, y, d, 0), arrow_coverage(x, y, d, 1))
            if arrow > 0:
                colour = blend(colour, (128, 96, 72, round(230 * arrow)))
        return colour

    # Between the rounded corners a row changes only across the border.
    reach = math.ceil(d.corner) + 2

    def spans(y):
        edge = reach if y < reach or y >= h - reach else b + 2
        found = [(0, edge), (w - edge, w)]
        if y < cell:
            span = d.arrow_reach / 2 + d.arrow_stroke + 2
            found += [(centre - span, centre + span) for centre in d.arrow_x]
        return found

    return draw(w, h, pixel, spans)


def today_rows(d):
    cell = d.cell

    def pixel(x, y):
        ring = rounded_coverage(x, y, cell, cell, d.ring)
        inset = d.fill_inset
        fill = rounded_coverage(x - inset, y - inset, cell - 2 * inset, cell - 2 * inset, d.fill_corner)
        colour = blend((214, 120, 40, round(220 * ring)), (255, 214, 150, round(150 * fill)))
        clear = disc_coverage(x, y, d.mark_x, d.mark_y, d.mark_room)
        return (*colour[:3], round(colour[3] * (1 - clear)))

    reach = math.ceil(max(d.ring, d.fill_inset + d.fill_corner)) + 2
    room = (d.mark_y - d.mark_room - 2, d.mark_y + d.mark_room + 2)

    def spans(y):
        edge = reach if y < reach or y >= cell - reach else math.ceil(d.fill_inset) + 2
        found = [(0, edge), (cell - edge, cell)]
        if room[0] <= y <= room[1]:
            found.append((d.mark_x - d.mark_room - 2, d.mark_x + d.mark_room + 2))
        return found

    return draw(cell, cell, pixel, spans)


def event_rows(d):
    def pixel(x, y):
        dot = disc_coverage(x, y, d.mark_x, d.mark_y, d.mark_r)
        return (200, 40, 40, round(240 * dot))

    reach = d.mark_r + 2

    def spans(y):
        return [(d.mark_x - reach, d.mark_x + reach)] if abs(y + 0.5 - d.mark_y) <= reach else []

    return draw(d.cell, d.cell, pixel, spans)


def skin_set(cell):
    """The three pictures for cells of `cell` pixels, by file name."""
    d = Design(cell)
    return {
        "main.png": png(d.width, d.height, main_rows(d)),
        "curdate.png": png(cell, cell, today_rows(d)),
        "event.png": png(cell, cell, event_rows(d)),
    }


def write_set(folder, cell):
    os.makedirs(folder, exist_ok=True)
    for name, data in skin_set(cell).items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def stale_files(folder):
    """The checked-in pictures in folder that differ from what this script draws for 23."""
    stale = []
    for name, data in skin_set(DESIGN).items():
        try:
            with open(os.path.join(folder, name), "rb") as f:
                if f.read() == data:
                    continue
        except OSError:
            pass
        stale.append(name)
    return stale


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)),
                        help="folder for the set of 23-pixel cells (default: beside this script)")
    parser.add_argument("--cells", action="store_true",
                        help=f"also write every other size from {SMALLEST} to {LARGEST} into OUT/cells/<size>/")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail when the pictures in OUT are not what this script draws")
    args = parser.parse_args()
    if args.check:
        stale = stale_files(args.out)
        if stale:
            raise SystemExit(f"make-skin: {', '.join(stale)} in {args.out} differ from what this script "
                             "draws for cells of 23: run skin/make-skin.py and commit the pictures")
        raise SystemExit(0)
    write_set(args.out, DESIGN)
    if args.cells:
        for size in range(SMALLEST, LARGEST + 1):
            if size != DESIGN:
                write_set(os.path.join(args.out, "cells", str(size)), size)
