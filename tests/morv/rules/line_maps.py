#!/usr/bin/env python3
"""Test maps for the line specials, written as PWADs with a DDFLINE lump of their own line
types: a corridor of 128 x 256 rooms along x, each room 0..256 units high with its own sector
tag, the player start in the first room facing east, the lines between rooms two-sided, and
every wall one-sided with STARTAN3 (freedoom2's) on its right side.

Usage: line_maps.py MAP OUT.wad [MASS]
       (MAP: effects-only, boom-walls, sight-rooms, boom-sky, pushed-crate)
Prints what the test needs to know about the map (line and side numbers)."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "render"))
from frame_checks import write_pwad  # noqa: E402

ROOM = 128
HEIGHT = 256
WALL = b"STARTAN3"




class Corridor:
    """Rooms 0 .. count-1 along x. Line numbers: inner(i) is the line between rooms i-1 and
    i (its right side faces room i), north(i) and south(i) the walls of room i; the west and
    east end walls come last."""

    def __init__(self, count, ceiling_flat=b"CEIL3_5", light=200):
        self.count = count
        self.ceiling_flat = ceiling_flat
        self.light = light
        self.specials = {}  # line number -> (special, tag)
        self.offsets = {}  # side number -> (x, y)
        self.uppers = {}  # side number -> upper texture
        self.sector_tags = {i: 10 + i for i in range(count)}
        self.sector_specials = {}
        self.ceilings = {}  # room -> ceiling height other than HEIGHT
        self.lines, self.sides = [], []
        self.things = [(ROOM // 2, HEIGHT // 2, 0, 1)]

    @staticmethod
    def vertex(boundary, north):
        return boundary * 2 + (1 if north else 0)

    def inner(self, i):
        return i - 1

    def north(self, i):
        return (self.count - 1) + i * 2

    def south(self, i):
        return (self.count - 1) + i * 2 + 1

    def build(self):
        vertexes = []
        for b in range(self.count + 1):
            vertexes += [(b * ROOM, 0), (b * ROOM, HEIGHT)]
        records = []  # (v1, v2, right sector, left sector or None)
        for i in range(1, self.count):
            records.append((self.vertex(i, False), self.vertex(i, True), i, i - 1))
        for i in range(self.count):
            records.append((self.vertex(i, True), self.vertex(i + 1, True), i, None))
            records.append((self.vertex(i + 1, False), self.vertex(i, False), i, None))
        records.append((self.vertex(0, False), self.vertex(0, True), 0, None))
        records.append((self.vertex(self.count, True), self.vertex(self.count, False),
                        self.count - 1, None))
        lines, sides = [], []
        for number, (v1, v2, right, left) in enumerate(records):
            special, tag = self.specials.get(number, (0, 0))
            flags = 1 if left is None else 4
            right_side = len(sides)
            sides.append((right, left is None))
            left_side = -1
            if left is not None:
                left_side = len(sides)
                sides.append((left, False))
            lines.append(struct.pack("<hhhhhhh", v1, v2, flags, special, tag, right_side,
                                     left_side))
        side_records = []
        for number, (sector, solid) in enumerate(sides):
            x, y = self.offsets.get(number, (0, 0))
            upper = self.uppers.get(number, b"-")
            side_records.append(struct.pack("<hh8s8s8sh", x, y, upper, b"-",
                                            WALL if solid else b"-", sector))
        sectors = [struct.pack("<hh8s8shhh", 0, self.ceilings.get(i, HEIGHT), b"FLOOR4_8",
                               self.ceiling_flat,
                               self.light, self.sector_specials.get(i, 0),
                               self.sector_tags[i]) for i in range(self.count)]
        things = b"".join(struct.pack("<hhhhh", x, y, angle, kind, 7)
                          for x, y, angle, kind in self.things)
        return [("THINGS", things), ("LINEDEFS", b"".join(lines)),
                ("SIDEDEFS", b"".join(side_records)),
                ("VERTEXES", b"".join(struct.pack("<hh", *v) for v in vertexes)),
                ("SECTORS", b"".join(sectors))]

    def right_side(self, line):
        """The side number of a line's right side (inner lines have two sides)."""
        count = 0
        for number in range(line):
            count += 2 if number < self.count - 1 else 1
        return count


def effects_only(out_path):
    """Four rooms; the lines into rooms 1, 2 and 3 are walk lines of COUNT 1 whose only action
    is a line effect (a vector scroller on room 3's north wall, tag 7), a sector effect
    (room 2's floor light borrowed, tag 12) and an ambient sound (room 1, tag 11)."""
    corridor = Corridor(4)
    corridor.specials[corridor.inner(1)] = (4601, 7)
    corridor.specials[corridor.inner(2)] = (4602, 12)
    corridor.specials[corridor.inner(3)] = (4603, 11)
    corridor.specials[corridor.north(3)] = (0, 7)
    ddf = ("<LINES>\n"
           "[4601]\nTYPE = WALK;\nACTIVATORS = PLAYER;\nCOUNT = 1;\nLINE_EFFECT = VECTOR_SCROLL;\n"
           "[4602]\nTYPE = WALK;\nACTIVATORS = PLAYER;\nCOUNT = 1;\nSECTOR_EFFECT = LIGHT_FLOOR;\n"
           "[4603]\nTYPE = WALK;\nACTIVATORS = PLAYER;\nCOUNT = 1;\nAMBIENT_SOUND = SWTCHN;\n")
    write_pwad(out_path, [("DDFLINE", ddf.encode()), ("MAP01", b"")] + corridor.build())
    target = corridor.right_side(corridor.north(3))
    print(corridor.inner(1), corridor.inner(2), corridor.inner(3), target)


