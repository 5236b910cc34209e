"""Writes the damaged-graphics PWADs of damaged_graphics_program_test.sh from an IWAD:
  textures  TEXTURE1 (the IWAD's PNAMES) with entries of undrawable sizes and one good
            texture, and MAP01 whose walls all use them in turn
  directory the same with one more directory entry, pointing past the lump's end
  title     the IWAD's TITLEPIC with column offsets past its end
  png       a TITLEPIC that is a PNG cut in the middle
  sky       TEXTURE1 with one SKY1 of 8288 x 12544 (the IWAD's first patch at its corner)
  plainsky  the same SKY1 at 256 x 128
Usage: damaged_graphics.py IWAD KIND OUT.wad
"""
import struct
import sys
import zlib

MAP_LUMPS = 11  # the marker and its ten lumps
SIZES = [("BADNEGW", -64, 128), ("BADNEGH", 64, -128), ("BADHUGE", 32767, 32767),
         ("BADZERO", 64, 0), ("GOODTEX", 64, 128)]


def read_wad(path):
    data = open(path, "rb").read()
    count, directory = struct.unpack_from("<ii", data, 4)
    entries = [struct.unpack_from("<ii8s", data, directory + i * 16) for i in range(count)]
    return data, [(name.rstrip(b"\0").decode(), data[p:p + s]) for p, s, name in entries]


def write_wad(path, lumps):
    blob, directory = b"", []
    for name, data in lumps:
        directory.append((12 + len(blob), len(data), name))
        blob += data
    with open(path, "wb") as out:
        out.write(b"PWAD" + struct.pack("<ii", len(directory), 12 + len(blob)) + blob)
        for position, size, name in directory:
            out.write(struct.pack("<ii8s", position, size, name.encode()))


def sky_lump(width, height):
    record = b"SKY1".ljust(8, b"\0") + struct.pack("<hbbhhih", 0, 0, 0, width, height, 0, 1) + \
        struct.pack("<hhhhh", 0, 0, 0, 1, 0)
    return [("TEXTURE1", struct.pack("<ii", 1, 8) + record)]


def texture_lump(bad_entry):
    records = []
    for name, width, height in SIZES:
        records.append(name.encode().ljust(8, b"\0") + struct.pack("<hbbhhih", 0, 0, 0, width,
                                                                   height, 0, 1) +
                       struct.pack("<hhhhh", 0, 0, 0, 1, 0))
    count = len(records) + bad_entry
    offsets, position = [], 4 + 4 * count
    for record in records:
        offsets.append(position)
        position += len(record)
    if bad_entry:
        offsets.insert(3, position + 1000)
    return struct.pack("<i", count) + b"".join(struct.pack("<i", o) for o in offsets) + \
        b"".join(records)


def textures(lumps, bad_entry):
    names = [n for n, _ in lumps]
    marker = names.index("MAP01")
    level = list(lumps[marker:marker + MAP_LUMPS])
    for i, (name, data) in enumerate(level):
        if name != "SIDEDEFS":
            continue
        sides = bytearray(data)
        for side in range(len(sides) // 30):
            for part in (4, 12, 20):
                at = side * 30 + part
                if sides[at:at + 8].rstrip(b"\0") not in (b"", b"-"):
                    bad = SIZES[(side + part) % len(SIZES)][0]
                    sides[at:at + 8] = bad.encode().ljust(8, b"\0")
        level[i] = (name, bytes(sides))
    return [("TEXTURE1", texture_lump(bad_entry))] + level


def damaged_title(lumps):
    picture = bytearray(dict(lumps)["TITLEPIC"])
    width = struct.unpack_from("<h", picture, 0)[0]
    for x in range(width // 3, width // 2):
        struct.pack_into("<i", picture, 8 + 4 * x, len(picture) + 64 * x)
    return [("TITLEPIC", bytes(picture))]


def cut_png():
    width, height = 320, 200
    rows = b"".join(b"\0" + bytes([(x * 7 + y) & 255 for x in range(width * 3)])
                    for y in range(height))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0,
                                                              0, 0)) + \
        chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    return [("TITLEPIC", png[:len(png) // 2])]


def main():
    _, lumps = read_wad(sys.argv[1])
    kind = sys.argv[2]
    made = {"textures": lambda: textures(lumps, 0), "directory": lambda: textures(lumps, 1),
            "title": lambda: damaged_title(lumps),
            "png": cut_png, "sky": lambda: sky_lump(8288, 12544),
            "plainsky": lambda: sky_lump(256, 128)}[kind]()
    write_wad(sys.argv[3], made)


if __name__ == "__main__":
    main()
