"""Figures of the full-bright firing frame check, from the IWAD and the autopilot's dumps and
screenshots with this test's own readers (frame_checks.py and thing_frame_checks.py).

Usage:
  bright_frame_checks.py room OUT_WAD
        writes MAP01: a dark room (light 16) with the player start facing east at (64, 256),
        a former human at (224, 336) and a chaingunner at (224, 176) facing west, each in a
        cage of impassable lines that lets it chase but not come near
  bright_frame_checks.py frames IWAD BRIGHT_FOLDER DIM_FOLDER COUNT
        the frames n.png and dumps n.txt of both runs, 1 to COUNT: finds each monster's F
        frames in the bright run by matching its rotation-1 picture (decoded through PLAYPAL)
        where the dump puts it, checks them at full light there and, in the dimmed run, either
        still lit or at the colour map of the room's light; prints "MONSTER found N dimmed M
        states LABELS" (the dump's state labels of the dimmed frames) and a FAIL line for each
        broken rule, and exits with 1 when one was broken
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "morv", "render"))
from frame_checks import Wad, palette, write_pwad  # noqa: E402
from thing_frame_checks import patch_picture, read_dump, rotation_lumps  # noqa: E402
from picture_checks import read_png  # noqa: E402 (frame_checks puts its folder on the path)

ROOM_LIGHT = 16
START = (64, 256)
MONSTERS = [("ZOMBIEMAN", 3004, "POSS", (224, 336)), ("HEAVY_WEAPON_DUDE", 65, "CPOS", (224, 176))]
CAGE = 40  # half the side of a monster's cage: room to chase, not to come near
FOUND_SHARE = 0.5  # a frame shows the picture when this share of its judged pixels match
FULL_LIGHT_SHARE = 0.85  # ... and shows it at full light when this share do
COLOUR_TOLERANCE = 40  # per channel, for the filtered texture and the blended edges
DIM_TOLERANCE = 12
SCREENSHOT_ROWS = 200  # of the 240: the monsters stand above the status bar
HIDDEN_LEVEL = 24  # no channel above this: the dark room, or a dark thing in front


def room(out_path):
    vertexes = [(0, 0), (0, 512), (512, 512), (512, 0)]
    lines, sides = [], []
    for i in range(4):
        lines.append(struct.pack("<hhhhhhh", i, (i + 1) % 4, 1, 0, 0, len(sides), -1))
        sides.append(struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", b"STARTAN3", 0))
    things = struct.pack("<hhhhh", START[0], START[1], 0, 1, 7)
    for _, number, _, (x, y) in MONSTERS:
        things += struct.pack("<hhhhh", x, y, 180, number, 7)
        first = len(vertexes)
        vertexes += [(x - CAGE, y - CAGE), (x - CAGE, y + CAGE), (x + CAGE, y + CAGE),
                     (x + CAGE, y - CAGE)]
        for i in range(4):
            # Impassable and two-sided, open from floor to ceiling: sight and bullets pass.
            lines.append(struct.pack("<hhhhhhh", first + i, first + (i + 1) % 4, 1 | 4, 0, 0,
                                     len(sides), len(sides) + 1))
            sides += [struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", b"-", 0)] * 2
    sector = struct.pack("<hh8s8shhh", 0, 128, b"FLOOR4_8", b"CEIL3_5", ROOM_LIGHT, 0, 0)
    write_pwad(out_path, [("MAP01", b""), ("THINGS", things), ("LINEDEFS", b"".join(lines)),
                          ("SIDEDEFS", b"".join(sides)),
                          ("VERTEXES", b"".join(struct.pack("<hh", *v) for v in vertexes)),
                          ("SECTORS", sector)])


class Screenshot:
    """A screenshot's rows of bytes r, g, b, down to last_row."""

    def __init__(self, path, last_row):
        self.width, self.height, raw = read_png(path)
        stride = self.width * 3
        self.rows = [raw[y * stride:(y + 1) * stride] for y in range(min(self.height, last_row + 1))]

    def pixel(self, x, y):
        return tuple(self.rows[y][x * 3:x * 3 + 3])


