"""A small reader of Doom WADs and PNG screenshots for the world-frame checks and the render
benchmark: maps, textures made of one patch, the patches' colours through PLAYPAL, fixture
WADs, and chromaticity and luminance figures of screenshot regions.

Usage (each prints its answer on one line):
  frame_checks.py clear-colour IWAD                   a colour far from every PLAYPAL colour
  frame_checks.py known-wall IWAD MAP                  "x y z angle r g b": the camera in front
                                                       of the nearest one-patch wall and the
                                                       patch's mean chromaticity
  frame_checks.py band PNG RRGGBB                      "coverage hom": the band's drawn share and
                                                       its hall-of-mirrors share
  frame_checks.py centre PNG RRGGBB                    "r g b clear": the centre fifth's mean
                                                       chromaticity and its clear pixels
  frame_checks.py luminance PNG                        the centre fifth's mean luminance
  frame_checks.py light-rooms OUT.wad                  writes the two-room light fixture
  frame_checks.py mirror-rooms OUT.wad IWAD            writes the mirror fixture; "r g b": the
                                                       mean chromaticity of the wall facing
                                                       the mirrors
  frame_checks.py largest-map IWAD                     the map with the most linedefs
  frame_checks.py camera-path IWAD MAP COUNT STEPS     plan lines along the map's things
  frame_checks.py start-floor IWAD MAP                 "r g b": the mean chromaticity of the flat
                                                       of the player start's floor
  frame_checks.py sky-camera IWAD MAP                  "x y z angle r g b": a thing standing under
                                                       a sky ceiling, and the chromaticity of the
                                                       upper half of the sky texture SKY1
  frame_checks.py light-pair IWAD MAP                  two lines "x y z light flat-luminance": things
                                                       in the two sectors whose lights differ most
  frame_checks.py region PNG RRGGBB X0 X1 Y0 Y1        "r g b clear luminance" of the rectangle
                                                       (fractions of the size, top row 0)
"""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core"))
import picture_checks  # noqa: E402


class Wad:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        count, directory = struct.unpack_from("<ii", self.data, 4)
        self.entries = []
        for i in range(count):
            position, size, name = struct.unpack_from("<ii8s", self.data, directory + i * 16)
            self.entries.append((name.rstrip(b"\0").decode("latin-1").upper(), position, size))

    def lump(self, name, start=0):
        for index in range(start, len(self.entries)):
            entry = self.entries[index]
            if entry[0] == name:
                return self.data[entry[1]:entry[1] + entry[2]]
        return None

    def map_lumps(self, map_name):
        marker = [i for i, e in enumerate(self.entries) if e[0] == map_name][0]
        lumps = {}
        for entry in self.entries[marker + 1:marker + 11]:
            lumps.setdefault(entry[0], self.data[entry[1]:entry[1] + entry[2]])
        return lumps

    def maps(self):
        return [e[0] for i, e in enumerate(self.entries)
                if i + 1 < len(self.entries) and self.entries[i + 1][0] == "THINGS"]


def palette(wad):
    raw = wad.lump("PLAYPAL")
    return [tuple(raw[i * 3:i * 3 + 3]) for i in range(256)]


def records(raw, fmt):
    size = struct.calcsize(fmt)
    return [struct.unpack_from(fmt, raw, o) for o in range(0, len(raw) - size + 1, size)]


def name8(raw):
    return raw.rstrip(b"\0").decode("latin-1").upper()


def chromaticity(rgb):
    total = float(sum(rgb))
    return tuple(c / total for c in rgb) if total > 0 else (1 / 3.0,) * 3


def one_patch_textures(wad):
    """Texture name -> patch name, for textures made of one patch at (0, 0) covering it."""
    pnames_raw = wad.lump("PNAMES")
    count = struct.unpack_from("<i", pnames_raw, 0)[0]
    pnames = [name8(pnames_raw[4 + i * 8:12 + i * 8]) for i in range(count)]
    result = {}
    for lump_name in ("TEXTURE1", "TEXTURE2"):
        raw = wad.lump(lump_name)
        if raw is None:
            continue
        total = struct.unpack_from("<i", raw, 0)[0]
        for i in range(total):
            offset = struct.unpack_from("<i", raw, 4 + i * 4)[0]
            name = name8(raw[offset:offset + 8])
            width, height = struct.unpack_from("<hh", raw, offset + 12)
            patch_count = struct.unpack_from("<h", raw, offset + 20)[0]
            if patch_count != 1:
                continue
            x, y, patch = struct.unpack_from("<hhh", raw, offset + 22)
            picture = wad.lump(pnames[patch])
            if picture is None or x != 0 or y != 0:
                continue
            pw, ph = struct.unpack_from("<hh", picture, 0)
            if pw == width and ph == height:
                result.setdefault(name, pnames[patch])
    return result


