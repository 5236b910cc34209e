"""Fixture maps for the large-plane and many-sector frame checks, and the figures they need.

  MAP01  a strictly convex round room of 200 sides (exact: whole-unit corners, every side in
         its own direction), whose south side is a doorway into a triangular hall; a player
         start in the hall
  MAP02  the same with a square pillar near the north wall, which splits the room into many
         small subsectors
  MAP03  a mesh of 182 x 182 square cells of 32 units, each its own sector (33,124 sectors,
         every side of a cell on the cell's one sidedef); sector 0 is dark (96), the cells
         from 32,768 on and cell 200 bright (255), the others 160

Usage (each prints its answer on one line):
  large_maps.py write OUT.wad               writes the three maps
  large_maps.py cameras                     "x y" of the room's middle, of the doorway, and of
                                            the middles of mesh cells 200 and 33,000
  large_maps.py largest-subsector NODES MAP the most segs of any subsector of the map's node
                                            lump (XGL3 or ZGL3) in a node file
  large_maps.py ncc A.png B.png X0 X1 Y0 Y1 the normalised cross-correlation of the two
                                            rectangles' luminance (fractions, top row 0)
"""

import math
import struct
import sys
import zlib

sys.path.insert(0, __import__("os").path.dirname(__file__))
from frame_checks import read_png, write_pwad  # noqa: E402

SIDES = 200
SCALE = 32
DOOR_SCALE = 20  # the doorway and the top side: 640 units
MESH_SIZE = 182
MESH_CELL = 32
MESH_BRIGHT_FROM = 32768
MESH_REFERENCE = 200  # a bright cell below 32,768
PILLAR = 64


def room_corners():
    """Clockwise corners of the strictly convex lattice polygon: the primitive directions of
    whole-unit steps up to 11 each way, in falling angle, each step SCALE times over. Steps
    flatter than 1 in 2 (but for the two level ones) are left out, so that the sides beside
    the long level bottom side (the doorway) slope steeply enough to wall the hall below
    it; then pairs of opposite steps, the longest first, until SIDES remain."""
    steps = [(a, b) for a in range(-11, 12) for b in range(-11, 12)
             if (a, b) != (0, 0) and math.gcd(a, b) == 1 and not (b != 0 and 2 * abs(b) < abs(a))]
    steps.sort(key=lambda s: -math.atan2(s[1], s[0]))
    while len(steps) > SIDES:
        longest = max(steps, key=lambda s: (s[0] * s[0] + s[1] * s[1], s))
        steps.remove(longest)
        steps.remove((-longest[0], -longest[1]))
    # Start at the west end of the bottom side, the step (-1, 0), which ends there.
    first = steps.index((-1, 0)) + 1
    steps = steps[first:] + steps[:first]
    corners = [(0, 0)]
    for a, b in steps[:-1]:
        x, y = corners[-1]
        scale = SCALE * DOOR_SCALE if (a, b) == (1, 0) else SCALE
        corners.append((x + a * scale, y + b * scale))
    # The bottom side is as long as the top one; centre the room on (0, 0), whole units.
    cx = (min(c[0] for c in corners) + max(c[0] for c in corners)) // 2
    cy = (min(c[1] for c in corners) + max(c[1] for c in corners)) // 2
    return [(x - cx, y - cy) for x, y in corners]


def sector_record(light, floor=0, ceiling=256):
    return struct.pack("<hh8s8shhh", floor, ceiling, b"FLOOR4_8", b"CEIL3_5", light, 0, 0)


def side_record(sector, middle=b"STARTAN2"):
    return struct.pack("<hh8s8s8sH", 0, 0, b"-", b"-", middle, sector)


def line_record(v1, v2, right, left=0xFFFF):
    flags = 1 if left == 0xFFFF else 4
    return struct.pack("<HHhhhHH", v1, v2, flags, 0, 0, right, left)


def thing_record(x, y, angle):
    return struct.pack("<hhhhh", x, y, angle, 1, 7)


def map_lumps(name, vertexes, lines, sides, sectors, things):
    return [(name, b""), ("THINGS", b"".join(things)), ("LINEDEFS", b"".join(lines)),
            ("SIDEDEFS", b"".join(sides)),
            ("VERTEXES", b"".join(struct.pack("<hh", *v) for v in vertexes)),
            ("SECTORS", b"".join(sectors))]


def doorway():
    """The two ends of the room's bottom side (the last corner to the first), east first."""
    corners = room_corners()
    return corners[-1], corners[0]


def wall_meeting(p, d, q, e):
    """Where the line from p along d meets the line from q along e, in whole units (the
    steps are symmetric, so the meeting point is whole)."""
    cross = d[0] * e[1] - d[1] * e[0]
    t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / cross
    return (round(p[0] + t * d[0]), round(p[1] + t * d[1]))


