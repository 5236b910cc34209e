#!/usr/bin/env python3
"""Picture checks of the option menus' program test, on shots of 640 x 400 and 800 x 600 (the
virtual 320 x 200 frame spans the shot's width and height). The layout is computed here as the option
pages lay it out with the OPTIONS style: the DOOM patch font, whose cell height is the height of
its "M" patch (STCFN077), rows one unit apart, the first row of a page of N rows at
93 - (height * N) / 2. A text is present where the shot holds one of the style's text colours
(the font's red tinted per kind), from its computed
left end to its computed right end: glyphs advance by their patch widths, and the text's ends
are the first and last opaque columns of its first and last glyph.

Usage:
  option_checks.py label SHOT WAD ROWS ROW RIGHT TEXT  TEXT right-aligned at RIGHT on row ROW
  option_checks.py value SHOT WAD ROWS ROW LEFT TEXT   TEXT from LEFT on row ROW
  option_checks.py at SHOT WAD Y LEFT TEXT            TEXT from LEFT at Y (the bot match page)
  option_checks.py cursor SHOT WAD ROWS ROW X          the cursor glyph at X on row ROW only
  option_checks.py empty SHOT WAD ROWS ROW             no text at all on row ROW
  option_checks.py text SHOT WAD ROWS ROW              some text on row ROW
  option_checks.py slide FIRST SECOND                  the old picture slides left between the
                                                       two shots
  option_checks.py size SHOT WIDTH HEIGHT              the shot's size
Exits 1 with a message when a check fails.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "core"))
from picture_checks import decode_patch, pixel, read_png, read_wad  # noqa: E402

TOLERANCE = 2  # virtual units at each end of a text


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def glyph(lumps, ch):
    # The font has its own "y"; other small letters are drawn as capitals.
    for name in ("STCFN%03d" % ord(ch), "STCFN%03d" % ord(ch.upper())):
        if name in lumps:
            return lumps[name]
    return lumps["STCFN063"]


def patch_width(lumps, ch):
    return struct.unpack_from("<h", glyph(lumps, ch), 0)[0]


def opaque_columns(lumps, ch):
    """The first and last column of the glyph that hold pixels."""
    lump = glyph(lumps, ch)
    columns = [x for x in range(patch_width(lumps, ch))
               if lump[struct.unpack_from("<I", lump, 8 + 4 * x)[0]] != 0xFF]
    return columns[0], columns[-1]


def text_extent(lumps, text, left):
    """The first and one past the last virtual column that the text drawn from left covers."""
    first = left + opaque_columns(lumps, text[0])[0]
    last = left + text_width(lumps, text[:-1]) + opaque_columns(lumps, text[-1])[1] + 1
    return first, last


def text_width(lumps, text):
    cell = patch_width(lumps, "M")
    return sum(int(0.6 * cell) if c == " " else patch_width(lumps, c) for c in text)


def is_red(p):
    return p[0] > 90 and p[0] > p[1] + 40 and p[0] > p[2] + 40


def is_text(p):
    """A pixel of the OPTIONS style's text: one of its colours (red, gold, blue, green) or its
    white, which the greyed backdrop never reaches."""
    return (max(p) > 100 and max(p) - min(p) > 40) or (min(p) >= 180 and max(p) - min(p) < 25)


def text_mask(lumps, text, left, top, test=is_red):
    """The virtual pixels of the text's glyphs whose font colour passes the test (by default
    the red strokes, not their dark outlines), drawn from (left, top)."""
    playpal = lumps["PLAYPAL"]
    palette = [tuple(playpal[i * 3:i * 3 + 3]) for i in range(256)]
    mask = set()
    x = left
    for ch in text:
        if ch != " ":
            w, h, pixels = decode_patch(glyph(lumps, ch), palette)
            mask |= {(x + gx, top + gy) for gy in range(h) for gx in range(w)
                     if pixels[gy][gx] is not None and test(pixels[gy][gx])}
        x += text_width(lumps, ch)
    return mask


def row_height(lumps):
    return struct.unpack_from("<h", lumps["STCFN077"], 2)[0]


class Shot:
    def __init__(self, path):
        self.width, self.height, self.raw = read_png(path)
        self.x_scale = self.width / 320.0
        self.y_scale = self.height / 200.0

    def red(self, x, y):
        return is_text(pixel(self.raw, self.width, x, y))

    def red_columns(self, x0, x1, y0, y1):
        """The virtual columns of x0..x1 that hold red pixels in the band y0..y1."""
        columns = set()
        for y in range(int(y0 * self.y_scale), int(y1 * self.y_scale)):
            for x in range(max(0, int(x0 * self.x_scale)), min(self.width, int(x1 * self.x_scale))):
                if self.red(x, y):
                    columns.add(int(x / self.x_scale))
        return columns


def row_band(lumps, rows, row):
    h = row_height(lumps)
    top = 93 - (h * rows) // 2 + row * (h + 1)
    return top, top + h


def check_glyphs(shot, lumps, text, left, top, what):
    """The shot's text pixels over the text's place are the text's glyphs, pixel for pixel but
    for a few at the edges of the strokes."""
    # A tinted kind turns the font's shades into its own: its brightest strokes must show,
    # and no text may show outside the glyphs' opaque pixels.
    expected = text_mask(lumps, text, left, top)
    strokes = text_mask(lumps, text, left, top, lambda p: p[0] > 160)
    opaque = text_mask(lumps, text, left, top, lambda p: True)
    width = text_width(lumps, text)
    wrong = 0
    for y in range(top, top + row_height(lumps)):
        for x in range(left, left + width):
            cx = int((x + 0.5) * shot.x_scale)
            cy = int((y + 0.5) * shot.y_scale)
            shown = shot.red(cx, cy)
            if (shown and (x, y) not in opaque) or (not shown and (x, y) in strokes):
                wrong += 1
    if wrong > max(3, len(expected) // 10):
        fail("%s: %d of its %d glyph pixels differ" % (what, wrong, len(expected)))


def check_extent(shot, band, left, right, what):
    columns = shot.red_columns(left - TOLERANCE, right + TOLERANCE, *band)
    if not columns:
        fail("%s: no red text between x %d and %d (y %d..%d)" % (what, left, right, *band))
    low, high = min(columns), max(columns)
    if abs(low - left) > TOLERANCE or abs(high + 1 - right) > TOLERANCE:
        fail("%s: red text spans x %d..%d, expected %d..%d" % (what, low, high + 1, left, right))


def check_label(path, wad, rows, row, right, text):
    lumps = read_wad(wad)
    extent = text_extent(lumps, text, right - text_width(lumps, text))
    check_extent(Shot(path), row_band(lumps, rows, row), *extent, "label '%s'" % text)


def check_value(path, wad, rows, row, left, text):
    lumps = read_wad(wad)
    extent = text_extent(lumps, text, left)
    shot = Shot(path)
    band = row_band(lumps, rows, row)
    check_extent(shot, band, *extent, "value '%s'" % text)
    check_glyphs(shot, lumps, text, left, band[0], "value '%s'" % text)


def check_at(path, wad, y, left, text):
    lumps = read_wad(wad)
    extent = text_extent(lumps, text, left)
    shot = Shot(path)
    check_extent(shot, (y, y + row_height(lumps)), *extent, "text '%s'" % text)
    check_glyphs(shot, lumps, text, left, y, "text '%s'" % text)


def check_cursor(path, wad, rows, row, x):
    lumps = read_wad(wad)
    shot = Shot(path)
    glyph = patch_width(lumps, "*")
    for other in range(rows):
        found = shot.red_columns(x + 1, x + glyph - 1, *row_band(lumps, rows, other))
        if other == row and not found:
            fail("no cursor at x %d on row %d" % (x, row))
        if other != row and found:
            fail("a cursor at x %d on row %d, expected only on row %d" % (x, other, row))


def check_empty(path, wad, rows, row, empty=True):
    lumps = read_wad(wad)
    found = Shot(path).red_columns(0, 320, *row_band(lumps, rows, row))
    if found and empty:
        fail("row %d holds text at x %d..%d" % (row, min(found), max(found)))
    if not found and not empty:
        fail("row %d holds no text" % row)


def check_slide(first_path, second_path):
    """In the Left wipe the old picture is drawn shifted left by progress x width: between two
    shots its left part has moved left (the wipe runs on the clock, so by how much varies)."""
    a, b = Shot(first_path), Shot(second_path)

    def difference(shift):
        total, count = 0, 0
        for y in range(0, a.height, 7):
            for x in range(0, a.width - int(shift) - a.width // 4, 5):
                pa = pixel(a.raw, a.width, x + int(shift), y)
                pb = pixel(b.raw, b.width, x, y)
                total += sum(abs(pa[i] - pb[i]) for i in range(3))
                count += 1
        return total / max(1, count)

    best = min(range(0, a.width // 2, 2), key=difference)
    if best < 8:
        fail("the picture moved %d pixels left between the shots" % best)
    if difference(best) > 6 or difference(0) < 2 * difference(best) + 4:
        fail("no sliding picture: difference %.1f at %d pixels, %.1f unmoved" %
             (difference(best), best, difference(0)))


def check_size(path, width, height):
    shot = Shot(path)
    if (shot.width, shot.height) != (width, height):
        fail("the shot is %d x %d, expected %d x %d" % (shot.width, shot.height, width, height))


def main():
    kind, args = sys.argv[1], sys.argv[2:]
    if kind == "label":
        check_label(args[0], args[1], int(args[2]), int(args[3]), int(args[4]), args[5])
    elif kind == "value":
        check_value(args[0], args[1], int(args[2]), int(args[3]), int(args[4]), args[5])
    elif kind == "at":
        check_at(args[0], args[1], int(args[2]), int(args[3]), args[4])
    elif kind == "cursor":
        check_cursor(args[0], args[1], int(args[2]), int(args[3]), int(args[4]))
    elif kind == "empty":
        check_empty(args[0], args[1], int(args[2]), int(args[3]))
    elif kind == "text":
        check_empty(args[0], args[1], int(args[2]), int(args[3]), False)
    elif kind == "slide":
        check_slide(args[0], args[1])
    elif kind == "size":
        check_size(args[0], int(args[1]), int(args[2]))
    else:
        fail("unknown check " + kind)


if __name__ == "__main__":
    main()