def boom_walls(out_path):
    """Three rooms. Line 254 on room 0's north wall (length 128, east) scrolls the tagged
    inner line between rooms 1 and 2 (tag 5), two-sided with textures on both sides. Line
    255 on room 2's north wall, with side offsets (3, 2) and tag 6, scrolls its own wall
    only; room 1's south wall, tagged 6 too, has offsets (40, 0) of its own that play no
    part. Prints the inner line's two sides, the 255 wall's side and room 1's south side."""
    corridor = Corridor(3)
    target = corridor.inner(2)
    corridor.specials[corridor.north(0)] = (254, 5)
    corridor.specials[corridor.north(2)] = (255, 6)
    corridor.specials[target] = (0, 5)
    corridor.specials[corridor.south(1)] = (0, 6)
    target_right = corridor.right_side(target)
    bystander = corridor.right_side(corridor.south(1))
    corridor.offsets[bystander] = (40, 0)
    self_side = corridor.right_side(corridor.north(2))
    corridor.offsets[self_side] = (3, 2)
    lumps = corridor.build()
    # Give the two-sided target textures on both sides, so that both could scroll.
    sides = bytearray(lumps[2][1])
    for side in (target_right, target_right + 1):
        struct.pack_into("<8s8s8s", sides, side * 30 + 4, WALL, WALL, WALL)
    lumps[2] = ("SIDEDEFS", bytes(sides))
    write_pwad(out_path, [("MAP01", b"")] + lumps)
    print(target_right, target_right + 1, self_side, bystander)


def pushed_crate(out_path, mass):
    """Three rooms; room 0 a sector type of its own that pushes everything in it east at
    0.5 units a tic (scaled by 100 / MASS), holding a crate whose definition has the given
    MASS; an attack of that MASS too. The player starts in room 2."""
    corridor = Corridor(3)
    corridor.sector_specials[0] = 4710
    corridor.things = [(ROOM * 2 + 64, HEIGHT // 2, 180, 1), (40, HEIGHT // 2, 0, 4700)]
    things = ("<THINGS>\n[TEST_CRATE:4700]\nMASS = %s;\nRADIUS = 16;\nHEIGHT = 32;\n"
              "SPAWNHEALTH = 100;\nSPECIAL = SOLID, SHOOTABLE;\n"
              "STATES(IDLE) = BAR1:A:-1:NORMAL:NOTHING;\n" % mass)
    attacks = ("<ATTACKS>\n[TEST_MASS_SHOT]\nATTACKTYPE = PROJECTILE;\nMASS = %s;\n"
               "SPEED = 10;\nSTATES(IDLE) = MISL:A:1:BRIGHT:NOTHING;\n" % mass)
    sectors = "<SECTORS>\n[4710]\nSPECIAL = PUSH_ALL;\nPUSH_SPEED = 50;\nPUSH_ANGLE = 0;\n"
    write_pwad(out_path, [("DDFTHING", things.encode()), ("DDFATK", attacks.encode()),
                          ("DDFSECT", sectors.encode()), ("MAP01", b"")] + corridor.build())


def sight_rooms(out_path):
    """MAP01 and MAP02: three rooms, the player in room 0; in MAP02 room 1 is shut (its
    ceiling on its floor), so that room 2 cannot be seen from room 0. Prints the middle of
    room 2 and its distance from the player start."""
    lumps = []
    for index, shut in enumerate((False, True)):
        corridor = Corridor(3)
        if shut:
            corridor.ceilings[1] = 0
        lumps += [("MAP%02d" % (index + 1), b"")] + corridor.build()
    write_pwad(out_path, lumps)
    print(ROOM * 2 + ROOM // 2, HEIGHT // 2, ROOM * 2)


def boom_sky(out_path):
    """MAP01 to MAP05: two rooms under the sky (F_SKY1), the player in room 0 facing east;
    the inner line carries 271 (MAP01, MAP04), 272 (MAP02, MAP05) or nothing (MAP03), tagged
    10 (room 0's sector), with a plain blue wall (PBLUE) or a picture whose left and right
    halves differ (ZZZFACE5, MAP04 to MAP06, rooms 64 high) as the upper texture of its
    front side. MAP06's inner line is a walk line of this PWAD's own (4701) that makes the
    flipped transfer of 272 when the player crosses it."""
    ddf = ("<LINES>\n"
           "[4701]\nTYPE = WALK;\nACTIVATORS = PLAYER;\nCOUNT = 1;\n"
           "LINE_EFFECT = SKY_TRANSFER, FLIP_SKY;\n")
    lumps = [("DDFLINE", ddf.encode())]
    for index, (special, texture) in enumerate(((271, b"PBLUE"), (272, b"PBLUE"), (0, b"PBLUE"),
                                                (271, b"ZZZFACE5"), (272, b"ZZZFACE5"),
                                                (4701, b"ZZZFACE5"))):
        corridor = Corridor(2, ceiling_flat=b"F_SKY1")
        if texture == b"ZZZFACE5":
            corridor.ceilings = {0: 64, 1: 64}  # low: the sky's middle fills the view
        corridor.specials[corridor.inner(1)] = (special, 10)
        corridor.uppers[corridor.right_side(corridor.inner(1))] = texture
        lumps += [("MAP%02d" % (index + 1), b"")] + corridor.build()
    write_pwad(out_path, lumps)


def main():
    makers = {"effects-only": effects_only, "boom-walls": boom_walls, "sight-rooms": sight_rooms,
              "boom-sky": boom_sky}
    if len(sys.argv) == 4 and sys.argv[1] == "pushed-crate":
        pushed_crate(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) != 3 or sys.argv[1] not in makers:
        sys.exit(__doc__)
    makers[sys.argv[1]](sys.argv[2])


if __name__ == "__main__":
    main()
