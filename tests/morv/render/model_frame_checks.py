"""The model frame test's own figures: a PWAD that turns freedoom2's MEDIKIT into a generated
MD2 box with a one-colour skin, the camera that looks at a medikit of MAP01 from close by,
and the skin colour's chromaticity, all from the IWAD read by frame_checks' small reader.

Usage: model_frame_checks.py model-wad OUT.wad IWAD"""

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
    """A PNG of one colour, RGB, unfiltered rows."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def box_md2():
    """A box WIDTH units square and HEIGHT tall centred on the origin, as six strips of one
    frame; every vertex's normal points up."""
    corners = [(x, y, z) for z in (0, 255) for y in (0, 255) for x in (0, 255)]
    faces = [(0, 1, 2, 3), (4, 6, 5, 7), (0, 4, 1, 5), (2, 3, 6, 7), (0, 2, 4, 6), (1, 5, 3, 7)]
    commands = b""
    for face in faces:
        commands += struct.pack("<i", 4)
        for corner, (s, t) in zip(face, ((0, 0), (1, 0), (0, 1), (1, 1))):
            commands += struct.pack("<ffi", s, t, corner)
    commands += struct.pack("<i", 0)
    frame = struct.pack("<3f3f16s", WIDTH / 255.0, WIDTH / 255.0, HEIGHT / 255.0, -WIDTH / 2.0,
                        -WIDTH / 2.0, -HEIGHT / 2.0, b"box")
    frame += b"".join(bytes([x, y, z, 5]) for x, y, z in corners)
    frames_at = 68
    commands_at = frames_at + len(frame)
    header = struct.pack("<4s16i", b"IDP2", 8, 8, 8, len(frame), 0, len(corners), 0, 0,
                         len(commands) // 4, 1, 68, 68, 68, frames_at, commands_at,
                         commands_at + len(commands))
    return header + frame + commands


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


def main():
    if sys.argv[1] == "model-wad":
        print(model_wad(sys.argv[2], sys.argv[3]))


if __name__ == "__main__":
    main()