def patch_mean_chromaticity(wad, patch_name):
    picture = wad.lump(patch_name)
    colours = palette(wad)
    width = struct.unpack_from("<h", picture, 0)[0]
    sums = [0.0, 0.0, 0.0]
    count = 0
    for column in range(width):
        offset = struct.unpack_from("<i", picture, 8 + column * 4)[0]
        while picture[offset] != 0xFF:
            length = picture[offset + 1]
            for index in picture[offset + 3:offset + 3 + length]:
                c = chromaticity(colours[index])
                sums = [s + v for s, v in zip(sums, c)]
                count += 1
            offset += length + 4
    return [s / count for s in sums]


def known_wall(wad, map_name):
    lumps = wad.map_lumps(map_name)
    vertexes = records(lumps["VERTEXES"], "<hh")
    lines = records(lumps["LINEDEFS"], "<hhhhhhh")
    sides = records(lumps["SIDEDEFS"], "<hh8s8s8sh")
    sectors = records(lumps["SECTORS"], "<hh8s8shhh")
    start = [t for t in records(lumps["THINGS"], "<hhhhh") if t[3] == 1][0]
    textures = one_patch_textures(wad)
    best = None
    for v1, v2, flags, special, tag, right, left in lines:
        if left != -1 or right < 0:
            continue
        middle = name8(sides[right][4])
        if middle not in textures:
            continue
        (x1, y1), (x2, y2) = vertexes[v1], vertexes[v2]
        length = math.hypot(x2 - x1, y2 - y1)
        if length < 64:
            continue
        mx, my = (x1 + x2) / 2.0, (y1 + y2) / 2.0
        distance = math.hypot(mx - start[0], my - start[1])
        if best is None or distance < best[0]:
            best = (distance, x1, y1, x2, y2, sides[right][5], textures[middle])
    _, x1, y1, x2, y2, sector, patch = best
    length = math.hypot(x2 - x1, y2 - y1)
    nx, ny = (y2 - y1) / length, -(x2 - x1) / length  # the right side: the sector's
    mx, my = (x1 + x2) / 2.0, (y1 + y2) / 2.0
    floor, ceiling = sectors[sector][0], sectors[sector][1]
    angle = math.degrees(math.atan2(-ny, -nx)) % 360
    r, g, b = patch_mean_chromaticity(wad, patch)
    return "%.3f %.3f %.3f %.4f %.5f %.5f %.5f" % (
        mx + 64 * nx, my + 64 * ny, (floor + ceiling) / 2.0, angle, r, g, b)


def clear_colour(wad):
    colours = palette(wad)
    best = None
    for r in range(0, 256, 17):
        for g in range(0, 256, 17):
            for b in range(0, 256, 17):
                nearest = min((r - c[0]) ** 2 + (g - c[1]) ** 2 + (b - c[2]) ** 2 for c in colours)
                if best is None or nearest > best[0]:
                    best = (nearest, r, g, b)
    return "%02X%02X%02X" % best[1:]


def read_png(path, last_row=1.0):
    """The PNG's width, height and rows of (r, g, b) down to last_row (a fraction of the
    height; the rows below are left out)."""
    width, height, raw = picture_checks.read_png(path)
    stride = width * 3
    rows = []
    for y in range(min(height, int(last_row * height) + 1)):
        line = raw[y * stride:(y + 1) * stride]
        rows.append(list(zip(line[0::3], line[1::3], line[2::3])))
    return width, height, rows


def parse_colour(text):
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16))


HOM_RED = chromaticity((0xFF, 0x33, 0x33))


def is_hom(pixel):
    if sum(pixel) == 0:
        return False
    c = chromaticity(pixel)
    return all(abs(a - b) < 0.02 for a, b in zip(c, HOM_RED))


def band(path, clear):
    """Per column: from the first drawn pixel down to the horizon (the middle row)."""
    width, height, rows = read_png(path)
    horizon = height // 2
    drawn = total = hom = 0
    for x in range(width):
        top = next((y for y in range(horizon) if rows[y][x] != clear), None)
        if top is None:
            total += horizon  # nothing at all above the horizon counts as undrawn
            continue
        for y in range(top, horizon):
            total += 1
            if rows[y][x] != clear:
                drawn += 1
                hom += is_hom(rows[y][x])
    return "%.4f %.4f" % (drawn / float(total), hom / float(max(drawn, 1)))