def colourmap_index(light, distance):
    """The light table of the served game for sprites: the table for the light's band, less
    the sprite's scale term, within the 32 tables."""
    start = (15 - light // 16) * 4
    return min(31, max(0, start - int(1280 / distance)))


def dump_objects(path):
    objects = {}
    for line in open(path):
        words = line.split()
        if words and words[0] == "mobj":
            objects.setdefault(words[2], (float(words[4]), float(words[5]), float(words[6]),
                                          " ".join(words[2:])))
    return objects


def screen_rect(view, png, picture_header, thing, eye):
    """The screenshot rectangle (top row 0) of a rotation-1 picture of a thing in front of the
    eye, the view facing east."""
    w, h, left, top = picture_header
    forward = thing[0] - eye[0]
    lateral = eye[1] - thing[1]  # to the view's right
    scale_x = view["width"] / 2.0 / (forward * view["x_slope"])
    scale_y = view["height"] / 2.0 / (forward * view["y_slope"])
    cx = view["x"] + view["width"] / 2.0
    cy = png.height - (view["y"] + view["height"] / 2.0)
    top_z = thing[2] + top
    return (cx + (lateral - left) * scale_x, cy - (top_z - eye[2]) * scale_y,
            cx + (lateral - left + w) * scale_x, cy - (top_z - h - eye[2]) * scale_y), forward


def judged_pixels(picture, png, rect, colours=None):
    """(screen pixel, texel index) of the rectangle's pixels over interior opaque texels; with
    the colours, only over texels bright enough to judge a colour by."""
    width, height = png.width, len(png.rows)  # the rows decoded
    left, top, right, bottom = rect
    p_height, p_width = len(picture), len(picture[0])
    pairs = []
    for y in range(max(0, int(top) + 1), min(height, int(bottom))):
        v = int((y + 0.5 - top) / (bottom - top) * p_height)
        for x in range(max(0, int(left) + 1), min(width, int(right))):
            u = int((x + 0.5 - left) / (right - left) * p_width)
            if not (0 < v < p_height - 1 and 0 < u < p_width - 1):
                continue
            if any(picture[j][i] is None for j in (v - 1, v, v + 1) for i in (u - 1, u, u + 1)):
                continue
            if colours is not None and sum(colours[picture[v][u]]) < 60:
                continue
            pairs.append((png.pixel(x, y), picture[v][u]))
    return pairs


def near(pixel, colour, tolerance):
    return max(abs(a - b) for a, b in zip(pixel, colour)) <= tolerance


def lit_share(pairs, colours):
    """The share of the pixels that show their texel's colour at full light, and that share
    among the pixels not hidden: a dark thing in front (a blood spurt between the monster and
    the player, lit by the room) leaves pixels black."""
    shown = sum(1 for pixel, _ in pairs if max(pixel) > HIDDEN_LEVEL)
    if shown == 0:
        return 0.0, 0.0
    lit = sum(near(pixel, colours[texel], COLOUR_TOLERANCE) for pixel, texel in pairs)
    return lit / float(len(pairs)), lit / float(shown)


def frames(wad, bright_folder, dim_folder, count):
    colours = palette(wad)
    colourmap = wad.lump("COLORMAP")
    failed = False
    screenshots = {}

    def screenshot(folder, n):
        # Decoded down to the lowest row a monster's picture reaches; the view is the same in
        # every frame.
        path = os.path.join(folder, "%d.png" % n)
        if path not in screenshots:
            screenshots[path] = Screenshot(path, SCREENSHOT_ROWS)
        return screenshots[path]

    def fail(text):
        nonlocal failed
        print("FAIL (%s)" % text)
        failed = True

    for name, _, sprite, _ in MONSTERS:
        # Facing the player the monster shows rotation 1, never mirrored. The E picture is
        # the other one its firing shows (Freedoom's chaingunner has the same picture twice).
        picture = patch_picture(wad, rotation_lumps(wad, sprite, "F")[1][0])
        other = patch_picture(wad, rotation_lumps(wad, sprite, "E")[1][0])
        found = dimmed = 0
        states = {True: set(), False: set()}  # the dump's state labels of dimmed frames and lit ones
        for n in range(1, count + 1):
            bright_dump = os.path.join(bright_folder, "%d.txt" % n)
            things, dim_things = dump_objects(bright_dump), dump_objects(os.path.join(dim_folder, "%d.txt" % n))
            if name not in things:
                continue
            view = read_dump(bright_dump)
            png = screenshot(bright_folder, n)
            rect, distance = screen_rect(view, png, picture[1:], things[name], view["eye"])
            other_rect, _ = screen_rect(view, png, other[1:], things[name], view["eye"])
            lit, lit_shown = lit_share(judged_pixels(picture[0], png, rect, colours), colours)
            other_lit = lit_share(judged_pixels(other[0], png, other_rect, colours), colours)[0]
            if lit < FOUND_SHARE or lit < other_lit:
                continue
            found += 1
            if lit_shown < FULL_LIGHT_SHARE:
                fail("%s frame %d: %.2f of the shown pixels at full light" % (name, n, lit_shown))
            # The dimmed run is the same game: the frame shows the same state, bright where
            # the second lump leaves it so, else at the room's light.
            if dim_things.get(name, (0, 0, 0, ""))[3] != things[name][3]:
                fail("%s frame %d: the dimmed run differs: %s" % (name, n, dim_things.get(name)))
                continue
            dim_png = screenshot(dim_folder, n)
            label = things[name][3].split(" state ")[1].split()[0]
            if lit_share(judged_pixels(picture[0], dim_png, rect, colours), colours)[0] >= FOUND_SHARE:
                states[False].add(label)
                continue
            states[True].add(label)
            index = colourmap_index(ROOM_LIGHT, distance)
            pairs = judged_pixels(picture[0], dim_png, rect)
            dark = sum(near(pixel, colours[colourmap[index * 256 + texel]], DIM_TOLERANCE)
                       for pixel, texel in pairs) / float(max(1, len(pairs)))
            if dark < FULL_LIGHT_SHARE:
                fail("%s frame %d, dimmed: %.2f of the pixels at colour map %d" % (name, n, dark, index))
            dimmed += 1
        # The lump darkens states, not frames by chance: no state is seen both ways.
        if states[True] & states[False]:
            fail("%s: states %s both dimmed and bright" % (name, sorted(states[True] & states[False])))
        print("%s found %d dimmed %d states %s" % (name, found, dimmed, ",".join(sorted(states[True]))))
    return failed


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "room":
        room(args[0])
    elif command == "frames":
        sys.exit(1 if frames(Wad(args[0]), args[1], args[2], int(args[3])) else 0)


if __name__ == "__main__":
    main()
