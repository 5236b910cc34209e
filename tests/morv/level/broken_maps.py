"""Writes a PWAD of broken maps made from an IWAD's MAP01:
  MAP01  the first line's right side names a sidedef that does not exist
  MAP02  one more sector, named by no sidedef (a sector with no lines)
  MAP03  no THINGS lump
  MAP04  a UDMF map whose TEXTMAP stops in the middle of its blocks
  MAP06  every vertex moved to one point (lines of zero length only)
Usage: broken_maps.py IWAD OUT.wad
"""
import struct
import sys

DOOM_LUMPS = ["THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES",
              "SECTORS", "REJECT", "BLOCKMAP"]
SECTOR_SIZE = 26
RIGHT_SIDE_OFFSET = 10  # within a 14-byte linedef


def read_map(path, name):
    data = open(path, "rb").read()
    count, directory = struct.unpack_from("<ii", data, 4)
    entries = [struct.unpack_from("<ii8s", data, directory + i * 16) for i in range(count)]
    names = [entry[2].rstrip(b"\0").decode() for entry in entries]
    marker = names.index(name)
    lumps = {}
    for position, size, lump_name in entries[marker + 1:marker + 1 + len(DOOM_LUMPS)]:
        lumps[lump_name.rstrip(b"\0").decode()] = data[position:position + size]
    return lumps


def room_textmap():
    text = b'namespace = "doom";\n'
    for x, y in ((0, 0), (256, 0), (256, 256), (0, 256)):
        text += b"vertex { x = %d.0; y = %d.0; }\n" % (x, y)
    for i in range(4):
        text += b"linedef { v1 = %d; v2 = %d; sidefront = %d; blocking = true; }\n" % (
            i, (i + 1) % 4, i)
    text += b'sidedef { sector = 0; texturemiddle = "STARTAN3"; }\n' * 4
    text += (b'sector { heightfloor = 0; heightceiling = 128; texturefloor = "FLOOR4_8"; '
             b'textureceiling = "CEIL3_5"; lightlevel = 160; }\n')
    text += b"thing { x = 128.0; y = 128.0; type = 1; skill2 = true; single = true; }\n"
    return text


def main():
    lumps = read_map(sys.argv[1], "MAP01")
    maps = []
    bad_side = bytearray(lumps["LINEDEFS"])
    struct.pack_into("<H", bad_side, RIGHT_SIDE_OFFSET, 60000)
    maps.append(("MAP01", [(n, bytes(bad_side) if n == "LINEDEFS" else lumps[n])
                           for n in DOOM_LUMPS]))
    extra_sector = lumps["SECTORS"] + lumps["SECTORS"][:SECTOR_SIZE]
    maps.append(("MAP02", [(n, extra_sector if n == "SECTORS" else lumps[n]) for n in DOOM_LUMPS]))
    maps.append(("MAP03", [(n, lumps[n]) for n in DOOM_LUMPS if n != "THINGS"]))
    text = room_textmap()
    maps.append(("MAP04", [("TEXTMAP", text[:len(text) // 2]), ("ENDMAP", b"")]))

    # MAP05 stays the IWAD's, a good map between the broken ones.
    vertex_count = len(lumps["VERTEXES"]) // 4
    one_point = lumps["VERTEXES"][:4] * vertex_count
    maps.append(("MAP06", [(n, one_point if n == "VERTEXES" else lumps[n]) for n in DOOM_LUMPS]))

    blob = b""
    directory = []
    for name, map_lumps in maps:
        directory.append((12 + len(blob), 0, name))
        for lump_name, data in map_lumps:
            directory.append((12 + len(blob), len(data), lump_name))
            blob += data
    with open(sys.argv[2], "wb") as out:
        out.write(b"PWAD" + struct.pack("<ii", len(directory), 12 + len(blob)) + blob)
        for position, size, name in directory:
            out.write(struct.pack("<ii8s", position, size, name.encode()))


if __name__ == "__main__":
    main()