def centre_region(path):
    width, height, rows = read_png(path)
    x0, y0 = width * 2 // 5, height * 2 // 5
    return [rows[y][x] for y in range(y0, y0 + height // 5) for x in range(x0, x0 + width // 5)]


def centre(path, clear):
    pixels = centre_region(path)
    sums = [0.0, 0.0, 0.0]
    clear_count = 0
    for p in pixels:
        clear_count += p == clear
        sums = [s + v for s, v in zip(sums, chromaticity(p))]
    return "%.5f %.5f %.5f %d" % (sums[0] / len(pixels), sums[1] / len(pixels),
                                  sums[2] / len(pixels), clear_count)


def luminance(path):
    pixels = centre_region(path)
    return "%.4f" % (sum(0.2126 * r + 0.7152 * g + 0.0722 * b for r, g, b in pixels) / len(pixels))


def write_pwad(out_path, lumps):
    directory = b""
    body = b""
    position = 12
    for name, data in lumps:
        directory += struct.pack("<ii8s", position + len(body), len(data), name.encode())
        body += data
    header = struct.pack("<4sii", b"PWAD", len(lumps), 12 + len(body))
    open(out_path, "wb").write(header + body + directory)


def light_rooms(out_path):
    """Two identical 256 x 256 rooms 512 apart, lights 255 and 96, each with its own walls of
    one texture; a player start in the first."""
    vertexes, lines, sides, sectors = [], [], [], []
    for room, light in enumerate((255, 96)):
        ox = room * 512
        first = len(vertexes)
        vertexes += [(ox, 0), (ox, 256), (ox + 256, 256), (ox + 256, 0)]  # clockwise
        for i in range(4):
            lines.append(struct.pack("<hhhhhhh", first + i, first + (i + 1) % 4, 1, 0, 0,
                                     len(sides), -1))
            sides.append(struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", b"STARTAN3", room))
        sectors.append(struct.pack("<hh8s8shhh", 0, 128, b"FLOOR4_8", b"CEIL3_5", light, 0, 0))
    things = struct.pack("<hhhhh", 128, 128, 0, 1, 7)
    lumps = [("MAP01", b""), ("THINGS", things), ("LINEDEFS", b"".join(lines)),
             ("SIDEDEFS", b"".join(sides)),
             ("VERTEXES", b"".join(struct.pack("<hh", *v) for v in vertexes)),
             ("SECTORS", b"".join(sectors))]
    write_pwad(out_path, lumps)
    return "ok"


# The line type of the mirror fixture and the wall the mirrors face.
MIRROR_LINE_TYPE = 4500
FACED_WALL = "PBLUE"
SIDE_WALL = "PRED"


MIRROR_ROOM_ITEM = (200, 30)  # a medikit facing east


def mirror_rooms(out_path, wad):
    """MAP01: a 384 x 256 room, 256 high, whose east wall is a mirror line facing a west wall
    of one blue patch, the other walls (the mirror's own texture too) red. MAP02: the same
    room with the west wall a mirror too, its middle texture still the blue one. A player
    start in the middle of each, and a medikit at MIRROR_ROOM_ITEM facing east (the model
    checks make it a box)."""
    maps = []
    for mirrors in ((2,), (2, 0)):
        corners = [(0, 0), (0, 256), (384, 256), (384, 0)]  # clockwise: right sides inside
        # The walls in order: west, north, east, south; a mirror's own texture is never
        # drawn while it shows the room.
        textures = [FACED_WALL, SIDE_WALL, SIDE_WALL, SIDE_WALL]
        lines, sides = [], []
        for i in range(4):
            special = MIRROR_LINE_TYPE if i in mirrors else 0
            lines.append(struct.pack("<hhhhhhh", i, (i + 1) % 4, 1, special, 0, i, -1))
            sides.append(struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", textures[i].encode(), 0))
        sector = struct.pack("<hh8s8shhh", 0, 256, b"FLOOR4_8", b"CEIL3_5", 255, 0, 0)
        things = (struct.pack("<hhhhh", 192, 128, 0, 1, 7) +
                  struct.pack("<hhhhh", MIRROR_ROOM_ITEM[0], MIRROR_ROOM_ITEM[1], 0, 2012, 7))
        maps.append([("THINGS", things), ("LINEDEFS", b"".join(lines)),
                     ("SIDEDEFS", b"".join(sides)),
                     ("VERTEXES", b"".join(struct.pack("<hh", *v) for v in corners)),
                     ("SECTORS", sector)])
    lines_ddf = "<LINES>\n[%d]\nPORTAL_TYPE = MIRROR;\n" % MIRROR_LINE_TYPE
    lumps = [("DDFLINE", lines_ddf.encode())]
    for index, records_of_map in enumerate(maps):
        lumps.append(("MAP%02d" % (index + 1), b""))
        lumps += records_of_map
    write_pwad(out_path, lumps)
    patch = one_patch_textures(wad)[FACED_WALL]
    return "%.5f %.5f %.5f" % tuple(patch_mean_chromaticity(wad, patch))


def largest_map(wad):
    best = max(wad.maps(), key=lambda m: len(wad.map_lumps(m)["LINEDEFS"]) // 14)
    return best


def camera_path(wad, map_name, count, steps):
    """count things spread evenly over the map's THINGS, in THINGS order: at each a full turn
    in the given number of steps, one frame each."""
    things = records(wad.map_lumps(map_name)["THINGS"], "<hhhhh")
    stride = max(1, len(things) // count)
    lines = []
    for thing in things[::stride][:count]:
        for turn in range(steps):
            lines.append("camera %d %d %.3f" % (thing[0], thing[1], turn * 360.0 / steps))
            lines.append("frames 1")
    return "\n".join(lines)


class Level:
    """A map's records and the sector of a point, found through the map's own BSP nodes."""

    def __init__(self, wad, map_name):
        lumps = wad.map_lumps(map_name)
        self.vertexes = records(lumps["VERTEXES"], "<hh")
        self.lines = records(lumps["LINEDEFS"], "<hhhhhhh")
        self.sides = records(lumps["SIDEDEFS"], "<hh8s8s8sh")
        self.sectors = records(lumps["SECTORS"], "<hh8s8shhh")
        self.things = records(lumps["THINGS"], "<hhhhh")
        self.segs = records(lumps["SEGS"], "<hhhhhh")
        self.subsectors = records(lumps["SSECTORS"], "<hh")
        self.nodes = records(lumps["NODES"], "<hhhh8hHH")

    def sector_at(self, x, y):
        child = len(self.nodes) - 1
        while True:
            node = self.nodes[child]
            nx, ny, dx, dy = node[0:4]
            left = dy * (x - nx)
            right = (y - ny) * dx
            side = 0 if right < left else 1
            child = node[12 + side]
            if child & 0x8000:
                break
        first_seg = self.subsectors[child & 0x7FFF][1]
        _, _, _, line, side, _ = self.segs[first_seg]
        side_index = self.lines[line][5 + side]
        return self.sides[side_index][5]


def flat_figures(wad, name):
    """The flat's mean chromaticity and mean luminance through PLAYPAL."""
    marker = [i for i, e in enumerate(wad.entries) if e[0] in ("F_START", "FF_START")][0]
    raw = wad.lump(name, marker)
    colours = palette(wad)
    sums = [0.0, 0.0, 0.0]
    light = 0.0
    for index in raw[:4096]:
        colour = colours[index]
        sums = [s + v for s, v in zip(sums, chromaticity(colour))]
        light += 0.2126 * colour[0] + 0.7152 * colour[1] + 0.0722 * colour[2]
    count = float(min(len(raw), 4096))
    return [s / count for s in sums], light / count


def start_floor(wad, map_name):
    level = Level(wad, map_name)
    start = [t for t in level.things if t[3] == 1][0]
    sector = level.sectors[level.sector_at(start[0], start[1])]
    r, g, b = flat_figures(wad, name8(sector[2]))[0]
    return "%.5f %.5f %.5f" % (r, g, b)


def compose_texture(wad, texture_name):
    """The texture's palette indices from its patches, top row first (None: uncovered)."""
    pnames_raw = wad.lump("PNAMES")
    count = struct.unpack_from("<i", pnames_raw, 0)[0]
    pnames = [name8(pnames_raw[4 + i * 8:12 + i * 8]) for i in range(count)]
    for lump_name in ("TEXTURE1", "TEXTURE2"):
        raw = wad.lump(lump_name)
        if raw is None:
            continue
        for i in range(struct.unpack_from("<i", raw, 0)[0]):
            offset = struct.unpack_from("<i", raw, 4 + 4 * i)[0]
            if name8(raw[offset:offset + 8]) != texture_name:
                continue
            width, height = struct.unpack_from("<hh", raw, offset + 12)
            picture = [[None] * width for _ in range(height)]
            for p in range(struct.unpack_from("<h", raw, offset + 20)[0]):
                ox, oy, index = struct.unpack_from("<hhh", raw, offset + 22 + 10 * p)
                patch = wad.lump(pnames[index])
                for column in range(struct.unpack_from("<h", patch, 0)[0]):
                    x = ox + column
                    if not 0 <= x < width:
                        continue
                    position = struct.unpack_from("<i", patch, 8 + 4 * column)[0]
                    top = -1
                    while patch[position] != 0xFF:
                        delta, length = patch[position], patch[position + 1]
                        top = delta if delta > top else top + delta
                        for k in range(length):
                            y = oy + top + k
                            if 0 <= y < height:
                                picture[y][x] = patch[position + 3 + k]
                        position += length + 4
            return picture
    return None


def sky_camera(wad, map_name):
    level = Level(wad, map_name)
    for thing in level.things:
        sector = level.sectors[level.sector_at(thing[0], thing[1])]
        if name8(sector[3]) == "F_SKY1" and sector[1] - sector[0] > 64:
            break
    picture = compose_texture(wad, "SKY1")
    colours = palette(wad)
    upper = [colours[i] for row in picture[:len(picture) // 2] for i in row if i is not None]
    sums = [0.0, 0.0, 0.0]
    for colour in upper:
        sums = [s + v for s, v in zip(sums, chromaticity(colour))]
    return "%d %d %.1f %d %.5f %.5f %.5f" % (
        thing[0], thing[1], sector[0] + 41, thing[2], sums[0] / len(upper),
        sums[1] / len(upper), sums[2] / len(upper))


def light_pair(wad, map_name):
    level = Level(wad, map_name)
    standing = {}
    for thing in level.things:
        sector_index = level.sector_at(thing[0], thing[1])
        sector = level.sectors[sector_index]
        if name8(sector[2]).startswith("F_SKY") or sector[1] - sector[0] < 56:
            continue
        standing.setdefault(sector[4], (thing, sector))
    darkest, brightest = min(standing), max(standing)
    out = []
    for light in (brightest, darkest):
        thing, sector = standing[light]
        out.append("%d %d %.1f %d %.4f" % (thing[0], thing[1], sector[0] + 41, light,
                                           flat_figures(wad, name8(sector[2]))[1]))
    return "\n".join(out)


def region(path, clear, x0, x1, y0, y1):
    return region_of_rows(read_png(path), clear, x0, x1, y0, y1)


def regions(path, clear, boxes):
    """The figures of region for each box (x0 x1 y0 y1, four numbers a box) of one PNG read
    once, a line each."""
    image = read_png(path, max(boxes[3::4]))
    return "\n".join(region_of_rows(image, clear, *boxes[i:i + 4])
                     for i in range(0, len(boxes), 4))


def region_of_rows(image, clear, x0, x1, y0, y1):
    width, height, rows = image
    sums = [0.0, 0.0, 0.0]
    light = 0.0
    clear_count = 0
    pixels = [rows[y][x] for y in range(int(y0 * height), int(y1 * height))
              for x in range(int(x0 * width), int(x1 * width))]
    for p in pixels:
        clear_count += p == clear
        sums = [s + v for s, v in zip(sums, chromaticity(p))]
        light += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]
    n = float(len(pixels))
    return "%.5f %.5f %.5f %d %.4f" % (sums[0] / n, sums[1] / n, sums[2] / n, clear_count,
                                        light / n)


def main():
    command = sys.argv[1]
    if command == "clear-colour":
        print(clear_colour(Wad(sys.argv[2])))
    elif command == "known-wall":
        print(known_wall(Wad(sys.argv[2]), sys.argv[3]))
    elif command == "band":
        print(band(sys.argv[2], parse_colour(sys.argv[3])))
    elif command == "centre":
        print(centre(sys.argv[2], parse_colour(sys.argv[3])))
    elif command == "luminance":
        print(luminance(sys.argv[2]))
    elif command == "light-rooms":
        print(light_rooms(sys.argv[2]))
    elif command == "mirror-rooms":
        print(mirror_rooms(sys.argv[2], Wad(sys.argv[3])))
    elif command == "largest-map":
        print(largest_map(Wad(sys.argv[2])))
    elif command == "start-floor":
        print(start_floor(Wad(sys.argv[2]), sys.argv[3]))
    elif command == "sky-camera":
        print(sky_camera(Wad(sys.argv[2]), sys.argv[3]))
    elif command == "light-pair":
        print(light_pair(Wad(sys.argv[2]), sys.argv[3]))
    elif command == "region":
        print(region(sys.argv[2], parse_colour(sys.argv[3]), *[float(v) for v in sys.argv[4:8]]))
    elif command == "regions":
        print(regions(sys.argv[2], parse_colour(sys.argv[3]), [float(v) for v in sys.argv[4:]]))
    elif command == "camera-path":
        print(camera_path(Wad(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])))


if __name__ == "__main__":
    main()