def round_room(name, pillar):
    corners = room_corners()
    vertexes = list(corners)
    lines, sides = [], []
    count = len(corners)
    # Room: sector 0; hall: sector 1. The bottom side (last corner to the first) is the door.
    for i in range(count):
        right = len(sides)
        sides.append(side_record(0, b"-" if i == count - 1 else b"STARTAN2"))
        if i == count - 1:
            sides.append(side_record(1, b"-"))
            lines.append(line_record(i, (i + 1) % count, right, right + 1))
        else:
            lines.append(line_record(i, (i + 1) % count, right))
    # The hall: a triangle below the doorway whose walls run on along the room's two sides
    # beside it, so that no partition along them cuts the room.
    east, west = doorway()
    before, after = corners[-2], corners[1]
    apex = wall_meeting(east, (east[0] - before[0], east[1] - before[1]),
                        west, (west[0] - after[0], west[1] - after[1]))
    base = len(vertexes)
    vertexes.append(apex)
    for v1, v2 in ((count - 1, base), (base, 0)):
        lines.append(line_record(v1, v2, len(sides)))
        sides.append(side_record(1))
    if pillar:
        top = max(c[1] for c in corners)
        x0, y0 = -PILLAR // 2, top - 1200
        base = len(vertexes)
        # Counter-clockwise: the room lies on the right of the pillar's walls.
        vertexes += [(x0, y0), (x0 + PILLAR, y0), (x0 + PILLAR, y0 + PILLAR), (x0, y0 + PILLAR)]
        for i in range(4):
            lines.append(line_record(base + i, base + (i + 1) % 4, len(sides)))
            sides.append(side_record(0))
    hall = ((east[0] + west[0]) // 2, (east[1] + apex[1]) // 2)
    return map_lumps(name, vertexes, lines, sides, [sector_record(160), sector_record(160)],
                     [thing_record(hall[0], hall[1], 90)])


def mesh_cell_middle(cell):
    origin = -MESH_SIZE * MESH_CELL // 2
    column, row = cell % MESH_SIZE, cell // MESH_SIZE
    return (origin + column * MESH_CELL + MESH_CELL // 2, origin + row * MESH_CELL + MESH_CELL // 2)


def mesh(name):
    size, cell = MESH_SIZE, MESH_CELL
    origin = -size * cell // 2
    vertexes = [(origin + c * cell, origin + r * cell) for r in range(size + 1) for c in range(size + 1)]
    point = lambda c, r: r * (size + 1) + c
    sector_of = lambda c, r: r * size + c if 0 <= c < size and 0 <= r < size else None
    lines = []
    for r in range(size):
        for c in range(size + 1):
            east, west = sector_of(c, r), sector_of(c - 1, r)
            if east is not None:
                lines.append(line_record(point(c, r), point(c, r + 1), east,
                                         0xFFFF if west is None else west))
            else:
                lines.append(line_record(point(c, r + 1), point(c, r), west))
    for r in range(size + 1):
        for c in range(size):
            south, north = sector_of(c, r - 1), sector_of(c, r)
            if south is not None:
                lines.append(line_record(point(c, r), point(c + 1, r), south,
                                         0xFFFF if north is None else north))
            else:
                lines.append(line_record(point(c + 1, r), point(c, r), north))
    count = size * size
    sides = [side_record(s, b"-") for s in range(count)]
    sectors = [sector_record(96 if s == 0 else 255 if s >= MESH_BRIGHT_FROM or
                             s == MESH_REFERENCE else 160, 0, 128) for s in range(count)]
    start = mesh_cell_middle(1)
    return map_lumps(name, vertexes, lines, sides, sectors, [thing_record(start[0], start[1], 0)])


def largest_subsector(path, map_name):
    data = open(path, "rb").read()
    count, directory = struct.unpack_from("<ii", data, 4)
    for i in range(count):
        position, size, name = struct.unpack_from("<ii8s", data, directory + i * 16)
        if name.rstrip(b"\0").decode() != map_name:
            continue
        lump = data[position:position + size]
        body = zlib.decompress(lump[4:]) if lump[:4] == b"ZGL3" else lump[4:]
        new_vertices = struct.unpack_from("<I", body, 4)[0]
        at = 8 + 8 * new_vertices
        subsectors = struct.unpack_from("<I", body, at)[0]
        return max(struct.unpack_from("<%dI" % subsectors, body, at + 4))
    return 0


def luminance_rows(path, x0, x1, y0, y1):
    width, height, rows = read_png(path)
    return [0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]
            for row in rows[int(y0 * height):int(y1 * height)]
            for p in row[int(x0 * width):int(x1 * width)]]


def ncc(a, b):
    mean_a, mean_b = sum(a) / len(a), sum(b) / len(b)
    da = [v - mean_a for v in a]
    db = [v - mean_b for v in b]
    top = sum(x * y for x, y in zip(da, db))
    bottom = math.sqrt(sum(x * x for x in da) * sum(y * y for y in db))
    return top / bottom if bottom > 0 else (1.0 if da == db else 0.0)


def main():
    command = sys.argv[1]
    if command == "write":
        write_pwad(sys.argv[2], round_room("MAP01", False) + round_room("MAP02", True) +
                   mesh("MAP03"))
    elif command == "cameras":
        east, west = doorway()
        print("0 0 %d %d %d %d %d %d" % ((east[0] + west[0]) // 2, east[1] + 4,
                                        *mesh_cell_middle(MESH_REFERENCE),
                                        *mesh_cell_middle(33000)))
    elif command == "largest-subsector":
        print(largest_subsector(sys.argv[2], sys.argv[3]))
    elif command == "ncc":
        box = [float(v) for v in sys.argv[4:8]]
        print("%.4f" % ncc(luminance_rows(sys.argv[2], *box), luminance_rows(sys.argv[3], *box)))


if __name__ == "__main__":
    main()
