#!/usr/bin/env python3
"""Picture and dump checks of the intermission's and finale's program tests. Shots are
640 x 400, two pixels a virtual unit. Text of the shipped styles is the DOOM patch font in its
own red; its cell height is read here from the font's reference patch STCFN077.

Usage:
  intermission_checks.py text SHOT WAD X0 X1 Y0 Y1        red text pixels in the box
  intermission_checks.py notext SHOT WAD X0 X1 Y0 Y1      no red text pixels in the box
  intermission_checks.py patch SHOT WAD PWAD LUMP X Y     the patch LUMP of PWAD (in WAD's
                                                           palette) with its top left at (X, Y)
  intermission_checks.py picture SHOT WAD LUMP            the shot shows the full-height
                                                           picture LUMP over the 320 x 200 frame
  intermission_checks.py cell WAD                         prints the font's cell height
  intermission_checks.py height WAD LUMP                  prints a patch's height
  intermission_checks.py width WAD LUMP                   prints a patch's width
  intermission_checks.py countup DUMP...                  the rows of the dumps (one a tic or
                                                           more) count up 2 a tic from -1 to
                                                           the percentages of the dumps' counts,
                                                           kills, then items, then secrets
  intermission_checks.py percent DUMP WHAT                prints the percentage the dump's counts
                                                           give (kills, items or secrets)
  intermission_checks.py chroma SHOT WAD FLAT X0 X1 Y0 Y1 the box's mean colour has the flat's
                                                           chromaticity
  intermission_checks.py tiled SHOT Y0 Y1 SIZE FRAME       the rows repeat every SIZE units of
                                                           a FRAME-unit-wide frame across the
                                                           640-pixel shot, and not every SIZE
                                                           units of the 320-unit frame
  intermission_checks.py drawn SHOT WAD LUMP X Y          the IWAD's patch LUMP drawn at (X, Y)
                                                           with its offsets
  intermission_checks.py shifted SHOT WAD LUMP LEFT X0 X1  the full-height picture LUMP with its
                                                           left edge at LEFT shows in columns
                                                           X0..X1
  intermission_checks.py colours SHOT X0 X1 Y0 Y1 RRGGBB...
                                                           nearly every pixel of the box is
                                                           within 24 of one of the colours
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


def reddish(p):
    return p[0] > 90 and p[0] > p[1] * 2 and p[0] > p[2] * 2


def count_red(raw, width, x0, x1, y0, y1):
    count = 0
    for y in range(int(y0 * SCALE), int(y1 * SCALE)):
        for x in range(int(x0 * SCALE), int(x1 * SCALE)):
            if reddish(pixel(raw, width, x, y)):
                count += 1
    return count


def check_text(shot, x0, x1, y0, y1):
    width, _, raw = read_png(shot)
    inside = count_red(raw, width, x0, x1, y0, y1)
    if inside < 20:
        fail("box (%g..%g, %g..%g) holds %d text pixels" % (x0, x1, y0, y1, inside))


def check_no_text(shot, x0, x1, y0, y1):
    width, _, raw = read_png(shot)
    inside = count_red(raw, width, x0, x1, y0, y1)
    if inside:
        fail("box (%g..%g, %g..%g) holds %d text pixels" % (x0, x1, y0, y1, inside))


def check_patch(shot, iwad, pwad, lump_name, x, y):
    palette = palette_of(read_wad(iwad))
    w, h, pixels = decode_patch(read_wad(pwad)[lump_name], palette)
    width, _, raw = read_png(shot)
    good = total = 0
    for yy in range(h):
        for xx in range(w):
            want = pixels[yy][xx]
            if want is None:
                continue
            total += 1
            got = pixel(raw, width, (x + xx) * SCALE + 1, (y + yy) * SCALE + 1)
            if all(abs(g - c) <= 12 for g, c in zip(got, want)):
                good += 1
    if good != total:
        fail("%s at (%d, %d): %d of %d pixels match" % (lump_name, x, y, good, total))


def check_drawn(shot, wad, lump_name, x, y):
    lump = read_wad(wad)[lump_name]
    offset_x = int.from_bytes(lump[4:6], "little", signed=True)
    offset_y = int.from_bytes(lump[6:8], "little", signed=True)
    check_patch(shot, wad, wad, lump_name, x - offset_x, y - offset_y)


def matching_samples(shot, wad, lump_name, left, x0, x1, step):
    """Of the patch's opaque pixels sampled in columns x0..x1 (every step-th column, every
    fourth row), drawn from virtual x left: how many the shot shows, and how many there are."""
    lumps = read_wad(wad)
    w, h, pixels = decode_patch(lumps[lump_name], palette_of(lumps))
    width, _, raw = read_png(shot)
    good = total = 0
    for yy in range(0, h, 4):
        for xx in range(x0, min(x1, left + w), step):
            want = pixels[yy][xx - left]
            if want is None:
                continue
            total += 1
            got = pixel(raw, width, xx * SCALE + 1, yy * SCALE + 1)
            if all(abs(g - c) <= 24 for g, c in zip(got, want)):
                good += 1
    return good, total


def check_shifted(shot, wad, lump_name, left, x0, x1):
    good, total = matching_samples(shot, wad, lump_name, left, x0, x1, 3)
    if good < 0.6 * total:
        fail("%s from x %d: %d of %d sampled pixels in columns %d..%d match" %
             (lump_name, left, good, total, x0, x1))


def check_picture(shot, wad, lump_name):
    good, total = matching_samples(shot, wad, lump_name, 0, 0, 1 << 16, 4)
    if good < 0.6 * total:
        fail("%s: %d of %d sampled pixels match" % (lump_name, good, total))


def chromaticity(colour):
    total = max(sum(colour), 1)
    return colour[0] / total, colour[1] / total


def check_chroma(shot, wad, flat_name, x0, x1, y0, y1):
    lumps = read_wad(wad)
    palette = palette_of(lumps)
    flat = lumps[flat_name]
    want = [sum(palette[i][c] for i in flat) / len(flat) for c in range(3)]
    width, _, raw = read_png(shot)
    got = [0, 0, 0]
    n = 0
    for y in range(y0 * SCALE, y1 * SCALE):
        for x in range(x0 * SCALE, x1 * SCALE):
            p = pixel(raw, width, x, y)
            for c in range(3):
                got[c] += p[c]
            n += 1
    got = [g / n for g in got]
    a, b = chromaticity(want), chromaticity(got)
    if abs(a[0] - b[0]) > 0.03 or abs(a[1] - b[1]) > 0.03:
        fail("box colour %s has not the chromaticity of %s %s" % (got, flat_name, want))


def repeat_fraction(raw, width, y0, y1, period):
    good = total = 0
    for y in range(y0 * SCALE, y1 * SCALE, 3):
        for x in range(0, width - period - 1, 2):
            a, b = pixel(raw, width, x, y), pixel(raw, width, x + period, y)
            total += 1
            if all(abs(p - q) <= 24 for p, q in zip(a, b)):
                good += 1
    return good / max(total, 1)


def check_tiled(shot, y0, y1, size, frame):
    width, _, raw = read_png(shot)
    period = round(size * width / frame)
    unscaled = round(size * width / 320)
    repeats = max(repeat_fraction(raw, width, y0, y1, period + d) for d in (-1, 0, 1))
    if repeats < 0.95:
        fail("the rows %d..%d repeat every %d pixels at %.2f only" % (y0, y1, period, repeats))
    wrong = repeat_fraction(raw, width, y0, y1, unscaled)
    if wrong > 0.9:
        fail("the rows %d..%d repeat every %d pixels (a %d-unit tile of the 320 frame)" %
             (y0, y1, unscaled, size))


def check_colours(shot, x0, x1, y0, y1, colours):
    wanted = [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in colours]
    width, _, raw = read_png(shot)
    good = total = 0
    for y in range(y0 * SCALE, y1 * SCALE):
        for x in range(x0 * SCALE, x1 * SCALE):
            p = pixel(raw, width, x, y)
            total += 1
            if any(all(abs(a - b) <= 24 for a, b in zip(p, w)) for w in wanted):
                good += 1
    if good < 0.95 * total:
        fail("box (%d..%d, %d..%d): %d of %d pixels in the colours %s" %
             (x0, x1, y0, y1, good, total, " ".join(colours)))


def dump_fields(path, prefix):
    for line in open(path):
        if line.startswith(prefix + " "):
            words = line.split()[len(prefix.split()):]
            return {words[i]: words[i + 1] for i in range(0, len(words) - 1, 2)}
    fail("no line '%s' in %s" % (prefix, path))


def percent(path, what):
    counts = dump_fields(path, "intermission_player 0")
    totals = dump_fields(path, "intermission_totals")
    return int(counts[what]) * 100 // max(int(totals[what]), 1)


def count_up(paths):
    rows = ["kills", "items", "secrets"]
    seen = {row: [] for row in rows}
    finals = {row: percent(paths[0], row) for row in rows}
    for path in paths:
        phase = dump_fields(path, "intermission_state")
        shown = dump_fields(path, "intermission_shown")
        step, tics = int(phase["single_step"]), int(phase["tics"])
        for index, row in enumerate(rows):
            if step == 2 + 2 * index:
                seen[row].append((tics, int(shown[row])))
            if step > 2 + 2 * index and int(shown[row]) != finals[row]:
                fail("%s after its step: %s, expected %d" % (row, shown[row], finals[row]))
    for row in rows[:2]:
        counts = seen[row]
        if len(counts) < 3:
            fail("%s: only %d dumps while counting" % (row, len(counts)))
        first_tic = counts[0][0] - (counts[0][1] + 1) // 2
        for tics, value in counts:
            want = min(-1 + 2 * (tics - first_tic), finals[row])
            if value != want:
                fail("%s at tic %d: %d, expected %d (2 a tic from -1 to %d)" %
                     (row, tics, value, want, finals[row]))
    print("counted to %s" % ", ".join("%s %d%%" % (row, finals[row]) for row in rows))


def main():
    kind = sys.argv[1]
    if kind == "text":
        check_text(sys.argv[2], *map(float, sys.argv[4:8]))
    elif kind == "notext":
        check_no_text(sys.argv[2], *map(float, sys.argv[4:8]))
    elif kind == "patch":
        check_patch(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6]),
                    int(sys.argv[7]))
    elif kind == "picture":
        check_picture(sys.argv[2], sys.argv[3], sys.argv[4])
    elif kind == "chroma":
        check_chroma(sys.argv[2], sys.argv[3], sys.argv[4], *map(int, sys.argv[5:9]))
    elif kind == "drawn":
        check_drawn(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6]))
    elif kind == "shifted":
        check_shifted(sys.argv[2], sys.argv[3], sys.argv[4], *map(int, sys.argv[5:8]))
    elif kind == "colours":
        check_colours(sys.argv[2], *map(int, sys.argv[3:7]), sys.argv[7:])
    elif kind == "tiled":
        check_tiled(sys.argv[2], *map(int, sys.argv[3:7]))
    elif kind == "cell":
        print(font_cell_height(read_wad(sys.argv[2])))
    elif kind == "width":
        lump = read_wad(sys.argv[2])[sys.argv[3]]
        print(lump[0] | lump[1] << 8)
    elif kind == "height":
        lump = read_wad(sys.argv[2])[sys.argv[3]]
        print(lump[2] | lump[3] << 8)
    elif kind == "countup":
        count_up(sys.argv[2:])
    elif kind == "percent":
        print(percent(sys.argv[2], sys.argv[3]))
    else:
        fail("unknown check " + kind)


if __name__ == "__main__":
    main()
