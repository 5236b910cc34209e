"""Compares the bottom band of two window dumps of the program pixel for pixel.

Usage: compare_band.py FIRST SECOND SCALE BAND_UNITS [SKIP_X0 SKIP_X1]
The band is the bottom BAND_UNITS virtual units (SCALE pixels a unit, the 320-unit frame
centred); the virtual columns SKIP_X0 to SKIP_X1 (the face, which follows the real-time
clock) are left out. Prints the number of pixels that differ and the first few.
"""

import os
import sys

# The screenshot reader of read_status_bar.py, without running its main.
_reader_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "read_status_bar.py")
_reader = {"__file__": _reader_path}
exec(compile(open(_reader_path).read().rsplit("\nmain()", 1)[0], _reader_path, "exec"), _reader)


def main():
    first, width, height = _reader["read_shot"](sys.argv[1])
    second, width2, height2 = _reader["read_shot"](sys.argv[2])
    if (width, height) != (width2, height2):
        print("sizes differ: %dx%d %dx%d" % (width, height, width2, height2))
        return
    scale = float(sys.argv[3])
    band_top = height - int(round(float(sys.argv[4]) * scale))
    left_margin = (width - 320 * scale) / 2
    skip = None
    if len(sys.argv) > 6:
        skip = (left_margin + float(sys.argv[5]) * scale, left_margin + float(sys.argv[6]) * scale)
    differing = []
    for y in range(band_top, height):
        for x in range(width):
            if skip and skip[0] <= x < skip[1]:
                continue
            if first[y][x] != second[y][x]:
                differing.append((x, y))
    print("%d %s" % (len(differing), " ".join("%d,%d" % p for p in differing[:5])))


main()
