"""Map facts and game-dump checks for the boss-ending program test: the test's own reading of
an IWAD's maps (boss things at skill index 2, the sectors tagged 666 and 667 with their
neighbours' floors and the shortest lower texture, exit lines and where to stand to use or
cross them, two points on either side of a closed sector) and of the autopilot's dumps.

Usage (each prints its answer on one line, or a FAIL line and status 1 for the checks):
  boss_map_facts.py bosses IWAD MAP NUMBER           the things of that editor number present
                                                      at skill index 2 in single player
  boss_map_facts.py tagged IWAD MAP TAG               "sector floor ceiling lowest shortest" for
                                                      each sector with the tag, ';'-separated
  boss_map_facts.py exit IWAD MAP                     "use|walk X Y ANGLE FRONT": where to stand
                                                      and face for the first normal exit line,
                                                      and the sector its front side faces
  boss_map_facts.py walk IWAD MAP SECTOR              "X Y ANGLE NEAR FAR": a point outside the
                                                      sector and the angle of a straight walk
                                                      across it, entering it NEAR units on and
                                                      leaving it FAR units on
  boss_map_facts.py progress DUMP X Y ANGLE           how far the console player stands from
                                                      (X, Y) along the angle
  boss_map_facts.py living DUMP NAME                  the live map objects of that name
  boss_map_facts.py sector DUMP INDEX                 "floor ceiling" of the sector in the dump
  boss_map_facts.py value DUMP KEY                    the first value of a "KEY value" line
"""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "render"))
import frame_checks as fc  # noqa: E402

# Line types that end the level normally: switched once and walked over once.
USE_EXITS = (11,)
WALK_EXITS = (52,)


def side_sector(level, side):
    return level.sides[side][5] if side not in (-1, 0xFFFF) else None


def texture_heights(wad):
    heights = {}
    for lump_name in ("TEXTURE1", "TEXTURE2"):
        raw = wad.lump(lump_name)
        if raw is None:
            continue
        for i in range(struct.unpack_from("<i", raw, 0)[0]):
            offset = struct.unpack_from("<i", raw, 4 + 4 * i)[0]
            heights[fc.name8(raw[offset:offset + 8])] = struct.unpack_from("<h", raw, offset + 14)[0]
    return heights


def two_sided_lines(level, sector):
    """(line index, own side, other side) of the sector's two-sided lines."""
    for index, line in enumerate(level.lines):
        right, left = line[5], line[6]
        if left in (-1, 0xFFFF) or right in (-1, 0xFFFF):
            continue
        if side_sector(level, right) == sector:
            yield index, right, left
        elif side_sector(level, left) == sector:
            yield index, left, right


def tagged(wad, map_name, tag):
    level = fc.Level(wad, map_name)
    heights = texture_heights(wad)
    rows = []
    for index, sector in enumerate(level.sectors):
        if sector[6] != tag:
            continue
        lowest = min(level.sectors[side_sector(level, other)][0]
                     for _, _, other in two_sided_lines(level, index))
        lowers = [heights[fc.name8(level.sides[side][3])]
                  for _, own, other in two_sided_lines(level, index) for side in (own, other)
                  if fc.name8(level.sides[side][3]) in heights]
        rows.append("%d %d %d %d %d" % (index, sector[0], sector[1], lowest,
                                        min(lowers) if lowers else -1))
    return ";".join(rows)


def bosses(wad, map_name, number):
    level = fc.Level(wad, map_name)
    return sum(1 for t in level.things if t[3] == number and t[4] & 0x2 and not t[4] & 0x10)


def line_frame(level, index):
    """The line's midpoint and the unit normal pointing out of its front (right) side."""
    line = level.lines[index]
    (x1, y1), (x2, y2) = level.vertexes[line[0]], level.vertexes[line[1]]
    length = math.hypot(x2 - x1, y2 - y1)
    return (x1 + x2) / 2.0, (y1 + y2) / 2.0, (y2 - y1) / length, -(x2 - x1) / length


def degrees(dx, dy):
    return math.degrees(math.atan2(dy, dx)) % 360.0


def exit_position(wad, map_name):
    level = fc.Level(wad, map_name)
    for index, line in enumerate(level.lines):
        if line[3] not in USE_EXITS + WALK_EXITS:
            continue
        mx, my, nx, ny = line_frame(level, index)
        front = side_sector(level, line[5])
        if line[3] in USE_EXITS:
            # 32 units in front of the switch, facing it.
            return "use %.1f %.1f %.1f %d" % (mx + 32 * nx, my + 32 * ny, degrees(-nx, -ny), front)
        # 40 units behind the line, facing across it.
        return "walk %.1f %.1f %.1f %d" % (mx - 40 * nx, my - 40 * ny, degrees(nx, ny), front)
    return "none"


def walk_points(wad, map_name, sector):
    """48 units outside one of the sector's two-sided lines, facing straight across it."""
    level = fc.Level(wad, map_name)
    for index, own, other in two_sided_lines(level, sector):
        mx, my, nx, ny = line_frame(level, index)
        if own == level.lines[index][5]:
            nx, ny = -nx, -ny  # the normal now points out of the sector
        ax, ay = mx + 48 * nx, my + 48 * ny
        a = level.sector_at(ax, ay)
        if a == sector:
            continue
        for depth in range(8, 257, 8):
            if level.sector_at(mx - depth * nx, my - depth * ny) != sector:
                return "%.1f %.1f %.1f 48 %d" % (ax, ay, degrees(-nx, -ny), 48 + depth)
    return "none"


def progress(path, ax, ay, angle):
    """How far the console player stands from (ax, ay) along the angle."""
    for w in dump_lines(path, "player"):
        if w[1] == "0":
            position = w.index("pos")
            x, y = float(w[position + 1]), float(w[position + 2])
            return "%.0f" % ((x - ax) * math.cos(math.radians(angle)) +
                             (y - ay) * math.sin(math.radians(angle)))
    return "none"


def dump_lines(path, first_word):
    with open(path) as dump:
        for line in dump:
            words = line.split()
            if words and words[0] == first_word:
                yield words


def living(path, name):
    return sum(1 for w in dump_lines(path, "mobj")
               if w[2] == name and float(w[w.index("health") + 1]) > 0)


def sector_heights(path, index):
    for w in dump_lines(path, "sector"):
        if int(w[1]) == index:
            return "%s %s" % (w[3], w[5])
    return "none"


def value(path, key):
    for w in dump_lines(path, key):
        return w[1]
    return "none"


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "bosses":
        print(bosses(fc.Wad(arguments[0]), arguments[1], int(arguments[2])))
    elif command == "tagged":
        print(tagged(fc.Wad(arguments[0]), arguments[1], int(arguments[2])))
    elif command == "exit":
        print(exit_position(fc.Wad(arguments[0]), arguments[1]))
    elif command == "walk":
        print(walk_points(fc.Wad(arguments[0]), arguments[1], int(arguments[2])))
    elif command == "living":
        print(living(arguments[0], arguments[1]))
    elif command == "sector":
        print(sector_heights(arguments[0], int(arguments[1])))
    elif command == "value":
        print(value(arguments[0], arguments[1]))
    elif command == "progress":
        print(progress(arguments[0], *[float(a) for a in arguments[1:4]]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
