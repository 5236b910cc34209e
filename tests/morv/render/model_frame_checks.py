"""The model frame tests' own figures: a PWAD that turns freedoom2's MEDIKIT into a generated
MD2 box with a one-colour skin, the camera that looks at a medikit of MAP01 from close by,
and the skin colour's chromaticity; a PWAD that turns the mirror rooms' medikit into a box
with faces of their own colours, and where and in which colour each mirror shows it; all
from the IWAD and the fixtures read by frame_checks' small reader.

Usage: model_frame_checks.py model-wad OUT.wad IWAD
       model_frame_checks.py mirror-box OUT.wad"""

import math
import struct
import sys
import zlib

import frame_checks as fc

# The box: reaching as far below the item's floor as above it, so that it fills the centre
# of the view from any eye height of a player.
WIDTH, HEIGHT = 40, 192


SKIN = (40, 70, 230)  # the skin's one colour, a blue no wall of MAP01 shows


def solid_png(width, height, rgb):
    """A PNG of one colour."""
    return striped_png(width, height, [rgb])


# Faces of box_md2 by their four corners (index: x + 2y + 4z of the corner's side bits),
# wound so that the outside is the front.
BOX_FACES = {"bottom": (0, 1, 2, 3), "top": (4, 6, 5, 7), "south": (0, 4, 1, 5),
             "north": (2, 3, 6, 7), "west": (0, 2, 4, 6), "east": (1, 5, 3, 7)}


def box_md2(width=WIDTH, bottom=-HEIGHT / 2.0, top=HEIGHT / 2.0, face_s=None):
    """A box width units square from height bottom to top, centred on the origin, as six
    strips of one frame; every vertex's normal points up. face_s gives a face (by its name
    in BOX_FACES) one texture column s for all its points (the skin then colours it in
    one); otherwise each face spans the skin."""
    corners = [(x, y, z) for z in (0, 255) for y in (0, 255) for x in (0, 255)]
    commands = b""
    for name, face in BOX_FACES.items():
        commands += struct.pack("<i", 4)
        spread = ((0, 0), (1, 0), (0, 1), (1, 1))
        for corner, (s, t) in zip(face, spread):
            if face_s is not None:
                s, t = face_s[name], 0.5
            commands += struct.pack("<ffi", s, t, corner)
    commands += struct.pack("<i", 0)
    frame = struct.pack("<3f3f16s", width / 255.0, width / 255.0, (top - bottom) / 255.0,
                        -width / 2.0, -width / 2.0, bottom, b"box")
    frame += b"".join(bytes([x, y, z, 5]) for x, y, z in corners)
    frames_at = 68
    commands_at = frames_at + len(frame)
    header = struct.pack("<4s16i", b"IDP2", 8, 8, 8, len(frame), 0, len(corners), 0, 0,
                         len(commands) // 4, 1, 68, 68, 68, frames_at, commands_at,
                         commands_at + len(commands))
    return header + frame + commands


