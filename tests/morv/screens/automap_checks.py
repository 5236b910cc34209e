"""Checks of automap screenshots against a map read by this small reader: each linedef is
projected with the automap's own transform (centre on the camera, zoom z, frame scale
max(w, h) / map size / 2 in virtual units, x widened by 1.2) and sampled in the picture.

Usage (each prints its answer on one line):
  automap_checks.py lines IWAD MAP PNG DUMP      "walls_red steps_coloured": the one-sided
                                                 lines drawn red and the floor steps drawn in
                                                 a step colour, as line indexes joined by ','
  automap_checks.py arrow PNG DUMP               white pixels within 12 pixels of the centre
  automap_checks.py count PNG RRGGBB             pixels of that colour (within 24)
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "render"))
import frame_checks as fc  # noqa: E402

VIEW_HEIGHT = 168  # the status-bar layout's view: the automap frame is 0 .. 168 of 200
RED = (255, 0, 0)
STEP = (192, 128, 80)


def read_dump(path):
    """The automap line of a game dump: centre, zoom, the HUD's left and right."""
    for line in open(path):
        words = line.split()
        if words and words[0] == "automap":
            values = dict(zip(words[1::2], words[2::2]))
            centre = words.index("centre")
            hud = words.index("hud")
            return {
                "zoom": float(values["zoom"]),
                "centre": (float(words[centre + 1]), float(words[centre + 2])),
                "hud": (float(words[hud + 1]), float(words[hud + 2])),
            }
    raise SystemExit("no automap line in " + path)


def read_map(wad, name):
    lumps = wad.map_lumps(name)
    vertexes = fc.records(lumps["VERTEXES"], "<hh")
    linedefs = fc.records(lumps["LINEDEFS"], "<hhhhhhh")
    sides = fc.records(lumps["SIDEDEFS"], "<hh8s8s8sh")
    sectors = fc.records(lumps["SECTORS"], "<hh8s8shhh")
    return vertexes, linedefs, sides, sectors


class Projection:
    def __init__(self, vertexes, dump, width, height):
        xs = [v[0] for v in vertexes]
        ys = [v[1] for v in vertexes]
        self.size = max(max(xs) - min(xs), max(ys) - min(ys))
        self.zoom = dump["zoom"]
        self.cx, self.cy = dump["centre"]
        left, right = dump["hud"]
        self.virtual_width = right - left
        self.width, self.height = width, height
        self.scale = max(self.virtual_width, VIEW_HEIGHT) / self.size / 2

    def pixel(self, mx, my):
        """Screen pixel of a map point, y from the top."""
        frame_x = self.virtual_width / 2 + self.scale * self.zoom * (mx - self.cx) * 1.2
        frame_y = VIEW_HEIGHT / 2 - self.scale * self.zoom * (my - self.cy)
        return (frame_x * self.width / self.virtual_width, frame_y * self.height / 200.0)

    def inside(self, x, y):
        return 2 <= x < self.width - 2 and 2 <= y < self.height * VIEW_HEIGHT / 200.0 - 2


def near(pixel, colour, tolerance=40):
    return max(abs(pixel[c] - colour[c]) for c in range(3)) <= tolerance


def drawn_in(rows, projection, a, b, colour):
    """At least four of five points along the middle of the line have the colour within a
    pixel; None when the line is too short on screen or leaves the frame."""
    (x1, y1), (x2, y2) = projection.pixel(*a), projection.pixel(*b)
    if ((x2 - x1) ** 2 + (y2 - y1) ** 2) ** 0.5 < 12:
        return None
    hits = 0
    for t in (0.3, 0.4, 0.5, 0.6, 0.7):
        x, y = x1 + (x2 - x1) * t, y1 + (y2 - y1) * t
        if not projection.inside(x, y):
            return None
        found = any(near(rows[int(y) + dy][int(x) + dx], colour)
                    for dx in (-1, 0, 1) for dy in (-1, 0, 1))
        hits += 1 if found else 0
    return hits >= 4


def lines(iwad, map_name, png, dump_path):
    vertexes, linedefs, sides, sectors = read_map(fc.Wad(iwad), map_name)
    width, height, rows = fc.read_png(png)
    projection = Projection(vertexes, read_dump(dump_path), width, height)
    walls, steps = [], []
    for index, (v1, v2, flags, special, tag, front, back) in enumerate(linedefs):
        a, b = vertexes[v1], vertexes[v2]
        if back == -1:
            if drawn_in(rows, projection, a, b, RED):
                walls.append(index)
            continue
        front_floor = sectors[sides[front][5]][0]
        back_floor = sectors[sides[back][5]][0]
        if front_floor != back_floor and special == 0 and not flags & 0x20:
            if drawn_in(rows, projection, a, b, STEP):
                steps.append(index)
    print(",".join(map(str, walls)) or "-", ",".join(map(str, steps)) or "-")


def arrow(png, dump_path):
    width, height, rows = fc.read_png(png)
    dump = read_dump(dump_path)
    projection = Projection([(0, 0), (1, 1)], dump, width, height)
    cx, cy = projection.pixel(*dump["centre"])
    count = 0
    for y in range(int(cy) - 12, int(cy) + 13):
        for x in range(int(cx) - 12, int(cx) + 13):
            if all(c >= 235 for c in rows[y][x]):
                count += 1
    print(count)


def count(png, colour):
    _, _, rows = fc.read_png(png)
    wanted = fc.parse_colour(colour)
    print(sum(1 for row in rows for pixel in row if near(pixel, wanted, 24)))


def main():
    command = sys.argv[1]
    if command == "lines":
        lines(*sys.argv[2:6])
    elif command == "arrow":
        arrow(*sys.argv[2:4])
    elif command == "count":
        count(*sys.argv[2:4])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
