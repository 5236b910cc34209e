#!/usr/bin/env python3
"""Picture checks of the menus' program test. Shots are 640 x 400, two pixels a virtual unit.
Menu rows are found by comparing a shot with the menus against the shot of the same screen
without them: a row of text is present when its band (from the page's layout, with the row
height read here from the font's reference patch STCFN077) holds changed pixels in the font's
own red, and the gaps between the bands hold none. A graphic row is the right patch when its
rectangle holds the patch's colour at the patch's opaque pixel count.

Usage:
  menu_checks.py rows BEFORE AFTER WAD X Y COUNT    the page's COUNT text rows from (X, Y)
  menu_checks.py cursor SHOT_A SHOT_B WAD X Y ROW   the cursor left of the rows moved to ROW
  menu_checks.py patch SHOT WAD LUMP X Y PWAD       the patch LUMP of PWAD drawn at (X, Y)
Exits 1 with a message when a check fails.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "core"))
from picture_checks import (decode_patch, font_cell_height, palette_of, pixel,  # noqa: E402
                            read_png, read_wad)

SCALE = 2


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def changed(a, b, width, x, y):
    pa, pb = pixel(a, width, x, y), pixel(b, width, x, y)
    return max(abs(pa[i] - pb[i]) for i in range(3)) > 24


def reddish(p):
    return p[0] > p[1] + 20 and p[0] > p[2] + 20


def band_changes(before, after, width, x0, x1, y0, y1, red_only=False):
    count = 0
    for y in range(y0 * SCALE, y1 * SCALE):
        for x in range(x0 * SCALE, x1 * SCALE):
            if changed(before, after, width, x, y):
                if not red_only or reddish(pixel(after, width, x, y)):
                    count += 1
    return count


def check_rows(before_path, after_path, wad, x, y, count):
    lumps = read_wad(wad)
    h = font_cell_height(lumps)
    width, _, before = read_png(before_path)
    _, _, after = read_png(after_path)
    step = 1 + h
    right = min(320, x + 140)
    for row in range(count):
        top = y + row * step
        text = band_changes(before, after, width, x, right, top, top + h, True)
        if text < 20:
            fail("row %d (y %d..%d) holds %d text pixels" % (row, top, top + h, text))
        gap = band_changes(before, after, width, x, right, top + h, top + step)
        if gap:
            fail("the gap below row %d (y %d) holds %d changed pixels" % (row, top + h, gap))
    below = y + count * step
    extra = band_changes(before, after, width, x, right, below, min(200, below + h))
    if extra:
        fail("%d changed pixels below the last row (y %d)" % (extra, below))


def check_cursor(a_path, b_path, wad, x, y, row):
    lumps = read_wad(wad)
    h = font_cell_height(lumps)
    width, _, a = read_png(a_path)
    _, _, b = read_png(b_path)
    step = 1 + h
    # The skull stands left of the rows, centred on its row.
    top = y + row * step
    moved = band_changes(a, b, width, max(0, x - 30), x - 1, top, top + h)
    if moved < 20:
        fail("no cursor appeared beside row %d (%d changed pixels)" % (row, moved))


def check_patch(shot_path, wad, lump_name, x, y, patch_wad):
    lumps = read_wad(wad)
    patch = read_wad(patch_wad)[lump_name]
    w, h, pixels = decode_patch(patch, palette_of(lumps))
    opaque = [p for line in pixels for p in line if p is not None]
    colour = opaque[0]
    width, _, raw = read_png(shot_path)
    found = 0
    for yy in range(y * SCALE, (y + h) * SCALE):
        for xx in range(x * SCALE, (x + w) * SCALE):
            p = pixel(raw, width, xx, yy)
            if max(abs(p[i] - colour[i]) for i in range(3)) <= 12:
                found += 1
    if found != len(opaque) * SCALE * SCALE:
        fail("%s at (%d, %d): %d pixels of its colour, expected %d" %
             (lump_name, x, y, found, len(opaque) * SCALE * SCALE))


def main():
    kind = sys.argv[1]
    if kind == "rows":
        check_rows(sys.argv[2], sys.argv[3], sys.argv[4], *map(int, sys.argv[5:8]))
    elif kind == "cursor":
        check_cursor(sys.argv[2], sys.argv[3], sys.argv[4], *map(int, sys.argv[5:8]))
    elif kind == "patch":
        check_patch(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6]),
                    sys.argv[7])
    else:
        fail("unknown check " + kind)


if __name__ == "__main__":
    main()