def striped_png(stripe_width, height, colours):
    """A PNG of vertical stripes, each stripe_width wide, in the colours given."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    row = b"".join(bytes(rgb) * stripe_width for rgb in colours)
    rows = b"".join(b"\0" + row for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", stripe_width * len(colours), height, 8, 2,
                                       0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write_wad(path, lumps):
    directory = b""
    body = b""
    for name, data in lumps:
        directory += struct.pack("<ii8s", 12 + len(body), len(data), name.encode())
        body += data
    open(path, "wb").write(struct.pack("<4sii", b"PWAD", len(lumps), 12 + len(body)) + body +
                           directory)


def medikit_camera(wad):
    """x y z angle of an eye 56 units from a MAP01 medikit, in the item's own sector, at the
    height of a standing player, looking at it."""
    level = fc.Level(wad, "MAP01")
    for x, y, _, kind, _ in level.things:
        if kind != 2012:
            continue
        sector = level.sector_at(x, y)
        floor = level.sectors[sector][0]
        for step in range(8):
            angle = step * 45
            cx = x - 56 * math.cos(math.radians(angle))
            cy = y - 56 * math.sin(math.radians(angle))
            if level.sector_at(cx, cy) == sector:
                return "%d %d %d %d" % (round(cx), round(cy), floor + 41, angle)
    raise SystemExit("no medikit with room in front of it")


def model_wad(out_path, iwad_path):
    wad = fc.Wad(iwad_path)
    # The skin is a sprite image, named by an image definition.
    things = "<THINGS>\n[++MEDIKIT]\nSTATES(SPAWN) = MDLT:@1:-1:NORMAL:NOTHING;\n"
    images = "<IMAGES>\n[spr:MDLTSKN1]\nIMAGE_DATA = LUMP:MDLTSKIN;\n"
    write_wad(out_path, [("DDFTHING", things.encode()), ("DDFIMAGE", images.encode()),
                         ("MDLTMD2", box_md2()), ("MDLTSKIN", solid_png(8, 8, SKIN))])
    r, g, b = fc.chromaticity(SKIN)
    return "%s %.5f %.5f %.5f" % (medikit_camera(wad), r, g, b)


# The mirror rooms' medikit (frame_checks.mirror_rooms) as a box as tall as the room, its
# east face green, its west face yellow, the others grey, and the camera of the mirror
# frame checks, looking east into the east mirror from the west.
BOX_WIDTH = 32
BOX_COLOURS = {"east": (40, 200, 40), "west": (220, 200, 30), "other": (128, 128, 128)}
MIRROR_CAMERA = (40, 128)


def mirror_box_wad(out_path):
    """Writes the PWAD that turns the medikit into the box; one line per image of the box
    that the camera sees in the mirrors: "MAP X0 X1 R G B": the map, the columns (fractions
    of the width) of the middle of its face nearest the camera, and that face's
    chromaticity. In the east mirror the camera sees the face the box turns to the mirror
    (east), in the west mirror seen in the east one the face it turns to the west mirror,
    as a viewer in the room would."""
    stripes = ["east", "west", "other"]
    face_s = {name: (stripes.index(name if name in stripes else "other") + 0.5) / 3
              for name in BOX_FACES}
    things = "<THINGS>\n[++MEDIKIT]\nSTATES(SPAWN) = MBOX:@1:-1:NORMAL:NOTHING;\n"
    images = "<IMAGES>\n[spr:MBOXSKN1]\nIMAGE_DATA = LUMP:MBOXSKIN;\n"
    write_wad(out_path, [("DDFTHING", things.encode()), ("DDFIMAGE", images.encode()),
                         ("MBOXMD2", box_md2(BOX_WIDTH, 0, 256, face_s)),
                         ("MBOXSKIN", striped_png(8, 8, [BOX_COLOURS[n] for n in stripes]))])
    box_x, box_y = fc.MIRROR_ROOM_ITEM
    camera_x, camera_y = MIRROR_CAMERA
    half = BOX_WIDTH / 2.0
    lines = []
    # The east mirror lies on x = 384, the west one on x = 0.
    for map_number, x, face in ((1, 768 - box_x, "east"), (2, 768 - box_x, "east"),
                                (2, 768 + box_x, "west")):
        depth = x - half - camera_x
        x0, x1 = [0.5 + 0.5 * (camera_y - (box_y + side)) / depth for side in (half, -half)]
        margin = 0.15 * (x1 - x0)
        r, g, b = fc.chromaticity(BOX_COLOURS[face])
        lines.append("%d %.4f %.4f %.5f %.5f %.5f" % (map_number, x0 + margin, x1 - margin,
                                                      r, g, b))
    return "\n".join(lines)


def main():
    if sys.argv[1] == "model-wad":
        print(model_wad(sys.argv[2], sys.argv[3]))
    elif sys.argv[1] == "mirror-box":
        print(mirror_box_wad(sys.argv[2]))


if __name__ == "__main__":
    main()
