"""Figures of the movie program test, computed by the test's own readers.

Usage (each prints its answer):
  movie_checks.py pattern OUT WIDTH HEIGHT COUNT
        writes COUNT raw RGB pictures: each a flat field whose colour follows its index, with
        the index coded in eight bars across the upper half (white 1, black 0, first bar the
        highest bit)
  movie_checks.py index PNG X1 Y1 X2 Y2
        the picture index read from the bars of the movie drawn in that screen rectangle
        (top row first), or -1 when the bars are not clean
  movie_checks.py difference PNG X1 Y1 RGB WIDTH HEIGHT INDEX
        the largest difference per channel between the screenshot's rectangle at X1, Y1 and
        picture INDEX of the raw RGB decode, inner pixels only (the edge texels are blended)
  movie_checks.py brightest PNG
        the largest channel value of the screenshot
  movie_checks.py column PNG X Y
        the pixel at X, Y as "R G B"
  movie_checks.py tone CAPTURE DEBUG START END
        the strongest frequency (Hz, 0.1 Hz steps) of the capture's first channel between
        START and END seconds, and the RMS there: "frequency rms"
"""

import array
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "render"))
from frame_checks import read_png  # noqa: E402

BARS = 8


def field_colour(index):
    return ((index * 5) % 200 + 30, 120, 220 - (index * 3) % 180)


def pattern(out, width, height, count):
    with open(out, "wb") as f:
        for index in range(count):
            rows = []
            field = bytes(field_colour(index)) * width
            for y in range(height):
                if y < height // 2 and height // 8 <= y:
                    row = bytearray()
                    for x in range(width):
                        bar = x * BARS // width
                        bit = (index >> (BARS - 1 - bar)) & 1
                        row += bytes((235, 235, 235) if bit else (16, 16, 16))
                    rows.append(bytes(row))
                else:
                    rows.append(field)
            f.write(b"".join(rows))


def index_of(png, x1, y1, x2, y2):
    _, _, rows = read_png(png)
    width, height = x2 - x1, y2 - y1
    y = y1 + height * 5 // 16
    value = 0
    for bar in range(BARS):
        x = x1 + (2 * bar + 1) * width // (2 * BARS)
        level = sum(rows[y][x]) / 3
        if 60 < level < 190:
            return -1
        value = value * 2 + (1 if level >= 190 else 0)
    return value


def difference(png, x1, y1, rgb, width, height, index):
    _, _, rows = read_png(png)
    data = open(rgb, "rb").read()
    base = index * width * height * 3
    worst = 0
    for y in range(1, height - 1):
        for x in range(1, width - 1):
            theirs = data[base + (y * width + x) * 3:base + (y * width + x) * 3 + 3]
            ours = rows[y1 + y][x1 + x]
            worst = max(worst, max(abs(a - b) for a, b in zip(ours, theirs)))
    return worst


def brightest(png):
    _, _, rows = read_png(png)
    return max(max(p) for row in rows for p in row)


def capture_format(debug):
    import re
    line = re.search(r"StartupSound: Success @ (\d+) Hz, (\d+) channels", open(debug).read())
    return int(line.group(1)), int(line.group(2))


def goertzel_power(samples, rate, frequency):
    w = 2 * math.pi * frequency / rate
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for v in samples:
        s1, s2 = v + c * s1 - s2, s1
    return s1 * s1 + s2 * s2 - c * s1 * s2


def tone(capture, debug, start, end):
    rate, channels = capture_format(debug)
    frames = array.array("f")
    frames.frombytes(open(capture, "rb").read())
    first = frames[::channels]
    window = first[int(start * rate):int(end * rate)]
    if len(window) == 0:
        return 0.0, 0.0
    rms = math.sqrt(sum(v * v for v in window) / len(window))
    # Coarse over the audible range on a thinned copy, then fine around the best.
    step = 4
    thinned = window[::step]
    coarse = max(range(50, 2000, 10), key=lambda f: goertzel_power(thinned, rate / step, f))
    fine = [coarse - 10 + 0.1 * i for i in range(201)]
    best = max(fine, key=lambda f: goertzel_power(window, rate, f))
    return best, rms


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "pattern":
        pattern(arguments[0], int(arguments[1]), int(arguments[2]), int(arguments[3]))
    elif command == "index":
        print(index_of(arguments[0], *[int(a) for a in arguments[1:5]]))
    elif command == "difference":
        print(difference(arguments[0], int(arguments[1]), int(arguments[2]), arguments[3],
                         int(arguments[4]), int(arguments[5]), int(arguments[6])))
    elif command == "brightest":
        print(brightest(arguments[0]))
    elif command == "column":
        _, _, rows = read_png(arguments[0])
        print("%d %d %d" % rows[int(arguments[2])][int(arguments[1])])
    elif command == "tone":
        frequency, rms = tone(arguments[0], arguments[1], float(arguments[2]), float(arguments[3]))
        print("%.1f %.6f" % (frequency, rms))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
